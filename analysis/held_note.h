// A held note measured over a window of sound: which partial is its note,
// and the mean frequency of that partial over the window, however it moves.
//
// The note is chosen by the harmonic evidence of the window's strongest
// spectral peaks: the lowest peak of which the strongest is a harmonic (an
// organ pipe's weak fundamental under a louder octave), else the strongest
// itself (a singing bowl or a bell, whose partials are no harmonic series).
// That partial is then followed through the window: demodulated, kept apart
// from its neighbours by two running sums (one period of the fundamental
// long when it has harmonics, so that each harmonic falls on a null), and its
// phase unwrapped. The frequency is the phase it gained over the time it took:
// exact for a steady tone, the window's own mean pitch for a vibrato or a
// glide. The fit is how closely the partial's amplitude follows a steady or
// decaying envelope; noise, whose amplitude wanders at random, fits poorly.
#pragma once

#include "analysis/records.h"

struct rg_tap_start;

// Fills res for the samples from tap.start to count: valid with freq_hz,
// coarse_hz, fit_quality, decay_ms, window_ms and cycles_used when the
// partial fits as a tone (fit at least RG_CLEAR_FIT), else valid 0 with an
// error (the frequency it followed still in freq_hz when it had one).
void rg_measure_held(const float samples[], int count, const rg_analysis_params& p, const rg_tap_start& tap,
                     double rate, rg_analysis& res);
