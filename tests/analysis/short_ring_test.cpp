// Rings of a few tens of milliseconds (resonator tubes, high xylophone bars,
// small crotales) measured against the physical limit: the Cramer-Rao bound
// of a decaying sinusoid in white noise. Each tap goes through the detector
// and the Single tone analysis as the program hands it over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/detector.h"
#include "tests/support/bounds.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

using rg_test::partial;

namespace {

constexpr double kRate = 48000.0;
constexpr double kAmp = 0.5;
constexpr int kTaps = 40;
// The standard deviation of N taps scatters itself by about 1 / sqrt(2 N)
// of its value: a target is checked with two of those as allowance.
const double kSampling = 1.0 + 2.0 / std::sqrt(2.0 * kTaps);

// What a set of taps of one ring gave: errors in cents and in the ringing
// time (as a share of it), the taps refused as too short, the mean bound.
struct ring_set {
  std::vector<double> cents, decay;
  int refused = 0, other_errors = 0;
  double bound_c = 0, bound_d = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One tap: half a second of noise, the ring added onto it, through the
// detector (its threshold 20 dB over the noise, -45 dB at the least) and
// the analysis. False when no tap completed.
bool tap(const std::vector<partial>& parts, double noise_db, std::uint32_t seed, rg_analysis& r) {
  double longest = 0.0;
  for (const partial& q : parts) longest = std::max(longest, q.tau_s);
  const int pre = int(0.5 * kRate), total = pre + int(std::max(1.5, 6.0 * longest + 1.0) * kRate);
  std::vector<float> x = rg_test::white_noise(total, std::pow(10.0, noise_db / 20.0), seed);
  rg_test::add_partials(x, parts, kRate, pre);
  rg_detector d{};
  if (!rg_detector_init(&d, kRate, 100.0f, 4000.0f)) return false;
  rg_detector_set_threshold_db(&d, float(std::max(-45.0, noise_db + 20.0)));
  bool got = false;
  for (int at = 0; at < total && !got;) {
    int done = 0;
    const int used = rg_detector_process(&d, x.data() + at, std::min(480, total - at), &done);
    at += used;
    if (done) {
      const rg_analysis_params p = rg_test::bar_params(d.preroll);
      rg_analyze(d.capture, d.capture_len, &p, &r, kRate);
      got = true;
    }
    if (used <= 0 && !done) break;
  }
  rg_detector_free(&d);
  return got;
}

// kTaps taps of a ring (its first partial the one measured), each at its own
// phase and in its own noise.
ring_set measure(const partial& tone, const std::vector<partial>& others, double noise_db) {
  ring_set s;
  double vc = 0.0, vd = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    const double turn = i * 0.6180339887 - std::floor(i * 0.6180339887);
    partial t = tone;
    t.phase = 2.0 * 3.14159265358979 * turn;
    std::vector<partial> parts = {t};
    parts.insert(parts.end(), others.begin(), others.end());
    const rg_test::ring_bound b = rg_test::decaying_tone_bound(
        t.freq_hz, t.amp, t.tau_s, t.phase, std::pow(10.0, noise_db / 20.0), kRate, std::min(2.0, 12.0 * t.tau_s));
    vc += b.cents * b.cents;
    vd += b.decay_rel * b.decay_rel;
    rg_analysis r;
    if (!tap(parts, noise_db, 1000u + std::uint32_t(i), r)) {
      ++s.other_errors;
      continue;
    }
    if (!r.valid) {
      ++(r.error == RG_ERR_BRIEF ? s.refused : s.other_errors);
      continue;
    }
    s.cents.push_back(rg_cents(r.freq_hz, t.freq_hz));
    s.decay.push_back(r.decay_ms / (1000.0 * t.tau_s) - 1.0);
  }
  s.bound_c = std::sqrt(vc / kTaps);
  s.bound_d = std::sqrt(vd / kTaps);
  return s;
}

// Checks a set against a target: the scatter of frequency within `target`
// times the bound, of the ringing time within three times its bound, and no
// bias beyond one tap's bound. Taps may be refused as too short only where
// `may_refuse`.
void expect_near_bound(const ring_set& s, double target, bool may_refuse, const std::string& what) {
  std::printf("  [bound] %s: %.2f x the bound (%.4f c), ringing time %.2f x\n", what.c_str(),
              rg_test::scatter(s.cents) / s.bound_c, s.bound_c, rg_test::scatter(s.decay) / s.bound_d);
  EXPECT_EQ(s.other_errors, 0) << what;
  if (!may_refuse) {
    EXPECT_EQ(s.refused, 0) << what;
  }
  ASSERT_GE(s.cents.size(), std::size_t(kTaps / 2)) << what;
  EXPECT_LE(rg_test::scatter(s.cents), target * kSampling * s.bound_c) << what << ": bound " << s.bound_c << " c";
  EXPECT_LE(std::fabs(median(s.cents)), s.bound_c) << what;
  EXPECT_LE(rg_test::scatter(s.decay), 3.0 * kSampling * s.bound_d) << what << ": bound " << s.bound_d;
  EXPECT_LE(std::fabs(median(s.decay)), s.bound_d) << what;
}

class ShortRingBound : public ::testing::TestWithParam<std::tuple<double, double>> {};

// From 20 ms on, the scatter lies within twice the bound at 200 Hz and above
// and within three times below; at 10 and 15 ms within three times, or the
// tap is refused as too short.
TEST_P(ShortRingBound, ScatterNearTheBoundWithoutBias) {
  const double noise_db = std::get<0>(GetParam()), tau = std::get<1>(GetParam());
  for (double f : {110.0, 131.0, 220.0, 262.0, 440.0, 587.0, 880.0, 1760.0}) {
    const ring_set s = measure({f, kAmp, tau}, {}, noise_db);
    const double target = f >= 200.0 && tau >= 0.02 ? 2.0 : 3.0;
    expect_near_bound(
        s, target, tau < 0.02,
        std::to_string(f) + " Hz, " + std::to_string(tau * 1000.0) + " ms, " + std::to_string(noise_db) + " dB");
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, ShortRingBound,
                         ::testing::Combine(::testing::Values(-66.0, -46.0),
                                            ::testing::Values(0.010, 0.015, 0.020, 0.030, 0.050)));

// Bars with their other modes ringing: a marimba's (four and ten times the
// fundamental) and a short xylophone bar's strong twelfth. The other modes
// leak into the first points after the strike; the fit keeps them out
// there and stays within twice the bound.
TEST(ShortRingBoundBars, OtherModesStayOutOfTheStart) {
  struct bar {
    double f, tau;
    std::vector<partial> others;
  };
  const bar bars[] = {
      {131.0, 0.8, {{524.0, 0.3, 0.2, 1.0}, {1296.9, 0.1, 0.08, 2.0}}},
      {523.0, 0.5, {{2092.0, 0.3, 0.125, 1.0}, {5177.7, 0.1, 0.05, 2.0}}},
      {440.0, 0.03, {{1320.0, 0.4, 0.015, 1.0}}},
      {1760.0, 0.03, {{5280.0, 0.4, 0.015, 1.0}}},
  };
  for (const bar& b : bars) {
    const ring_set s = measure({b.f, kAmp, b.tau}, b.others, -66.0);
    expect_near_bound(s, 2.0, false, std::to_string(b.f) + " Hz, " + std::to_string(b.tau * 1000.0) + " ms");
  }
}

}  // namespace
