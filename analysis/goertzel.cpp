/*
 * Both entry points share one template, which runs the block through a two-state recurrence and
 * forms the squared magnitude from the final states, so no phase is kept.
 */
#include "analysis/goertzel.h"

#include <cmath>
#include <numbers>

namespace {

template <class Sample>
double goertzel(const Sample x[], int n, double freq, double rate, bool hann) {
  if (!x || n <= 0 || !(rate > 0.0)) return 0.0;
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  // The window's own cosine by rotation: exact enough over a few thousand
  // samples and far cheaper than a cosine per sample.
  const double wstep = 2.0 * std::numbers::pi / n;
  const double rc = std::cos(wstep), rs = std::sin(wstep);
  // Starting half a step in keeps the window symmetric; with n = 1 the angle is pi and the lone
  // sample keeps weight 1.
  double wc = std::cos(0.5 * wstep), ws = std::sin(0.5 * wstep);
  for (int i = 0; i < n; ++i) {
    double v = double(x[i]);
    if (hann) {
      v *= 0.5 - 0.5 * wc;
      const double c2 = wc * rc - ws * rs;
      ws = wc * rs + ws * rc;
      wc = c2;
    }
    const double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Rounding can push a near-zero power below zero, and non-finite samples spoil it; both return
  // 0.
  const double p = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return std::isfinite(p) && p > 0.0 ? p : 0.0;
}

}  // namespace

double rg_goertzel_power(const double x[], int n, double freq, double rate) {
  return goertzel(x, n, freq, rate, false);
}

double rg_goertzel_hann_power(const float x[], int n, double freq, double rate) {
  return goertzel(x, n, freq, rate, true);
}
