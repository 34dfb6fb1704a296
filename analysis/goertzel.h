// Goertzel power: the power of one frequency in a block of samples.
//
// The second-order Goertzel recurrence, run in double, gives |X(f)|^2 with
// X(f) = sum x(i) e^(-2 pi j f i / rate) for any f, not only FFT bins. The
// tone analyses use it for the quick noise test of a candidate (pre-roll
// against sound, both Hann-windowed) and for the lug-band scans of drum taps.
#pragma once

// |X(f)|^2 of x[0 .. n-1], no window.
double rg_goertzel_power(const double x[], int n, double freq, double rate);

// |X(f)|^2 of x[0 .. n-1] windowed by w(i) = 0.5 - 0.5 cos(2 pi (i + 0.5) / n).
double rg_goertzel_hann_power(const float x[], int n, double freq, double rate);
