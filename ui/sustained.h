// Sustained tune: a held note followed live. The reading panel shows the
// note and cents while it sounds and keeps the value in grey once it stops;
// the side panel the last 6 s of pitch, the fast or steady value and its
// spread, and "Make this note 0 cents"; the strip the response (Fast or
// Steady), the note group and the stretch group. The follower itself is the
// engine's (engine/sustained.h); every rebuild shows its present state.
#pragma once

#include "kit/kit.h"
#include "ui/note_group.h"
#include "ui/stretch.h"

struct ui_state;

struct ui_sustained {
  // side panel, below the trace graph
  kit::Obj* side = nullptr;
  kit::Label* avg_caption = nullptr;
  kit::Label* avg_note = nullptr;
  kit::Label* avg_cents = nullptr;
  kit::Label* value = nullptr;
  kit::Label* spread = nullptr;
  kit::Button* zero = nullptr;  // "Make this note 0 cents"
  // bottom strip
  kit::Obj* g_response = nullptr;
  kit::Button* fast = nullptr;
  kit::Button* steady = nullptr;
  ui_note_group note;
  ui_stretch_group stretch;
  int seen_serial = 0;  // the follower's change counter at the last rebuild
};

// The view table's operations for Sustained tune.
void ui_sustained_create(ui_state& ui);
void ui_sustained_show(ui_state& ui, bool on);
void ui_sustained_rebuild(ui_state& ui);
// Entering the view (the engine forgot the note heard before): its state is seen.
void ui_sustained_enter(ui_state& ui);
// True once per change of the follower (every hop and every result).
bool ui_sustained_stale(ui_state& ui);
