// The screen frame: everything that is the same in every view. It builds the
// screen (top bar, selector row, level panel, the regions the views build in,
// each view's readout and the settings panel), lays the frame out for the
// view in force, and runs the per-pass update that follows the engine and
// rebuilds the readouts when they are out of date.
#pragma once

struct ui_state;

// Builds the whole screen for a state that has its display, engine and host
// operations, then runs the first update.
void ui_frame_create(ui_state& ui);
// One pass of the main loop.
void ui_frame_update(ui_state& ui);

// The cursor the pointer at (x, y) calls for: 0 arrow, 1 hand, 2 vertical
// resize (over the struck-metal graph's floor line).
int ui_cursor_at(ui_state& ui, int x, int y);
