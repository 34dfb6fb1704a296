// Stretch table files: a two-column CSV "Note,Cents" that a spreadsheet opens.
//
// The table is RG_STRETCH_SIZE signed cents indexed by MIDI number; only
// C0 … C10 (MIDI 12 … 132) are stored. `rg_stretch_save` writes the header
// and one "C#4,-3" line per note. `rg_stretch_load` is lenient so that
// hand-made tables load too: lower-case letters, "#" and "b", quotes and any
// of tabs, spaces, commas, semicolons and "=" between note and cents; cents
// are clamped to ±50; what follows them on the line is ignored, and a line
// that does not start with a note and cents is skipped. The table is
// replaced as a whole, and only when the file named at least one note.
//
//   int n = rg_stretch_load(table, path);  // notes read; 0 none, -1 unreadable
//   if (!rg_stretch_save(table, path)) { /* report: could not write */ }
#pragma once

#include <cstdint>

#include "engine/notes.h"

// Write the 122 lines whole or not at all (files/whole_file.h): a symbolic
// link is followed to its target and stays a link, and the table keeps its
// permissions. 1 on success, 0 with errno when the file cannot be written
// (an existing file is then left as it was).
int rg_stretch_save(const int8_t* table, const char* path);

// The same, only when no file of that name exists yet: 0 with errno EEXIST
// when one does, which is then left as it was.
int rg_stretch_save_new(const int8_t* table, const char* path);

// The number of note lines read (the whole table replaced when at least 1),
// 0 when the file has no usable line, -1 when it cannot be opened or read,
// is no regular file or is longer than any table (1 MiB; errno says why);
// the table is unchanged in both failure cases.
int rg_stretch_load(int8_t* table, const char* path);

// What a load changed or left out, for the user to be told: note lines whose
// cents lay past ±50 and were clamped, and lines with something on them that
// were skipped (a header that opens the file is not counted).
struct rg_stretch_load_notes {
  int clamped;
  int skipped;
};
// rg_stretch_load, with what it changed or skipped in *notes (when given).
int rg_stretch_load_noting(int8_t* table, const char* path, rg_stretch_load_notes* notes);
