// Notes, cents and targets.
//
// Notes are MIDI numbers (A4 = 69, C4 = 60); intervals are cents, 1200 times
// the base-2 logarithm of a frequency ratio. A note's target is its
// equal-tempered frequency at the main standard `a4_hz`, moved by the
// stretch table's whole cents for that note while the stretch is on.
#pragma once

#include <cstdint>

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

// The stretch of a note in cents: 0 outside C0 … C10 or while it is off.
int rg_app_stretch_of(const rg_app* app, int midi);

// The target frequency of a MIDI note with the main standard and stretch.
double rg_app_target_hz(const rg_app* app, int midi);
