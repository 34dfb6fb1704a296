// Reference tones: the program as a tone generator. The reading panel shows
// the note, its octave and frequency, the octave and play buttons, the
// stretch status and the note's frequency with and without the stretch, and
// the row of twelve notes; the side panel the four timbres; the bottom strip
// a line on how to play. The tone itself is the engine's (engine/tone.h),
// sent to the output chosen in the selector row at the volume of the level
// panel's slider.
//
// Each control sets a setting or a play flag and marks the views stale; each
// rebuild recomputes what is shown from the settings and the flags.
#pragma once

#include "kit/kit.h"
#include "ui/stretch.h"

struct ui_state;

constexpr int UI_NOTES = 12;
constexpr int UI_TIMBRES = 4;

struct ui_reference {
  // reading panel
  kit::Obj* panel = nullptr;
  kit::Label* letter = nullptr;
  kit::Label* sharp = nullptr;
  kit::Label* octave = nullptr;
  kit::Label* freq = nullptr;
  kit::Label* standard = nullptr;
  kit::Label* oct_value = nullptr;
  kit::Button* oct_plus = nullptr;
  kit::Button* oct_minus = nullptr;
  kit::Button* play = nullptr;
  kit::Button* hold = nullptr;
  kit::Label* stretch_status = nullptr;
  kit::Label* et_value = nullptr;
  kit::Label* with_caption = nullptr;
  kit::Label* with_value = nullptr;
  kit::Button* notes[UI_NOTES] = {};
  // side panel
  kit::Obj* side = nullptr;
  kit::Button* timbres[UI_TIMBRES] = {};
  kit::Label* descriptions[UI_TIMBRES] = {};
  // bottom strip
  kit::Obj* cover = nullptr;  // over the controls row, left of the stretch group
  ui_stretch_group stretch;
};

void ui_reference_create(ui_state& ui);
void ui_reference_show(ui_state& ui, bool on);
void ui_reference_rebuild(ui_state& ui);
