// The bottom strip's note group: "NOTE", "Auto" and "Lock", and the locked
// note with its press-and-hold − and +. Auto lets the analysis find the
// note; Lock measures against one note (`lock_midi`), taken from what the
// view last heard when it is chosen from Auto. A step of − or + while not
// locked only locks, at the note already set; each further step moves the
// note a semitone, and letting go keeps it.
//
// Resonator tune shows the group at its own place; Timpani tune and
// Sustained tune 40 px further right. Each view keeps its own group and
// hands in its "Lock" handler, which calls ui_note_group_lock with the
// frequency it heard:
//
//   ui_note_group_create(ui, view.note, 40, lock_clicked);
//   ui_note_group_refresh(ui, view.note);   // each rebuild
#pragma once

#include "kit/kit.h"

struct ui_state;

struct ui_note_group {
  kit::Obj* group = nullptr;
  kit::Button* auto_button = nullptr;
  kit::Button* lock = nullptr;
  kit::Button* minus = nullptr;
  kit::Button* plus = nullptr;
  kit::Label* value = nullptr;
};

// Builds the group in the strip, shown, dx px right of the Resonator place.
void ui_note_group_create(ui_state& ui, ui_note_group& g, int dx, kit::EventCb on_lock);
// "Auto" or "Lock" checked as the settings are; the locked note's name,
// bright while locked.
void ui_note_group_refresh(ui_state& ui, const ui_note_group& g);
// "Lock": coming from Auto, the locked note becomes the note of hz (when hz
// is above 0); then the note is locked, the settings applied and saved.
void ui_note_group_lock(ui_state& ui, double hz);
