// Widget makers every part of the screen uses: panels, buttons, press-and-hold
// steppers and Off/On pairs, in the palette's colours and the built-in fonts.
//
//   kit::Obj& well = ui_panel(level, 67, 44, 26, 330, RG_COL_SCREEN, 4);
//   kit::Button& minus = ui_button(row, 500, 73, 36, 36, RG_MINUS);
//   ui_hold(minus, ui_hold_record(ui, step_standard, save_standard, -1));
#pragma once

#include <array>

#include "kit/kit.h"
#include "ui/fonts/fonts.h"
#include "ui/palette.h"

struct ui_state;

// A plain object at (x, y), w x h, opaque in the colour, with the radius;
// neither scrollable nor clickable.
kit::Obj& ui_panel(kit::Obj& parent, int x, int y, int w, int h, uint32_t colour, int radius);

// A label of the font and colour at (x, y), with the text (empty by default).
kit::Label& ui_text(kit::Obj& parent, const kit::Font& font, uint32_t colour, int x, int y, const char* text = "");

// A label whose text is centred in the w pixels from x, its top at y.
kit::Label& ui_centred(kit::Obj& parent, const kit::Font& font, uint32_t colour, int x, int y, int w);

// A caption over a group of controls or a panel: upper-case text in
// rg_font_label, the caption grey, letters 2 px apart.
kit::Label& ui_caption(kit::Obj& parent, const char* text, int x, int y);

// A weighting between two ends in the bottom strip: 0 … 100, 112 × 10 at
// (x, y), filled in the checked buttons' colour, with a round white knob.
// `changed` follows it while it moves, `released` runs when it is let go;
// both get the screen's state.
kit::Slider& ui_weight_slider(kit::Obj& parent, int x, int y, ui_state& ui, kit::EventCb changed,
                              kit::EventCb released);

// A button: radius 7, #22262b (pressed #2c3137), 1 px border #2c3137; checked
// #6b4a1e with border #f0a53c; disabled at opacity 102; a centred label in
// rg_font_button, #ede8e0.
kit::Button& ui_button(kit::Obj& parent, int x, int y, int w, int h, const char* text);

// Press and hold: a step that runs on the press and then repeats while the
// button is held, and what to do when it is let go (may be null). Both act
// on the screen's state the record was taken from.
struct ui_hold_rec {
  ui_state* ui;
  void (*step)(ui_state& ui, int arg);
  void (*release)(ui_state& ui);
  int arg;
};
// Every stepper of every view holds one record for the program's life: room
// for all of them with the views still to come, so no button is left dead.
constexpr int UI_HOLD_POOL = 64;

// The press-and-hold part of the UI state: the one pool every hold button
// takes its record from, and the one hold that may be active.
struct ui_hold_state {
  std::array<ui_hold_rec, UI_HOLD_POOL> pool{};
  int used = 0;
  int refused = 0;  // requests the full pool turned away (a dead hold button)
  ui_hold_rec* active = nullptr;
  kit::Display* display = nullptr;  // of the active hold's timer
  kit::Timer* timer = nullptr;
  int repeats = 0;
};

// Takes a record from the state's pool; nullptr when the pool is used up or
// step is null.
ui_hold_rec* ui_hold_record(ui_state& ui, void (*step)(ui_state&, int), void (*release)(ui_state&), int arg);
// Repeats: first 450 ms after the press, then every 110 ms, and every 45 ms
// once 5 repeats have run. A press on another hold button ends this one.
void ui_hold(kit::Button& button, ui_hold_rec* rec);
// Ends any active hold (its timer deleted, its release not called: the screen
// it belonged to is going) and returns every record to the pool.
void ui_hold_reset(ui_state& ui);

struct ui_off_on_pair {
  kit::Button* off;
  kit::Button* on;
};
// "Off" at (x, y) and "On" at (x + w + 4, y), each w x 32; checked "Off" is
// red, checked "On" green.
ui_off_on_pair ui_off_on(kit::Obj& parent, int x, int y, int w);
