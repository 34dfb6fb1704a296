// Drum head tune: the head with its lugs in a ring and the centre target,
// each lug coloured by how far it lies from the others, the caption and
// sentence of the step the workflow is in (engine/drum.h), the drum's note
// with its steppers and every lug of both heads in the side panel, and the
// bottom strip's lug count, head, tolerance and resonant interval.
//
// Built once, hidden, in the frame's three regions; every rebuild
// recomputes what is shown from the engine. The controls call the
// workflow's actions (rg_app_drum_on_*), which post their own messages.
#pragma once

#include <cstddef>

#include "engine/drum.h"
#include "kit/kit.h"

struct rg_app;
struct ui_state;

struct ui_drum {
  // reading panel
  kit::Obj* box = nullptr;             // 614 × 358, over the whole panel
  kit::Label* head_word = nullptr;     // after the reading caption
  kit::Label* head_corner = nullptr;   // the head again, at the top right
  kit::Label* mode_caption = nullptr;  // "DRUM HEAD ·", left of it
  kit::Obj* head = nullptr;
  kit::Obj* rings[3] = {};  // centre (clickable), middle, inner
  kit::Label* centre_caption = nullptr;
  kit::Label* centre_note = nullptr;
  kit::Label* centre_line = nullptr;
  kit::Button* lug[RG_DRUM_MAX_LUGS] = {};
  kit::Label* lug_value[RG_DRUM_MAX_LUGS] = {};
  kit::Label* average = nullptr;
  kit::Label* target_line = nullptr;
  kit::Label* step_caption = nullptr;
  kit::Label* guidance = nullptr;
  // side panel
  kit::Obj* side = nullptr;
  kit::Label* note = nullptr;
  kit::Label* note_cents = nullptr;
  kit::Button* note_step[4] = {};  // −5 c, +5 c, − note, + note
  struct column {
    kit::Label* caption = nullptr;
    kit::Label* kind = nullptr;
    kit::Label* target = nullptr;
    kit::Label* rows[RG_DRUM_MAX_LUGS] = {};
  } columns[RG_DRUM_HEADS];
  // bottom strip
  kit::Obj* g_taps = nullptr;
  kit::Label* taps_value = nullptr;
  kit::Obj* g_drum = nullptr;
  kit::Button* lugs_minus = nullptr;
  kit::Label* lugs_value = nullptr;
  kit::Button* lugs_plus = nullptr;
  kit::Button* batter = nullptr;
  kit::Button* resonant = nullptr;
  kit::Slider* green = nullptr;
  kit::Label* green_value = nullptr;
  kit::Button* preset[3] = {};  // Same, 5th up, None
  kit::Label* semis = nullptr;
  kit::Button* reso_up = nullptr;
  kit::Button* reso_down = nullptr;
};

void ui_drum_create(ui_state& ui);
void ui_drum_show(ui_state& ui, bool on);
void ui_drum_rebuild(ui_state& ui);

// Where lug k of n sits on the head (its button's top-left in the reading
// panel): lug 1 at the top, the others clockwise.
void ui_drum_lug_pos(int k, int n, int* x, int* y);

// The sentence that guides the user through the step the drum is in.
void ui_drum_guidance(const rg_app* app, char* out, size_t size);
