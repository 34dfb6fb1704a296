// Single-tone tap analysis: one captured tap becomes one measured tone.
//
// A coarse stage windows the first 250 ms after the start with a half-cosine
// fade, zero-pads it to at least four times its length and takes a radix-2
// FFT; the strongest peaks at least 60 cents apart (or one near a locked
// target) are refined by a parabola through the log powers. A fine stage
// (tone_fit.h) measures each candidate; candidates are ranked by strength,
// fit and, for taps, by how many cycles and how long they ring. Optional
// rules prefer the fundamental of a held note or of a drum's harmonic series,
// and a lug-band search can measure a drum lug's tone inside a given band
// with Goertzel scans of the sound decimated by 4.
//
//   rg_analysis_params p;
//   rg_analysis_defaults(&p);
//   p.onset = detector.preroll;
//   rg_analysis r;
//   if (rg_analyze(detector.capture, detector.capture_len, &p, &r, fs * clock_ratio) == 0) {
//     /* r.freq_hz, r.decay_ms, r.fit_quality ... */
//   }
#pragma once

#include "analysis/records.h"

// Index of the last clipped sample (|x| >= 0.999, or the sixth and later of a
// run of nearly equal samples above 0.3), or -1; -1 when count <= 0.
int rg_find_clipping(const float samples[], int count);

// Coarse stage: up to max candidate frequencies in [lo, hi] from the 250 ms
// after start, strongest first; returns their number.
int rg_find_candidates(const float samples[], int count, int start, double freqs[], int max, double rate, double lo,
                       double hi);

// Measures the tap. A null params means the defaults. Returns 0 when the
// result is valid, else its error code.
int rg_analyze(const float samples[], int count, const rg_analysis_params* params, rg_analysis* result, double rate);
