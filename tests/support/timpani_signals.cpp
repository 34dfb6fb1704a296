/*
 * Mixes synthetic timpani strikes into a sample buffer. timpani_take first fills the take with
 * white noise, then add_timpani sums the strike onto it, advancing one phase by the frequency
 * timpani_glide_hz gives and leaving the thump to add_partials.
 */
#include "tests/support/timpani_signals.h"

#include <cmath>
#include <numbers>

#include "tests/support/signals.h"

namespace rg_test {

double timpani_glide_hz(const timpani_shape& s, double t) {
  // A time constant of zero or less means no glide, which also avoids dividing by zero.
  const double g = s.glide_tau_s > 0 ? s.glide_cents * std::exp(-t / s.glide_tau_s) : 0.0;
  return s.f0_hz * std::exp2((g + s.drift_cents_per_s * t) / 1200.0);
}

void add_timpani(std::vector<float>& out, int at, const timpani_shape& s, double rate) {
  if (at < 0) return;
  // The partners glide with the principal: their phases are multiples of
  // its integrated phase.
  double phase = 0.0;
  const double two_pi = 2.0 * std::numbers::pi;
  for (std::size_t i = std::size_t(at), n = 0; i < out.size(); ++i, ++n) {
    const double t = double(n) / rate;
    double v = std::exp(-t / s.tau_s) * std::sin(phase);
    for (int k = 0; k < 3; ++k)
      v += s.partner_amp[k] * std::exp(-t / s.partner_tau_s[k]) * std::sin(s.partner_ratio[k] * phase + 0.7 * k + 0.3);
    out[i] = float(double(out[i]) + s.amp * v);
    // The frequency is taken halfway to the next sample, so the step matches the glide's mean over
    // that interval.
    phase += two_pi * timpani_glide_hz(s, t + 0.5 / rate) / rate;
  }
  if (s.thump_ratio > 0 && s.thump_amp > 0)
    add_partials(out, {{s.thump_ratio * s.f0_hz, s.amp * s.thump_amp, s.thump_tau_s, 0.0}}, rate, at);
}

std::vector<float> timpani_take(const timpani_shape& s, double rate, double pre_s, double length_s, double noise_db,
                                std::uint32_t seed) {
  const int n = int(std::lround(length_s * rate));
  std::vector<float> out = white_noise(n, std::pow(10.0, noise_db / 20.0), seed);
  add_timpani(out, int(std::lround(pre_s * rate)), s, rate);
  return out;
}

}  // namespace rg_test
