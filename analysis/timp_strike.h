// Timpani strike analysis: one recorded strike turned into a pitch reading.
//
// A timpani's heard pitch is its principal tone, whose overtones lie near
// 1.5, 1.98 and 2.44 times it, so the note is recognised by those partners
// within the drum's range rather than by the strongest peak: in three
// spectral frames from 0.12 s after the onset, two of which must agree. The
// pitch also glides after the strike, so the principal is followed through
// time (analysis/timp_tools.h) and read three ways: the attack (15 to 80 ms),
// the settled note (0.25 to 0.6 s) and a strike reading that weights the
// ring log-normally around a time set by the attack weighting; plus a
// 60-point pitch curve. Before measuring, the ring of an earlier strike
// still sounding is modelled from the 0.15 s before the strike and
// subtracted (or, with none, the room's spectrum just before the strike is
// taken off the frames'); the strike's short "thump" and any steady tone in
// the room join the principal and its partners in a joint least-squares fit
// of the first 0.2 s, which keeps them out of the attack reading.
//
//   rg_timp_params p;
//   rg_timp_defaults(&p);
//   rg_timp_result r;
//   if (rg_timp_measure(x, n, strike_index, -1, &p, &r, 4000.0)) use(r.strike_hz);
//
// The function is pure: it reads the buffer (it works on its own copy) and
// the parameters and fills the result; its scratch memory is freed before
// it returns.
#pragma once

#include <cstdint>

#include "analysis/timp_tools.h"

// The attack skip applies only to notes at or above this frequency: below
// it, a few ms are too large a part of a cycle to leave out.
constexpr double rg_timp_attack_skip_from_hz = 105.0;
// An attack reading below the settled reading is raised to it: a head does
// not sound flat of its own settled note when struck, so a lower attack is
// the strike's noise pulling the reading.
constexpr bool rg_timp_attack_clamp = true;

// Why a measurement failed (rg_timp_result::error).
enum rg_timp_error : int32_t {
  RG_TIMP_OK = 0,
  RG_TIMP_BRIEF = 1,         // rang too briefly (also the value while measuring, and out of memory)
  RG_TIMP_NO_PRINCIPAL = 2,  // no principal tone found
  RG_TIMP_DISAGREE = 3,      // the spectral frames disagree
  RG_TIMP_NO_RING = 4,       // no ring could be tracked
};

// Whether the strike clipped (rg_timp_result::clipped).
enum rg_timp_clip : int32_t {
  RG_TIMP_UNCLIPPED = 0,
  RG_TIMP_CLIPPED = 1,          // the clip index lies at or after the onset
  RG_TIMP_CLIPPED_RETRIED = 2,  // set by the caller: measured again without the clip index
};

struct rg_timp_result {
  int32_t valid;
  int32_t error;                         // rg_timp_error
  double principal_hz;                   // the principal tone from the spectral frames
  double settled_hz;                     // the settled note (middle of the ring)
  double attack_hz;                      // the attack reading, after the clamp
  double attack_raw_hz;                  // before the clamp (the settled note when there is no attack)
  double strike_hz;                      // the time-weighted strike reading
  int32_t have_attack;                   // more than 5 attack points were usable
  int32_t partners;                      // overtone partners found (0 … 3)
  float ratios[3];                       // measured ratios of the partners near 1.5, 1.98, 2.44 (0 when absent)
  float level_db;                        // height of the principal above the spectral floor
  int32_t clipped;                       // rg_timp_clip
  int32_t attack_clipped;                // the clip index lies at or after 30 ms before the onset
  int32_t attack_unclear;                // the attack's point-to-point jitter exceeds 40 cents
  float peak_amp;                        // peak amplitude of the principal's track
  float noise_amp;                       // mean amplitude of the principal's frequency before the strike
  int32_t before_taken_away;             // earlier-ring tones found before the strike
  rg_timp_ring_model before;             // the subtracted earlier ring
  double thump_hz;                       // the strike's thump, 0 when none
  int32_t joint_modes;                   // modes in the early joint fit, 0 when it was not used
  float curve_hz[RG_TIMP_CURVE_POINTS];  // at rg_timp_curve_time (j); 0 without a value and after 0.6 s
};

// Measures the strike at strike_index of x[0 … n) at the given rate;
// clip_index is the last clipped sample (or −1). Returns 1 with valid = 1,
// or 0 with valid = 0 and error set; what was found before a failure stays
// in the result.
int rg_timp_measure(const float* x, int n, int strike_index, int clip_index, const rg_timp_params* params,
                    rg_timp_result* result, double rate);
