// Timpani tune: each strike's reading. The reading panel shows the strike
// reading (blended from attack, middle and sustain) with its note and cents,
// the ring as it is followed after the strike, and on the scale where
// attack (A), middle (M) and sustain (S) lie against the note; the side
// panel the ring's pitch curve since the strike on the trace graph, the
// three parts in cents with their shares in the blend, and what was heard;
// the strip the drum size, the attack weighting, the note group and the
// stretch group. The engine's part is engine/timpani.h; every rebuild shows
// its present state.
#pragma once

#include "kit/kit.h"
#include "ui/note_group.h"
#include "ui/stretch.h"

struct ui_state;

struct ui_timpani {
  struct marker {
    kit::Obj* bar = nullptr;
    kit::Label* label = nullptr;
  };
  // A note as letter, accidental, octave, cents and the unit after them.
  struct note_readout {
    kit::Label* letter = nullptr;
    kit::Label* acc = nullptr;
    kit::Label* oct = nullptr;
    kit::Label* cents = nullptr;
    kit::Label* unit = nullptr;
  };
  struct part_row {
    kit::Label* caption = nullptr;
    kit::Label* value = nullptr;
    kit::Label* share = nullptr;
  };
  // reading panel, over the single readout's scale
  kit::Obj* box = nullptr;
  marker markers[3];         // attack, middle, sustain
  kit::Obj* ring = nullptr;  // shown while a strike reading exists
  note_readout strike;       // the strike reading's note
  kit::Label* ring_caption = nullptr;
  kit::Obj* live_dot = nullptr;
  note_readout ring_note;  // the ring's note as it is followed
  // side panel, under the trace graph
  kit::Obj* side = nullptr;
  kit::Label* weighting = nullptr;  // the panel's average caption
  part_row parts[3];
  kit::Label* info = nullptr;
  // bottom strip
  kit::Obj* g_drum = nullptr;  // caption and drop-down, hidden while locked
  kit::Dropdown* drum = nullptr;
  kit::Obj* g_weight = nullptr;
  kit::Slider* weight = nullptr;
  kit::Label* weight_value = nullptr;
  ui_note_group note;
  ui_stretch_group stretch;
  int seen_serial = 0;  // the engine's timp_serial at the last rebuild
};

// The view table's operations for Timpani tune.
void ui_timpani_create(ui_state& ui);
void ui_timpani_show(ui_state& ui, bool on);
void ui_timpani_rebuild(ui_state& ui);
// Entering the view (the engine forgot the strikes heard before): its state is seen.
void ui_timpani_enter(ui_state& ui);
// True once per change of the timpani engine's content.
bool ui_timpani_stale(ui_state& ui);

// Where the A, M and S labels go beside their markers so that the letters
// stay apart: offsets in px for markers at these cents (shown: within ±50).
struct ui_timpani_offsets {
  int a, m, s;
};
ui_timpani_offsets ui_timpani_label_offsets(bool a_shown, double a_cents, bool m_shown, double m_cents, bool s_shown,
                                            double s_cents);
// A marker's x on the scale for a value in cents.
int ui_timpani_marker_x(double cents);
