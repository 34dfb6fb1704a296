// Notes, cents and targets.
//
// Notes are MIDI numbers (A4 = 69, C4 = 60); intervals are cents, 1200 times
// the base-2 logarithm of a frequency ratio. A note's target is its
// equal-tempered frequency at the main standard `a4_hz`, moved by the
// stretch table's whole cents for that note while the stretch is on. Every
// reading is shown as its nearest stretched note and the cents from it:
//
//   rg_note n;
//   rg_app_note_for(app, &n, 523.4);          // C5, +0.5 c
//   char text[32];
//   rg_app_note_cents(app, 1, text, sizeof text, 523.4);   // "C5 +0.5 c"
//
// Black keys are always named as sharps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/cents.h"

struct rg_app;

// A frequency placed on the note grid.
struct rg_note {
  int midi;
  int octave;
  int pitch_class;  // 0 C … 11 B
  double cents;     // deviation from the note's target
};

// Notes whose stretch the table can hold: C0 … C10.
constexpr int RG_STRETCH_LO = 12;
constexpr int RG_STRETCH_HI = 132;
constexpr int RG_STRETCH_SIZE = 136;

// The equal-tempered frequency of a MIDI note at the standard a4.
double rg_freq_from_midi(int midi, double a4);

// The nearest equal-tempered note of f at the standard a4, and the cents
// from it (a frequency half-way between two notes goes to the upper one).
void rg_note_from_freq(rg_note* note, double f, double a4);

// Note names as people write them: a letter A … G in either case, an
// accidental, the octave (C4 is MIDI 60; B#3 names C4 and Cb4 names B3).
//
// `rg_note_scan` reads the name at the start of a stretch table's line:
// "#" or "b" as the accidental and the octave as plain digits, so "A♯4"
// and "A-1" name nothing there. It returns where the name ends with the
// MIDI number in *midi (a huge octave gives a number far past every note),
// or nullptr.
//
// `rg_note_parse` reads a whole text naming one note as a user types it: a
// MIDI number ("72"), or a name whose accidental may also be "♯" or "♭"
// and whose octave runs from −1 to 12 ("C6", "F#4", "B♭3"). 1 with *midi
// set, 0 otherwise.
const char* rg_note_scan(const char* text, int* midi);
int rg_note_parse(const char* text, int* midi);

// "C", "C#", … "B"; "?" outside 0 … 11.
const char* rg_pitch_name(int pitch_class);

// The parts a readout shows: the letter (letter needs 2 bytes), the
// accidental "♯" or "" (4 bytes), the octave as "%d" (12 bytes). Returns the
// length of the octave text.
int rg_note_parts(const rg_note* note, char* letter, char* accidental, char* octave);

// The note's name as readouts write it, letter, accidental and octave
// joined: "F♯4" (out needs 16 bytes).
void rg_note_name(const rg_note* note, char* out, size_t size);

// The stretch of a note in cents: 0 outside C0 … C10 or while it is off.
int rg_app_stretch_of(const rg_app* app, int midi);

// The target frequency of a MIDI note with the main standard and stretch.
double rg_app_target_hz(const rg_app* app, int midi);

// The reading text against the main standard without the stretch table:
// "A4 +23 c", "A4 +23.4 c", "A4 0.0 c"; "–" when f is not above 0.
void rg_app_note_cents(const rg_app* app, int one_decimal, char* out, size_t size, double f);

// The nearest note of f against the stretched targets at the standard a4.
void rg_app_note_for_a4(const rg_app* app, rg_note* note, double f, double a4);
void rg_app_note_for(const rg_app* app, rg_note* note, double f);

// A whole number of semitones in words: "Unison", "4th", "1 Octave",
// "3 Octaves + Maj 3rd" (a negative number counts as 0). Returns the text's
// length.
int rg_interval_name(char* out, size_t size, int semis);

// The interval from f_low up to f_high in words, "1 Octave + 5th −1.4 cents".
// The first form ignores the stretch table; the second measures against
// the stretched targets. Both return the text's length.
int rg_interval_text(char* out, size_t size, double f_high, double f_low);
int rg_app_interval_text(const rg_app* app, char* out, size_t size, double f_high, double f_low);

// The reference tone's note and frequency.
int rg_app_ref_midi(const rg_app* app);
// The same frequency from its parts, for a caller holding its own copy of
// them: stretch_cents is the table's entry for the note (MIDI
// ref_note + 12 × ref_oct + 12), used while stretch_on below the table's end.
double rg_ref_hz_of(int ref_note, int ref_oct, double a4, int stretch_on, int stretch_cents);
double rg_app_ref_et_hz(const rg_app* app);
double rg_app_ref_hz(const rg_app* app);

// Re-sets the main standard so that a reading of f would read 0 cents and
// applies the settings; posts the outcome. Returns 1 when the standard was
// changed (the caller then saves the settings), 0 otherwise.
int rg_app_a4_from_reading(rg_app* app, double f);
