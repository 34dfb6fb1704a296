// Resonator tune: the air resonance of a tube, read from taps on its closed
// end as a reading of one to five taps (engine/readings.h) measured by
// strength alone. Beside the frequency, a resonator is judged by how sharp
// its resonance is: its quality factor Q = π × f × τ, τ being the time in
// which the ringing falls by the factor e (the analysis's decay time). A
// tube at 523.2 Hz ringing 30 ms has Q ≈ 49.3.
//
// A metal tube's wall rings too, far weaker at the tap but for half a second
// or more: a Q in the thousands, which no column of air has (theirs lie
// between about 5 and 150). Such a ring is never the reading; the air
// resonance is, and the wall ring is shown beside it.
//
//   double q = 0;
//   if (rg_app_reso_q(app, &q)) ... the reading's mean Q over its kept taps
#pragma once

#include "analysis/records.h"

struct rg_app;

// The largest Q an air resonance is taken to have; a ring above it is the
// tube's wall (or another solid part), not its air.
constexpr double RG_RESO_AIR_Q_MAX = 400.0;

// Q of a tone of hz ringing decay_ms (its amplitude falls by e in that time).
double rg_reso_q(double hz, double decay_ms);

// The mean Q of the reading's kept taps (those collected and not left out);
// returns how many there are, and *q 0 when none.
int rg_app_reso_q(const rg_app* app, double* q);

// Given *main, the tap's strongest tone by the resonator's analysis of
// samples[0 .. count-1] with params: when it rings with a Q no air has, the
// air resonance is measured apart from it and takes its place (when one is
// found). *wall gets the strongest ring with such a Q that is not the main
// tone, valid 0 when there is none.
void rg_reso_air(const float samples[], int count, const rg_analysis_params* params, double rate, rg_analysis* main,
                 rg_analysis* wall);
