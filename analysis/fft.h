// Radix-2 FFT: the discrete Fourier transform of a power-of-two length.
//
// An iterative decimation-in-time transform, in place on separate real and
// imaginary arrays of floats: X(k) = sum x(n) e^(-2 pi j k n / N). The twiddle
// factors are made in double (exact sine and cosine every 64 steps, an exact
// rotation in between), rounded once and laid out stage by stage so that
// every butterfly loop runs over contiguous memory; each thread keeps the
// tables of the last few lengths it used. A real signal is
// transformed as a complex one of half the length, then split into its
// spectrum. The coarse spectral search of the tone analyses and the spectrum
// of the struck-metal view use it.
#pragma once

// 1 when n is a power of two from 1 to 2^26.
int rg_fft_size_ok(int n);

// Transforms re/im in place. Returns 1, or 0 (data untouched) when n is not a
// power of two or the scratch table cannot be had.
int rg_fft(float re[], float im[], int n);

// Spectrum of the real signal x[0 .. n-1] (n a power of two, at least 2):
// bins 0 .. n/2 into re[] and im[] (n/2 + 1 values each). Returns 1, or 0
// when n is not usable or memory is short.
int rg_fft_real(const float x[], int n, float re[], float im[]);
