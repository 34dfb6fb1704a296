// The reading panel's shared pieces: the header row every tap-based view
// shows, the big note readout (letter, accidental, octave, cents, needle,
// stretch line and the secondary reading), and the number formats every
// readout uses.
//
// The Bar tune readouts build these once (ui_bar_create); a later view that
// reuses them shows the single container and calls the setters with its own
// values at each of its rebuilds:
//
//   ui_readout_container(ui)->hidden(false);
//   ui_header_reading(per_reading, collected, complete);
//   ui_header_mode(ui, "RESONATOR", RG_COL_CAPTION, false);
//   rg_note n; rg_app_note_for(app, &n, hz);
//   ui_big_note(ui, have ? &n : nullptr, have ? "" : "Strike a bar");
//
// Nothing here keeps state of its own beyond the widget pointers: every
// setter recomputes what it shows from its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/notes.h"
#include "ui/screen_state.h"

// --- shared number formats ------------------------------------------------

// Cents as every readout shows them: "0.0" below 0.05 in magnitude, else
// "+12.3" or "−12.3" (U+2212).
void ui_cents_text(char* out, size_t size, double c);
// Green at or above −0.05 c (at or above the target), orange when flat.
uint32_t ui_in_tune_colour(double c);
// "F♯4": letter, accidental and octave joined.
void ui_note_name(char* out, size_t size, const rg_note& note);
// The name of a MIDI note ("C6" for 84).
void ui_midi_name(char* out, size_t size, int midi);
// Whole stretch cents: "+3", "−2" or "0".
void ui_whole_cents_text(char* out, size_t size, int cents);
// A signed magnitude rounded to whole units with a suffix: "+12 c", "−6 dB".
// A value that rounds to 0 is written with "+".
void ui_signed_whole(char* out, size_t size, double v, const char* suffix);
// Needle places: on the single scale, and on column k of the Multi-tone
// readout (cents clamped to ±50).
int ui_needle_x(double cents);
int ui_needle_x_column(int k, double cents);

// --- header row of the reading panel -----------------------------------------

// The reading caption ("READY", "TAP 2 OF 3", "READING  3 OF 3") and the
// progress dots for a reading of `per_reading` taps.
void ui_header_reading(int per_reading, int collected, int complete);
// The mode caption at the top right; in the Bar tune views also the
// long-mode label, and the stretch label left of them.
void ui_header_mode(ui_state& ui, const char* caption, uint32_t colour, bool bar_tune);

// --- big note readout (the single container) ---------------------------------

// The single container of the reading panel (shown in Single tone and by
// the views that reuse the big readout).
kit::Obj* ui_readout_container();
// The note and cents of a reading, or, with no note, the empty readout and
// the status text.
void ui_big_note(const rg_note* note, const char* status);
// The line above the scale (empty to clear it).
void ui_big_note_stretch_line(const char* text);
// The secondary reading under the other standard, or (null) none.
void ui_big_note_secondary(const rg_note* note, double a4_secondary_hz);
// The status text's place (the resonator view moves it up).
void ui_big_note_status_y(int y);

// --- "Make this note 0 cents" ---------------------------------------------------

// Moves the main standard so that a reading of f would read 0 cents; saves
// the settings when it changed. Nothing happens for f not above 0.
void ui_make_zero_cents(ui_state& ui, double f);

// --- stretch table (ui/stretch.cpp) ---------------------------------------------

// The name a stretch file is shown by: the part after the last slash or
// backslash, without ".csv"/".CSV", cut to `limit` bytes with "…" (at a
// character boundary) when longer. The bottom strip uses 14 bytes.
void ui_short_file_name(char* out, size_t size, const char* path, int limit);
// The bottom strip's "Edit": opens the stretch table editor.
void ui_stretch_edit(ui_state& ui);

// Builds the header row and the single container in the reading panel
// (ui_bar_create calls it).
void ui_readout_create(ui_state& ui);
