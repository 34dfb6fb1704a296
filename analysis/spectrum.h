// Log-frequency spectrum: a struck sound's spectrum on a note axis.
//
// The sound from the onset on is Hann-windowed over the largest power of two
// of samples it holds (at most 65536) and transformed by a radix-2 FFT
// (fft.h). The magnitudes are resampled onto RG_SPECTRUM_POINTS points 1/100
// octave apart from 30 Hz: a point takes the largest bin within ±1/200
// octave of its frequency, or, where no bin falls that close, the linear
// interpolation between the two bins around it. Values are in dB below the
// strongest point (0 dB); a point beyond the transform's range reads -200 dB.
//
//   float db[RG_SPECTRUM_POINTS];
//   double window_s;
//   if (rg_log_spectrum(capture, len, onset, rate, db, &window_s)) { … }
#pragma once

constexpr int RG_SPECTRUM_POINTS = 940;
constexpr double RG_SPECTRUM_LOW_HZ = 30.0;  // frequency of point 0
constexpr int RG_SPECTRUM_PER_OCTAVE = 100;  // point k lies at 30 · 2^(k / 100) Hz
constexpr int RG_SPECTRUM_MIN_SAMPLES = 1024;

// Fills out[] and *window_s (the window's length N / rate in seconds) and
// returns 1; returns 0 (out[] untouched) when fewer than 1024 samples follow
// the onset, a sample in the window is not a finite number, the rate is not
// usable or memory is short.
int rg_log_spectrum(const float samples[], int count, int onset, double rate, float out[RG_SPECTRUM_POINTS],
                    double* window_s);
