// The frame's pieces, between screen.cpp (create, update, view switching),
// top_bar.cpp (top bar, selector row, tuning-standard steppers) and
// level_panel.cpp (meter, peak, threshold, gain). Nothing outside the frame
// needs these; the readouts use ui/screen_state.h.
#pragma once

#include <cstddef>

#include "engine/glyphs.h"
#include "ui/screen_state.h"

// Texts shown in the top bar.
inline constexpr const char* UI_TITLE = "Veldane Percussive Ringora";
inline constexpr const char* UI_WEB_TEXT = "veldane-percussive.example";
inline constexpr const char* UI_WEB_URL = "https://veldane-percussive.example/ringora";
inline constexpr const char* UI_CLIPPING_TEXT = "Input is clipping " RG_EM_DASH " lower the input level";

// The message posted when a view (and, for struck metal, a kind) is entered.
const char* ui_entry_message(int view, int metal_kind);

// Builders, in the order the screen is made.
void ui_top_bar_create(ui_state& ui);
void ui_selector_create(ui_state& ui);
void ui_level_create(ui_state& ui);

// Per pass: meter, peak hold, maximum peak, threshold and tags, gain slider.
void ui_level_update(ui_state& ui);
// Per pass: the input-clock label.
void ui_clock_update(ui_state& ui);

// Frame rows that depend on the view (switch, steppers, level captions).
void ui_top_bar_layout(ui_state& ui, int view);
void ui_level_layout(ui_state& ui, int view);
// Drop-down entry and width for the view in force; stepper values.
void ui_top_bar_sync(ui_state& ui);

// The meter's pixel row of a level: 0 at 0 dB, 330 at −80 dB and below.
int ui_meter_pos(float db);

// Places of the THRESH and PEAK tags (panel y) from their wanted places:
// at least 34 px apart and both within 32 … 348.
void ui_tag_places(int want_thresh, int want_peak, int& thresh_y, int& peak_y);

// A dB value with one decimal and the minus sign U+2212: "−3.5", "0.0".
void ui_format_db1(char* out, size_t size, double db);

// The selector's caption of a device name: the name itself up to 20 bytes,
// else its first 19 bytes (back to a character boundary, trailing spaces
// removed) and "…".
void ui_shorten_device(const char* name, char* out, size_t size);

// The next tuning standard on the 0.5 Hz grid, up (dir > 0) or down.
double ui_standard_step(double hz, int dir);
