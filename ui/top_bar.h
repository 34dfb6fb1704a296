// The light top bar (logo, title, web address, view drop-down, Bar tune
// switch, Settings button) and the selector row under it (device drop-down,
// clock label, the two tuning-standard steppers).
#pragma once

#include <cstddef>

struct ui_state;
struct ui_view;

void ui_top_bar_create(ui_state& ui);
void ui_selector_create(ui_state& ui);

// What depends on the view: the Bar tune switch and the secondary stepper.
void ui_top_bar_layout(ui_state& ui, const ui_view& view);
// The drop-down's entry and width for the view in force; the stepper values.
void ui_top_bar_sync(ui_state& ui);
// Per pass: the input-clock label.
void ui_clock_update(ui_state& ui);

// Refills the selector from the host's device lists (outputs in Reference
// tones, inputs elsewhere).
void ui_selector_refresh(ui_state& ui);
// Paints the input selector orange while on (a problem with the input).
void ui_selector_warning(ui_state& ui, bool on);

// The selector's caption of a device name: the name itself up to 20 bytes,
// else its first 19 bytes (back to a character boundary, trailing spaces
// removed) and "…".
void ui_shorten_device(char* out, size_t size, const char* name);

// The next tuning standard on the 0.5 Hz grid, up (dir > 0) or down.
double ui_standard_step(double hz, int dir);
