// Heard pitch: the pitch a listener hears in a set of partials, for plates
// and other struck objects without a fixed pattern.
//
// A virtual-pitch estimate in the manner of Terhardt's model. Each partial's
// audibility is its level above the threshold of hearing and the masking by
// the other partials on the Bark scale; its spectral weight grows with that
// excess, doubles every 10 dB and falls off over 1.8 octaves either side of
// 1 kHz. Subharmonics (f / 1 … f / 12, down to 30 Hz) of every audible
// partial are then scored by how well they explain the audible partials as
// their harmonics 1 … 10 within 40 cents; a candidate that lands on a partial
// takes its frequency, one that does not is refined to the weighted mean of
// its members. The best candidate is the heard pitch; the best clearly
// different one (higher, or lower with partials of its own) is the
// alternative.
//
//   rg_heard h;
//   rg_heard_pitch(freq, level_db, count, &h);
//   if (h.found) pitch_hz = h.best.pitch;
#pragma once

constexpr int RG_HEARD_MODES = 8;  // modes taken into account

struct rg_pitch_candidate {
  double pitch;                   // Hz
  int fund;                       // input index of the mode at the pitch itself, -1 when none
  int count;                      // member modes
  int members[RG_HEARD_MODES];    // input indices, increasing frequency
  int harmonics[RG_HEARD_MODES];  // harmonic number (1 … 10) of each member
  double score;
};

struct rg_heard {
  int found;                       // 1 when a pitch was found
  rg_pitch_candidate best;         // the heard pitch
  rg_pitch_candidate alternative;  // a second, clearly different pitch; zero with fund -1 when none
  int strong_alt;                  // the alternative scores at least 0.85 × the best
  double weights[RG_HEARD_MODES];  // spectral weight of each of the first eight input modes
};

// Levels in dB; only their differences matter. Modes with a frequency of 0
// or less are ignored.
void rg_heard_pitch(const double freq[], const double level_db[], int count, rg_heard* out);
