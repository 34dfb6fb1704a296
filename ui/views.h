// The view table: one row per entry of the view drop-down (and one for
// Multi-tone, which shares the "Bar tune" entry with Single tone), saying
// what the frame shows for the view and which readout the view shows in the
// frame's panels.
//
// A view with a readout of its own names the readout's three operations in
// its row; rows that share a readout (Single tone and Multi-tone, the five
// struck-metal kinds) name the same operations, and the frame builds each
// readout once.
#pragma once

#include <cstddef>

struct ui_state;

// A view's readout in the frame's panels: built once, hidden; shown while its
// view is in force and hidden when another is; rebuilt from the engine
// whenever the readouts are out of date. All null: the view shows the panels
// empty. A view whose engine part keeps a change counter of its own names
// `stale`, which the per-pass update asks while the view is in force (true:
// rebuild); `enter` runs when the view is switched to, after the engine
// entered it (rg_app_enter_view).
struct ui_view_readout {
  void (*create)(ui_state& ui) = nullptr;
  void (*show)(ui_state& ui, bool on) = nullptr;
  void (*rebuild)(ui_state& ui) = nullptr;
  void (*enter)(ui_state& ui) = nullptr;
  bool (*stale)(ui_state& ui) = nullptr;
};

struct ui_view {
  int view;                    // RG_VIEW_*
  int metal_kind;              // RG_METAL_* for the struck-metal rows, else -1
  const char* entry;           // its text in the view drop-down; null: the row above's entry
  const char* message;         // posted when it is entered
  const char* detail_caption;  // the bottom strip's caption of the detail line
  int message_width;           // of the message line and the separator under it
  bool secondary_standard;     // the secondary tuning-standard stepper is shown
  ui_view_readout readout;
};

// Every row, in the drop-down's order.
const ui_view* ui_views(size_t& count);

// The row of a view (and, for struck metal, its kind; an unknown kind is
// the plates row); null for a view that does not exist.
const ui_view* ui_view_of(int view, int metal_kind);
// The drop-down entry of a view and kind (0 for an unknown view).
int ui_view_entry(int view, int metal_kind);
// The first row of a drop-down entry; null for an entry that does not exist.
const ui_view* ui_entry_row(int entry);
// The drop-down's options: every entry's text, joined by "\n".
void ui_view_options(char* out, size_t size);
