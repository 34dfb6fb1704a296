/*
 * Turns a stretch of samples into decibel levels on an even note axis. The inner function windows
 * and transforms the samples, resamples the bins onto the points and scales them to the strongest;
 * the public wrapper turns an allocation failure into a return of 0. The output is written after
 * the last step that can fail, which is what leaves it untouched on failure.
 */
#include "analysis/spectrum.h"

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/fft.h"

namespace {

constexpr int kMaxWindow = 65536;
constexpr double kHalfUp = 1.0034717485095028;    // 2^(1/200)
constexpr double kHalfDown = 0.9965402628278678;  // 2^(-1/200)

int spectrum(const float samples[], int count, int onset, double rate, float out[], double* window_s) {
  const int start = onset > 0 ? onset : 0;
  if (!samples || !out || !(rate > 0.0) || !std::isfinite(rate) || count - start < RG_SPECTRUM_MIN_SAMPLES) return 0;
  const int len = count - start < kMaxWindow ? count - start : kMaxWindow;
  int n = 1;
  while (n * 2 <= len) n *= 2;

  std::vector<float> x(static_cast<size_t>(n)), re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1));
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(samples[start + i])) return 0;  // nothing to trust
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
    x[size_t(i)] = float(w * samples[start + i]);
  }
  if (!rg_fft_real(x.data(), n, re.data(), im.data())) return 0;
  std::vector<double> mag(static_cast<size_t>(n / 2 + 1));
  for (int k = 0; k <= n / 2; ++k) mag[size_t(k)] = std::hypot(double(re[size_t(k)]), double(im[size_t(k)]));

  const double bin = rate / n;
  double points[RG_SPECTRUM_POINTS];
  // Starting above zero keeps the later division defined for silence, where each point reads -200
  // dB.
  double top = 1e-30;
  for (int o = 0; o < RG_SPECTRUM_POINTS; ++o) {
    const double f = RG_SPECTRUM_LOW_HZ * std::exp2(double(o) / RG_SPECTRUM_PER_OCTAVE);
    const double upper = f * kHalfUp / bin;
    const double lower = std::ceil(f * kHalfDown / bin);
    double v = 0.0;
    // Keeping upper below n / 2 also keeps bin i0 + 1 inside the array when interpolating.
    if (upper < n / 2) {
      // At 48 kHz with n = 1024 a bin is 46.9 Hz wide, so the 30 Hz point spans bins 0.638 to
      // 0.642 and holds none; it is read at 0.64 between bins 0 and 1.
      if (std::floor(upper) < lower) {
        const double at = f / bin;
        const int i0 = int(std::floor(at));
        v = mag[size_t(i0)] + (at - i0) * (mag[size_t(i0) + 1] - mag[size_t(i0)]);
      } else {
        for (int k = int(lower); k <= int(std::floor(upper)); ++k) v = std::fmax(v, mag[size_t(k)]);
      }
    }
    points[o] = v;
    if (v > top) top = v;
  }
  for (int o = 0; o < RG_SPECTRUM_POINTS; ++o)
    out[o] = points[o] > 0.0 ? float(20.0 * std::log10(points[o] / top)) : -200.0f;
  if (window_s) *window_s = n / rate;
  return 1;
}

}  // namespace

int rg_log_spectrum(const float samples[], int count, int onset, double rate, float out[RG_SPECTRUM_POINTS],
                    double* window_s) {
  try {
    return spectrum(samples, count, onset, rate, out, window_s);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
