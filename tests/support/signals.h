// Synthetic signals for tests and benchmarks: decaying sinusoids, sums of
// them, a struck tap with pre-roll, and white noise from a fixed seed (its own
// generator, so a seed gives the same samples with every standard library).
// All signals are computed in double and stored as float.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rg_test {

// One ringing component: amp * exp(-t / tau_s) * sin(2 pi f t + phase).
// tau_s <= 0 means a steady tone.
struct partial {
  double freq_hz;
  double amp;
  double tau_s;
  double phase = 0.0;
};

// A tap as the detector captures it: preroll_s of noise, then the partials
// starting at the onset, for sound_s seconds. The noise is white and Gaussian
// with an RMS of noise_db relative to full scale (1.0), and runs through the
// whole capture unless noise_in_preroll_only is set.
struct tap_shape {
  double rate = 48000.0;
  double preroll_s = 0.1;
  double sound_s = 4.0;
  double noise_db = -80.0;
  bool noise_in_preroll_only = false;
  std::uint32_t seed = 1;
};

// Number of pre-roll samples a tap_shape gives: the onset's index.
int onset_index(const tap_shape& shape);

std::vector<float> make_tap(const std::vector<partial>& partials, const tap_shape& shape);

// Adds the partials to out[offset ...] at the given rate.
void add_partials(std::vector<float>& out, const std::vector<partial>& partials, double rate, int offset = 0);

// A held (non-decaying) tone of the given length whose frequency and
// amplitude follow hz_at(t) and amp_at(t), t in seconds; the phase runs on
// smoothly through every change, as a bowed or sung note glides.
std::vector<float> held_tone(double rate, double seconds, const std::function<double(double)>& hz_at,
                             const std::function<double(double)>& amp_at);

// Gaussian white noise with the given RMS, from a fixed seed.
std::vector<float> white_noise(int n, double rms, std::uint32_t seed);

// Uniform values in [-1, 1) from a fixed seed.
std::vector<float> uniform_noise(int n, std::uint32_t seed);

// A struck tap as the tests use it: 100 ms of pre-roll, then the partials for
// 4 s, with white noise at noise_db (relative to full scale) through the whole
// capture.
std::vector<float> struck(const std::vector<partial>& partials, double rate = 48000.0, double noise_db = -66.0,
                          std::uint32_t seed = 1);

// A struck tap as the engine tests feed it: 0.2 s of near silence (noise
// 90 dB down), the partials for `seconds`, then a second of silence, in
// which the detector ends the tap.
std::vector<float> struck_then_silence(const std::vector<partial>& partials, double seconds, std::uint32_t seed,
                                       double rate = 48000.0);

// `count` strikes of the partials, the k-th at taps_onset(k, period_s) s,
// each ringing until the next, in white noise of noise_rms from a fixed
// seed that runs on for a second after the last strike.
double taps_onset(int k, double period_s);
std::vector<float> taps_every(const std::vector<partial>& partials, int count, double period_s, double rate = 48000.0,
                              double noise_rms = 1e-4, std::uint32_t seed = 1);

}  // namespace rg_test
