// Ringora's screen: the one window picture and everything on it.
//
// The shell builds the screen once, after the kit's display exists, and then
// lets it follow the engine each pass of the main loop:
//
//   rg_ui_create(display, &app, &host_ops);  // builds every widget, hidden views too
//   rg_ui_refresh_inputs();                  // after the device lists changed
//   each pass: rg_ui_update(); display->timer_handler();
//
// The screen reads the engine record directly and calls engine operations
// from its controls; it reaches the shell only through the host operations.
// Behind these entry points is the screen's one state (ui/screen_state.h),
// which every part of the screen is handed.
#pragma once

#include "engine/app.h"
#include "ui/host_ops.h"

namespace kit {
class Display;
}
struct ui_state;

void rg_ui_create(kit::Display* display, rg_app* app, const rg_host_ops* ops);
void rg_ui_update();
void rg_ui_refresh_inputs();
void rg_ui_input_warning(int on);
// 0 arrow, 1 hand, 2 vertical resize.
int rg_ui_cursor_at(int x, int y);
void rg_ui_wheel(int amount);
void rg_ui_settings_toggle();
// Test mode: the settings panel shown, with the section of that id open
// (ui/settings_panel.h; none for an id without a section).
void rg_ui_settings_show(int section);
// Test mode: the stretch table editor shown, with the octave row of that
// number open (every row closed for one outside 0 … 9).
void rg_ui_stretch_show(int octave);
// Test mode: the cut guide open over Multi-tone.
void rg_ui_cut_guide_show();
// Where a press on the Reference tones view's Play button lands (its
// centre, on the screen): 1 while the button is shown, else 0.
int rg_ui_play_button_at(int* x, int* y);

// The one state behind these entry points, for the tests and benchmarks that
// read the screen. The screen's own code is handed its state and never
// calls this.
ui_state& ui_get();
