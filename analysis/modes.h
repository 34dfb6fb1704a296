// Multi-mode analysis: several ringing modes of one tap.
//
// The strongest spectral peaks of the tap (the coarse stage of analyze.h) are
// each measured by the fine stage (tone_fit.h). Only clean ringing modes stay:
// a good fit, at least ten cycles per ringing time, not 40 dB weaker than the
// strongest, not a double of a stronger mode within 30 cents, not the partner
// of a beating pair already reported through its stronger member, and not a
// short ringer under 15 ms. Up to the asked number are then chosen by the
// params' mode_rule (rg_mode_rule): 0 the strongest; 1 the strongest, never
// two within 200 cents; 2 the lowest, then those nearest expect2_semis and
// expect3_semis above it (each within 500 cents), then as rule 1; 3 the
// lowest first. The chosen modes come back sorted from low to high.
//
//   rg_analysis modes[3];
//   int k = rg_analyze_modes(capture, capture_len, &params, modes, 3, rate);
#pragma once

#include "analysis/records.h"

// A mode farther than this from an expected place is some other mode; the
// Multi-tone reading places its columns by the same rule.
constexpr double RG_EXPECTED_CENTS = 500.0;

// Measures up to min(max, 16) modes into out[0 ..] (the caller's array holds
// that many) and returns their number; 0 when none. A null params means the
// defaults.
int rg_analyze_modes(const float samples[], int count, const rg_analysis_params* params, rg_analysis out[], int max,
                     double rate);
