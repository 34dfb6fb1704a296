// Single tone: one tone per tap, taps averaged into a reading. The big note
// readout shows the reading; the side panel lists the taps, the average and
// the button that moves the main standard onto the reading. The Bar tune
// readout (ui/bar_tune.h) builds, shows and rebuilds it.
#pragma once

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/readout.h"

struct ui_state;

struct ui_single {
  using tap_row = ui_tap_row;  // no Q in this view
  kit::Obj* side = nullptr;    // the side panel's container
  tap_row rows[RG_MAX_TAPS];
  kit::Label* avg_note = nullptr;
  kit::Label* avg_cents = nullptr;
  kit::Label* avg_value = nullptr;
  kit::Label* avg_spread = nullptr;
  kit::Button* zero = nullptr;  // "Make this note 0 cents"
};

void ui_single_create(ui_state& ui);
void ui_single_show(ui_state& ui, bool on);
// The big note readout, the tap rows, the average and the detail line.
void ui_single_rebuild(ui_state& ui);
