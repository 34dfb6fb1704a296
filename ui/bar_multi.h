// Multi-tone: up to three ringing modes of each tap, shared by the taps of a
// reading. The reading panel shows one column per mode (note, its ratio to
// the fundamental, its cents from its target — the fundamental's from its
// note, each overtone's from its target ratio — needle, raw/stretch and
// close-tone lines); the side panel a table of each tap's
// modes and the modes' averages. The Bar tune readout (ui/bar_tune.h)
// builds, shows and rebuilds it.
#pragma once

#include "engine/app.h"
#include "kit/kit.h"

struct ui_state;

struct ui_multi {
  static constexpr int COLS = 3;  // modes shown
  struct column {
    kit::Label* letter = nullptr;
    kit::Label* acc = nullptr;
    kit::Label* oct = nullptr;
    kit::Label* status = nullptr;
    kit::Label* ratio = nullptr;  // the mode's ratio to the fundamental and its target
    kit::Label* cents = nullptr;
    kit::Label* raw = nullptr;
    kit::Label* close = nullptr;
    kit::Obj* centre = nullptr;
    kit::Obj* needle = nullptr;
  };
  struct cell {
    kit::Label* note = nullptr;
    kit::Label* cents = nullptr;
  };
  kit::Obj* box = nullptr;   // the reading panel's container
  kit::Obj* side = nullptr;  // the side panel's container
  column cols[COLS];
  kit::Obj* rules[COLS - 1] = {};
  kit::Label* status = nullptr;
  kit::Label* numbers[RG_MAX_TAPS] = {};
  cell cells[RG_MAX_TAPS][COLS];
  kit::Label* avg_value[COLS] = {};
  kit::Label* avg_spread[COLS] = {};
};

// The ratio to the fundamental that mode k (0 the fundamental) is tuned to:
// the whole number nearest its expected place when one lies within 20 cents
// of it (×4 for 24 semitones, ×10 for 40, ×3 for 19, ×6 for 31), else the
// tempered ratio of the expected semitones itself; 1 for the fundamental.
double ui_multi_target_ratio(const rg_app& app, int k);

void ui_multi_create(ui_state& ui);
void ui_multi_show(ui_state& ui, bool on);
// The mode columns, the tap table, the averages and the detail line.
void ui_multi_rebuild(ui_state& ui);
