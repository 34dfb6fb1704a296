// Short low rings through the whole engine, as the main loop hands them
// over in blocks of 480: the gain, the DC high-pass, the detector and the
// view's analysis, against the Cramer-Rao bound of a decaying sinusoid in
// white noise. The analysis alone is held to the bound by the analysis
// tests; here whatever the engine does to a tap before the analysis must
// not cost a short ring its precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/bounds.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kAmp = 0.5;
constexpr double kNoiseDb = -66.0;
constexpr int kTaps = 24;
// The standard deviation of N taps scatters itself by about 1 / sqrt(2 N)
// of its value: a target is checked with two of those as allowance.
const double kSampling = 1.0 + 2.0 / std::sqrt(2.0 * kTaps);

struct ShortRingsThroughTheEngine : ::testing::Test {
  rg_app app;
  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, kRate), 1);
    app.settings.taps_per_reading = 1;
    app.settings.threshold_db = float(kNoiseDb + 20.0);
    rg_app_apply_settings(&app);
  }
  void TearDown() override { rg_app_free(&app); }

  // kTaps taps of one ring, one after another on one engine, each at its own
  // phase (sine phase among them) and in its own noise: half a second of
  // room, then the ring until the tap has ended. The frequency errors of the
  // taps measured, in cents, and the bound's RMS over the phases.
  std::vector<double> taps(double f, double tau, double* bound_c) {
    std::vector<double> cents;
    double v = 0.0;
    const double noise = std::pow(10.0, kNoiseDb / 20.0);
    for (int i = 0; i < kTaps; ++i) {
      const double turn = i * 0.6180339887 - std::floor(i * 0.6180339887);
      const double phase = 2.0 * std::numbers::pi * turn;
      const rg_test::ring_bound b = rg_test::decaying_tone_bound(f, kAmp, tau, phase, noise, kRate, 12.0 * tau);
      v += b.cents * b.cents;
      const int pre = int(0.5 * kRate);
      std::vector<float> x = rg_test::white_noise(pre + int(1.5 * kRate), noise, 2000u + std::uint32_t(i));
      rg_test::add_partials(x, {{f, kAmp, tau, phase}}, kRate, pre);
      const int serial = app.tap_serial;
      for (size_t at = 0; at < x.size(); at += 480)
        rg_app_audio(&app, &x[at], int(std::min<size_t>(480, x.size() - at)));
      if (app.tap_serial != serial && app.last_result.valid) cents.push_back(rg_cents(app.last_result.freq_hz, f));
    }
    *bound_c = std::sqrt(v / kTaps);
    return cents;
  }
};

// Rings of 20 to 50 ms at C3, C4 and D5 scatter within three times the
// bound below 200 Hz and twice above, as they do in the analysis alone: the
// high-pass that takes a converter's offset out before the detector (its
// own response to a low ring reaches into the ring's band) is not what the
// analysis measures.
TEST_F(ShortRingsThroughTheEngine, ScatterNearTheBound) {
  for (double f : {131.0, 262.0, 587.0})
    for (double tau : {0.020, 0.030, 0.050}) {
      double bound = 0.0;
      const std::vector<double> cents = taps(f, tau, &bound);
      const std::string what = std::to_string(int(f)) + " Hz, " + std::to_string(int(tau * 1000.0)) + " ms";
      std::printf("  [bound] %s: %.2f x the bound (%.4f c)\n", what.c_str(), rg_test::scatter(cents) / bound, bound);
      ASSERT_EQ(cents.size(), std::size_t(kTaps)) << what << ": " << app.message;
      const double target = f >= 200.0 ? 2.0 : 3.0;
      EXPECT_LE(rg_test::scatter(cents), target * kSampling * bound) << what;
    }
}

}  // namespace
