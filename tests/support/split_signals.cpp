#include "tests/support/split_signals.h"

#include <cmath>
#include <numbers>

#include "tests/support/signals.h"

namespace rg_test {

namespace {

// One component from the onset: a raised-cosine rise over the contact, then
// amp e^(-t / tau) sin(2 pi f t + phase).
void add_component(std::vector<float>& out, int onset, double f, double amp, double tau, double phase,
                   const strike_shape& s) {
  const double w = 2.0 * std::numbers::pi * f / s.rate;
  const double decay = std::exp(-1.0 / (tau * s.rate));
  const int rise = int(std::lround(s.contact_ms * 0.001 * s.rate));
  double env = amp;
  for (std::size_t i = std::size_t(onset), n = 0; i < out.size(); ++i, ++n) {
    double g = env;
    if (int(n) < rise) g *= 0.5 * (1.0 - std::cos(std::numbers::pi * double(n) / rise));
    out[i] = float(double(out[i]) + g * std::sin(w * double(n) + phase));
    env *= decay;
  }
}

}  // namespace

std::vector<float> split_strike(const std::vector<split_partial>& partials, const strike_shape& shape) {
  const int onset = int(std::lround(shape.preroll_s * shape.rate));
  const int n = onset + int(std::lround(shape.sound_s * shape.rate));
  std::vector<float> out = white_noise(n, std::pow(10.0, shape.noise_db / 20.0), shape.seed);
  // The phases come from a generator of their own, so that a seed changes
  // the phases and the noise together but neither depends on the other's use.
  const std::vector<float> ph = uniform_noise(int(2 * partials.size()), shape.seed * 7919u + 17u);
  for (std::size_t k = 0; k < partials.size(); ++k) {
    const split_partial& p = partials[k];
    const double phase1 = shape.random_phase ? std::numbers::pi * ph[2 * k] : 0.0;
    const double phase2 = shape.random_phase ? std::numbers::pi * ph[2 * k + 1] : 0.0;
    add_component(out, onset, p.freq_hz, p.amp, p.tau_s, phase1, shape);
    if (p.split_hz != 0.0) {
      const double tau2 = p.second_tau_s > 0.0 ? p.second_tau_s : 0.8 * p.tau_s;
      add_component(out, onset, p.freq_hz + p.split_hz, p.amp * std::pow(10.0, p.second_db / 20.0), tau2, phase2,
                    shape);
    }
  }
  return out;
}

}  // namespace rg_test
