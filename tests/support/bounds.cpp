/*
 * Works out the least scatter a measurement of a decaying sine in noise can have, and the scatter
 * a set of results does have. For the limit, each sample adds to a 4 x 4 matrix, which is then
 * inverted in place, and two diagonal entries of the inverse become relative errors. Nothing is
 * kept between calls.
 */
#include "tests/support/bounds.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace rg_test {

ring_bound decaying_tone_bound(double freq_hz, double amp, double tau_s, double phase, double noise_rms, double rate,
                               double seconds_s) {
  // Fisher information of (amp, beta = 1 / tau, freq, phase), then its
  // inverse by Gauss-Jordan elimination.
  constexpr int N = 4;
  std::array<std::array<double, 2 * N>, N> m{};
  const double beta = 1.0 / tau_s;
  const int n = int(seconds_s * rate);
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    const double e = amp * std::exp(-beta * t);
    const double th = 2.0 * std::numbers::pi * freq_hz * t + phase;
    const double s = std::sin(th), c = std::cos(th);
    // Derivatives of the sample by each unknown; their order fixes the indices 1 and 2 read from
    // the inverse below.
    const double d[N] = {e / amp * s, -t * e * s, 2.0 * std::numbers::pi * t * e * c, e * c};
    for (int a = 0; a < N; ++a) {
      for (int b = 0; b < N; ++b) m[a][b] += d[a] * d[b] / (noise_rms * noise_rms);
    }
  }
  for (int a = 0; a < N; ++a) m[a][N + a] = 1.0;
  for (int c = 0; c < N; ++c) {
    int p = c;
    for (int r = c + 1; r < N; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    }
    std::swap(m[c], m[p]);
    const double piv = m[c][c];
    for (double& v : m[c]) v /= piv;
    for (int r = 0; r < N; ++r) {
      if (r == c) continue;
      const double g = m[r][c];
      for (int k = 0; k < 2 * N; ++k) m[r][k] -= g * m[c][k];
    }
  }
  ring_bound b;
  // A small step df is 1200 / ln 2 * df / f cents: 1 Hz at 440 Hz is about 3.93.
  b.cents = 1200.0 / std::numbers::ln2 * std::sqrt(m[2][N + 2]) / freq_hz;
  // To first order, tau = 1 / beta has the same relative error as beta.
  b.decay_rel = std::sqrt(m[1][N + 1]) / beta;
  return b;
}

double scatter(const std::vector<double>& v) {
  if (v.size() < 2) return 0.0;
  double m = 0.0, q = 0.0;
  for (double x : v) m += x;
  m /= double(v.size());
  for (double x : v) q += (x - m) * (x - m);
  return std::sqrt(q / double(v.size() - 1));
}

}  // namespace rg_test
