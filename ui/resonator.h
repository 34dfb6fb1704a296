// Resonator tune: the air resonance of a tube tapped on its closed end. The
// reading panel shows the reading's note and cents, its frequency and Q; the
// side panel the taps of the reading with their notes, cents and Q, and the
// average; the strip the taps per reading (`reso_per_reading`), the note
// group and the stretch group. The readings are the engine's (engine/
// readings.h, engine/resonator.h); every rebuild shows their present state.
#pragma once

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/note_group.h"
#include "ui/readout.h"
#include "ui/stretch.h"

struct ui_state;

struct ui_resonator {
  // reading panel
  kit::Obj* box = nullptr;
  kit::Label* letter = nullptr;
  kit::Label* acc = nullptr;
  kit::Label* oct = nullptr;
  kit::Label* cents = nullptr;
  kit::Label* unit = nullptr;
  kit::Label* stretch_line = nullptr;
  kit::Label* freq = nullptr;
  kit::Label* q = nullptr;
  kit::Label* wall = nullptr;  // a tube wall's ring, apart from the air resonance read
  kit::Label* status = nullptr;
  kit::Label* target = nullptr;  // the note aimed at and its frequency, over the scale
  ui_scale scale;
  // side panel
  using tap_row = ui_tap_row;
  kit::Obj* side = nullptr;
  tap_row rows[RG_MAX_TAPS];
  kit::Label* avg_caption = nullptr;
  kit::Label* avg_value = nullptr;
  kit::Label* avg_line = nullptr;
  // bottom strip
  kit::Obj* g_taps = nullptr;
  kit::Label* taps_value = nullptr;
  ui_note_group note;
  ui_stretch_group stretch;
};

void ui_resonator_create(ui_state& ui);
void ui_resonator_show(ui_state& ui, bool on);
void ui_resonator_rebuild(ui_state& ui);
