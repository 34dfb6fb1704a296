// Widget makers every part of the screen uses: panels, buttons, press-and-hold
// steppers and Off/On pairs, in the palette's colours and the built-in fonts.
//
//   kit::Obj& well = ui_panel(level, 67, 44, 26, 330, RG_COL_SCREEN, 4);
//   kit::Button& minus = ui_button(row, 500, 73, 36, 36, "−");
//   ui_hold(minus, ui_hold_record(step_standard, save_standard, -1));
#pragma once

#include "kit/kit.h"
#include "ui/fonts/fonts.h"
#include "ui/palette.h"

// A plain object at (x, y), w x h, opaque in the colour, with the radius;
// neither scrollable nor clickable.
kit::Obj& ui_panel(kit::Obj& parent, int x, int y, int w, int h, uint32_t colour, int radius);

// A button: radius 7, #22262b (pressed #2c3137), 1 px border #2c3137; checked
// #6b4a1e with border #f0a53c; disabled at opacity 102; a centred label in
// rg_font_button, #ede8e0.
kit::Button& ui_button(kit::Obj& parent, int x, int y, int w, int h, const char* text);

// Press and hold: a step that runs on the press and then repeats while the
// button is held, and what to do when it is let go (may be null).
struct ui_hold_rec {
  void (*step)(int arg);
  void (*release)();
  int arg;
};
constexpr int UI_HOLD_POOL = 40;
// Takes a record from the one shared pool of UI_HOLD_POOL; nullptr when the
// pool is used up or step is null.
ui_hold_rec* ui_hold_record(void (*step)(int), void (*release)(), int arg);
// Repeats: first 450 ms after the press, then every 110 ms, and every 45 ms
// once 5 repeats have run. A press on another hold button ends this one.
void ui_hold(kit::Button& button, ui_hold_rec* rec);
// Ends any active hold and returns every record to the pool (a new screen).
void ui_hold_reset();

struct ui_off_on_pair {
  kit::Button* off;
  kit::Button* on;
};
// "Off" at (x, y) and "On" at (x + w + 4, y), each w x 32; checked "Off" is
// red, checked "On" green.
ui_off_on_pair ui_off_on(kit::Obj& parent, int x, int y, int w);
