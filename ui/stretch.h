// The stretch table on screen: the full-screen editor of its whole-cent
// offsets, octave by octave and note by note, with its file (Load, Save as);
// the bottom strip's stretch group (its Off/On switch and "Edit"), which
// every view but Drum head tune shows at the same place; and the name a
// table's file is shown by.
//
// The frame builds the editor hidden; "Edit" opens it:
//
//   ui_stretch_create(ui);   // once, after the views
//   ui_stretch_open(ui);     // all octaves closed, on top of everything
//
// Every change here rebuilds the editor from the engine's table and settings.
// The editor covers the message line, so the outcome of its own actions
// (Load, Save as, the switch, a cell's edit that could not be kept) is shown
// in it, over the first octave row, until the next action.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/kit.h"
#include "ui/makers.h"

struct ui_state;

constexpr int UI_STRETCH_ROWS = 10;   // octaves C0 … C9 (the last one ends at C10)
constexpr int UI_STRETCH_CELLS = 13;  // notes of the last octave, C9 … C10

struct ui_stretch {
  kit::Obj* panel = nullptr;
  kit::Label* file_name = nullptr;
  kit::Label* edited = nullptr;
  ui_off_on_pair sw{};
  struct row {
    kit::Obj* panel = nullptr;
    kit::Label* arrow = nullptr;
    kit::Label* summary = nullptr;
  };
  row rows[UI_STRETCH_ROWS];
  kit::Obj* grid = nullptr;
  struct cell {
    kit::Obj* panel = nullptr;
    kit::Label* name = nullptr;
    kit::Label* value = nullptr;
  };
  cell cells[UI_STRETCH_CELLS];
  int open_octave = -1;  // -1: every row closed
  // What an action here posted, shown over the first row: the editor
  // covers the message line. Hidden by the next action or a click on it.
  kit::Obj* notice = nullptr;
  kit::Label* notice_text = nullptr;
};

// Builds the editor, hidden, over the view panels.
void ui_stretch_create(ui_state& ui);
// "Edit": closes every row, rebuilds, shows the editor on top.
void ui_stretch_open(ui_state& ui);
void ui_stretch_rebuild(ui_state& ui);
// Opens it with octave row `octave` open (every row closed outside 0 … 9).
void ui_stretch_show(ui_state& ui, int octave);

// The notes of octave row j: MIDI 12 + 12 · j on, 12 of them (13 in the last
// row, which ends at C10).
int ui_stretch_first_note(int octave);
int ui_stretch_note_count(int octave);
// A row's summary of its notes' offsets, and its colour: "all 0" (grey),
// "all +3", "−2 to +5".
uint32_t ui_stretch_summary(char* out, size_t size, const int8_t* table, int octave);

// The bottom strip's stretch group: caption "STRETCH", the file's name, the
// Off/On switch and "Edit".
struct ui_stretch_group {
  kit::Obj* group = nullptr;
  kit::Label* file = nullptr;
  ui_off_on_pair pair{};
};
// Builds the group in the strip, shown.
void ui_stretch_group_create(ui_state& ui, ui_stretch_group& g);
// The switch and the file name as the settings have them.
void ui_stretch_group_refresh(ui_state& ui, const ui_stretch_group& g);

// Stores stretch_on, applies and saves the settings, and posts "Stretch
// table off" or "Stretch table on" when the value changes.
void ui_stretch_switch(ui_state& ui, int on);

// The name a stretch file is shown by: the part after the last slash or
// backslash, without ".csv"/".CSV", cut to `limit` bytes with "…" (at a
// character boundary) when longer.
void ui_short_file_name(char* out, size_t size, const char* path, int limit);
