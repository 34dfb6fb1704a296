// Tone fit: measures one decaying tone near a candidate frequency, and a close
// second tone when the pair beats.
//
// rg_fit_tone mixes the tap down by f0 with an integer-phase complex
// oscillator (no drift over long captures), low-passes it with a Blackman-
// windowed sinc of 8D + 1 taps and decimates by D, so that the band of
// +-B Hz around f0 is kept at 4 to 8 points per unit of B. To that baseband
// envelope z(n) it fits one decaying complex exponential
//   m(n) = C e^((-alpha + j omega)(n - tbar))
// by Gauss-Newton from log-envelope and unwrapped-phase regressions, over the
// window from the start of a decaying tap (or from the envelope peak of a
// sound that swells) to where the envelope sinks under the noise floor
// (measured in the pre-roll) plus a margin for good, not at a beat's null.
// The points whose filter reaches back before the start are made from the
// data after it alone, rising smoothly from the start, and fitted as the
// filter sees the tone and its mirror image there; where they do not fit as
// the noise lets them (another mode near the tone leaks in), a longer rise,
// then a window clear of the start, is used. A ring too brief for 8 points
// is measured again in the widest band the tone allows, or not at all.
// That gives the frequency,
// ringing time, fit quality and a strength score. A bar tap may be measured
// a second time from a few ms later, past the mallet's contact sound; and a
// poor single fit is tried as a two-tone model (Prony and split starts,
// Levenberg-Marquardt, in a denser band where a low tone's window holds too
// few points), accepted only when it explains the beating clearly, holds on
// the first 60 % of the window too and its tones lie 15 cents apart (with
// split_partials, as struck metal asks: or its region holds half a beat of
// the pair); a pair it cannot accept leaves close tones uncertain.
#pragma once

#include "analysis/records.h"

// Fine stage for one candidate f0, fitting from sample `start`. Fills result
// (valid 1, or valid 0 and error 1-4) and *score (0 unless valid). A null
// params means the defaults.
void rg_fit_tone(const float samples[], int count, const rg_analysis_params* params, int start, rg_analysis* result,
                 double* score, double rate, double f0);

// Fits the two-tone model over decimated indices first .. end-1 of the
// baseband I + jQ. out holds (c1, s1, alpha1, omega1, c2, s2, alpha2, omega2)
// at reference time tbar. Starts from linear prediction and from a split of
// the single fit (alpha, omega_main -+ band/4); the start with the lower final
// residual wins. Returns 1 with out and *residual, or 0 when neither start
// could be used.
int rg_fit_two_tones(const float I[], const float Q[], int first, int end, double out[8], double* residual, double tbar,
                     double alpha, double omega, double omega_main, double band);

// Sum over n = first .. end-1 of |z(n) - m(n)|^2 for the two-tone model (a
// single tone is the model with c2 = s2 = 0).
double rg_two_tone_residual(const float I[], const float Q[], int first, int end, const double params[8], double tbar);
