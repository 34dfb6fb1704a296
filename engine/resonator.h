// Resonator tune: the air resonance of a tube, read from taps on its closed
// end as a reading of one to five taps (engine/readings.h) measured by
// strength alone. Beside the frequency, a resonator is judged by how sharp
// its resonance is: its quality factor Q = π × f × τ, τ being the time in
// which the ringing falls by the factor e (the analysis's decay time). A
// tube at 523.2 Hz ringing 30 ms has Q ≈ 49.3.
//
//   double q = 0;
//   if (rg_app_reso_q(app, &q)) ... the reading's mean Q over its kept taps
#pragma once

struct rg_app;

// Q of a tone of hz ringing decay_ms (its amplitude falls by e in that time).
double rg_reso_q(double hz, double decay_ms);

// The mean Q of the reading's kept taps (those collected and not left out);
// returns how many there are, and *q 0 when none.
int rg_app_reso_q(const rg_app* app, double* q);
