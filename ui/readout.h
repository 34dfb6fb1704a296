// The reading panel's shared pieces: the header row every tap-based view
// shows, the big note readout (letter, accidental, octave, cents, needle,
// stretch line and the secondary reading), and the number formats every
// readout uses.
//
// The frame builds them once in the reading panel (ui_readout_create). A view
// that shows them sets them from its rebuild, with its own values:
//
//   ui_big_note_show(ui, true);
//   ui_header_reading(ui, per_reading, collected, complete);
//   ui_header_mode(ui, "MULTI-TONE", RG_COL_CAPTION, true);
//   rg_note n{};
//   rg_app_note_for(ui.app, &n, hz);
//   ui_big_note(ui, have ? &n : nullptr, "Strike a bar");
//
// Every setter recomputes what it shows from its arguments; the record keeps
// only the widgets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/app.h"
#include "engine/notes.h"
#include "kit/kit.h"
#include "ui/palette.h"

struct ui_state;

struct ui_readout {
  // header row, in the reading panel
  kit::Label* caption = nullptr;
  kit::Obj* dots[RG_MAX_TAPS] = {};
  kit::Label* mode = nullptr;
  kit::Label* long_mode = nullptr;
  kit::Label* stretch = nullptr;
  // big note readout, in its own container
  kit::Obj* box = nullptr;
  kit::Label* letter = nullptr;
  kit::Label* acc = nullptr;
  kit::Label* oct = nullptr;
  kit::Label* cents = nullptr;
  kit::Label* unit = nullptr;
  kit::Label* stretch_line = nullptr;
  kit::Label* status = nullptr;
  kit::Label* progress = nullptr;  // the status of a value still being measured, under the note
  kit::Obj* centre = nullptr;
  kit::Obj* needle = nullptr;
  kit::Label* sec_value = nullptr;
  kit::Label* sec_unit = nullptr;
  kit::Label* sec_std = nullptr;
};

// Builds the header row and the big note readout in the reading panel.
void ui_readout_create(ui_state& ui);

// --- shared number formats ------------------------------------------------

// Cents as every readout shows them: "0.0" below 0.05 in magnitude, else
// "+12.3" or "−12.3" (U+2212); whole cents from 99.95 in magnitude ("+123");
// "–" for a value that is not finite.
void ui_cents_text(char* out, size_t size, double c);
// Green at or above −0.05 c (at or above the target), orange when flat.
uint32_t ui_in_tune_colour(double c);
// The scale's centre mark: lit green within 1 cent of the target, else dim.
uint32_t ui_centre_colour(double c);
// The name of a MIDI note ("C6" for 84).
void ui_midi_name(char* out, size_t size, int midi);
// Whole stretch cents: "+3", "−2" or "0".
void ui_whole_cents_text(char* out, size_t size, int cents);
// The line under a note's cents while the stretch is on: its cents from the
// unstretched note and the note's stretch, "+5.1 RAW  ·  STRETCH +3"; ""
// while the stretch is off.
void ui_raw_stretch_text(char* out, size_t size, const rg_app* app, const rg_note& note);
// A signed magnitude rounded to whole units with a suffix: "+12 c", "−6 dB".
// A value that rounds to 0 is written with "+".
void ui_signed_whole(char* out, size_t size, double v, const char* suffix);
// A tap's signal-to-noise ratio for its detail line: "38 dB", or a dash when
// no noise was heard before its onset to tell it by.
void ui_snr_text(char* out, size_t size, const rg_analysis& a);
// Needle places: on the single scale, and on column k of the Multi-tone
// readout (cents clamped to ±50).
int ui_needle_x(double cents);
int ui_needle_x_column(int k, double cents);

// --- the cents scale -------------------------------------------------------------

// The big readout's scale in a container 614 px wide: its well and centre
// mark, a tick every 5 cents (longer every 10, longest at −50, 0 and +50),
// labels every 10 and the needle (hidden), from y 235 to 290. Resonator tune
// draws the same.
struct ui_scale {
  kit::Obj* centre = nullptr;
  kit::Obj* needle = nullptr;
};
ui_scale ui_scale_create(kit::Obj& box);
// The needle at cents in the colour, the centre mark lit within a cent
// when `lit`; with no cents (null) the needle hidden and the mark dark.
void ui_scale_show(const ui_scale& sc, const double* cents, uint32_t colour, bool lit = true);

// --- header row of the reading panel -----------------------------------------

// The reading caption ("READY", "TAP 2 OF 3", "READING  3 OF 3") and the
// progress dots for a reading of `per_reading` taps, of which `collected`
// are in it and `pending` more were heard but are still being measured (a
// tap whose early value stands): those count in the caption, and their dots
// are orange like those of a reading still being collected.
void ui_header_reading(ui_state& ui, int per_reading, int collected, int complete, int pending = 0);
// A caption of the view's own in place of the taps ("LIVE", "HOLD"), with
// only the first dot, after it, shown in the colour when `dot` is set; the
// caption grey, or in a colour of the view's own ("PLAYING").
void ui_header_caption(ui_state& ui, const char* caption, bool dot, uint32_t dot_colour,
                       uint32_t colour = RG_COL_CAPTION);
// The mode caption at the top right; in the Bar tune views also the
// long-mode label, and the stretch label left of them.
void ui_header_mode(ui_state& ui, const char* caption, uint32_t colour, bool bar_tune);

// --- a tap in progress ------------------------------------------------------------

// The reading as the tap-based readouts show it: the engine's, or, while a
// tap's early value stands, a copy with that tap in its next slot (a fresh
// reading when the tap will begin a new one), not complete.
struct ui_shown_reading {
  rg_reading r{};
  int pending = -1;  // the slot of the tap in progress; -1: none
  // The taps in the reading itself, without the one in progress.
  int collected() const;
};
ui_shown_reading ui_reading_shown(const rg_app* app);
// The reading whose average stands under the taps: while a tap that begins
// a new reading still rings, the last agreed reading (so that its average
// and "Make this note 0 cents" stay until the new one replaces them), else
// the shown reading itself.
const rg_reading& ui_reading_kept(const rg_app* app, const ui_shown_reading& s);

// A row of a side panel's tap list: the tap's number, note and cents, and
// in Resonator tune its Q (null elsewhere).
struct ui_tap_row {
  kit::Label* number = nullptr;
  kit::Label* note = nullptr;
  kit::Label* cents = nullptr;
  kit::Label* q = nullptr;
};
// The taps of the shown reading in the rows, left-out taps and the tap still
// being measured in grey; a dot for each tap still to come. The Q is the
// view's to write.
void ui_tap_rows(ui_state& ui, const ui_shown_reading& s, ui_tap_row (&rows)[RG_MAX_TAPS]);

// --- a note in its parts ----------------------------------------------------------

// Where a readout writes a note: the letter, then the accidental and the
// octave in their own fonts, placed by the widths of what comes before them.
// Stacked (the big readouts): both just after the letter, the accidental
// raised and the octave lowered, lower still beside an accidental. In a row
// (the columns, Resonator tune): the accidental after the letter and the
// octave after the accidental; the three centred in `room` pixels from x
// when it is given.
struct ui_note_layout {
  const kit::Font* letter;
  const kit::Font* acc;
  const kit::Font* oct;
  int x, letter_y, acc_y, oct_y;
  int oct_y_acc;       // the octave's top beside an accidental
  int acc_dx, oct_dx;  // gaps after the letter (in a row, the octave's after the accidental)
  bool row;
  int room;  // in a row: the width the note is centred in; 0 for none
};
// The three labels of a note, as a view's record holds them.
struct ui_note_labels {
  kit::Label*& letter;
  kit::Label*& acc;
  kit::Label*& oct;
};
// Makes the three labels, empty, the letter and accidental white and the
// octave grey, moved by (dx, dy) from the layout's places.
void ui_note_create(kit::Obj& parent, const ui_note_layout& l, ui_note_labels n, int dx = 0, int dy = 0);
// Writes the note and places its parts, moved by (dx, dy); with no note,
// empties the three. The colours stay the caller's.
void ui_note_place(const ui_note_layout& l, ui_note_labels n, const rg_note* note, int dx = 0, int dy = 0);

// --- big note readout ---------------------------------------------------------

void ui_big_note_show(ui_state& ui, bool on);
// The note and cents of a reading, or, with no note, the empty readout and
// the status text. Dimmed: a value kept after its note ended, in grey.
void ui_big_note(ui_state& ui, const rg_note* note, const char* status, bool dimmed = false);
// Under a value still being measured, left of the unit, the status text of
// the reading it will join ("Measuring the reading…"); every ui_big_note
// clears it.
void ui_big_note_progress(ui_state& ui, const char* text);
// Whether the last tap, counted into the reading, is a beating pair of
// close tones the fit could not separate.
bool ui_last_tap_unresolved(const rg_app& app);
// What the status line says of such a value.
extern const char* const ui_unresolved_status;
// A shown value that a beating pair of close tones left unresolved: the
// cents and the needle lose their in-tune colour and the status line says
// why, so the value is not taken for a confident reading.
void ui_big_note_unresolved(ui_state& ui);
// The line above the scale (empty to clear it).
void ui_big_note_stretch_line(ui_state& ui, const char* text);
// The secondary reading under the other standard, or (null) none.
void ui_big_note_secondary(ui_state& ui, const rg_note* note, double a4_secondary_hz, bool dimmed = false);
// All three for a frequency: its note and cents under the main standard,
// the stretch line while the stretch is on, and the secondary reading; for
// hz not above 0 the empty readout with the status text. Returns whether a
// note is shown, and the note in `note`.
bool ui_big_note_of(ui_state& ui, double hz, const char* status, bool dimmed, rg_note& note);

// --- "Make this note 0 cents" ---------------------------------------------------

// Moves the main standard so that a reading of f would read 0 cents; saves
// the settings when it changed. Nothing happens for f not above 0.
void ui_make_zero_cents(ui_state& ui, double f);
