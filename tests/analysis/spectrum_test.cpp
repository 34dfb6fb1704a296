/*
 * Checks rg_log_spectrum, which turns the sound after an onset into levels on a grid of 100 points
 * per octave, in dB below the strongest point. Most tests build a tap from known partials through
 * the fixture's make(), which leaves its results in db and window_s for the test to read. One test
 * recomputes the points from a plain DFT instead, and the last feeds unusable and silent input
 * directly.
 */
#include "analysis/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {

// Nearest grid point to a frequency: 440 Hz lies log2(440 / 30) = 3.874 octaves above a 30 Hz
// start, so it gives 387.
int point_of(double hz) { return int(std::floor(100.0 * std::log2(hz / RG_SPECTRUM_LOW_HZ) + 0.5)); }

struct Spectrum : ::testing::Test {
  float db[RG_SPECTRUM_POINTS];
  double window_s = 0;
  int make(const std::vector<rg_test::partial>& p, double sound_s, double rate = 48000) {
    rg_test::tap_shape shape;
    shape.rate = rate;
    shape.sound_s = sound_s;
    shape.noise_db = -100;
    std::vector<float> x = rg_test::make_tap(p, shape);
    return rg_log_spectrum(x.data(), int(x.size()), rg_test::onset_index(shape), rate, db, &window_s);
  }
};

TEST_F(Spectrum, PeaksSitAtTheirNotesInDbBelowTheStrongest) {
  ASSERT_EQ(make({{440, 0.5, 0.8}, {1320, 0.05, 0.8}}, 1.5), 1);
  // 1.5 s at 48 kHz is 72000 samples, and 65536 is the largest power of two within them.
  EXPECT_NEAR(window_s, 65536 / 48000.0, 1e-12);
  int top = 0;
  for (int k = 1; k < RG_SPECTRUM_POINTS; ++k)
    if (db[k] > db[top]) top = k;
  // Exactly 0, because the strongest point is divided by itself.
  EXPECT_EQ(db[top], 0.0f);
  EXPECT_LE(std::abs(top - point_of(440)), 1);
  // The weaker partial stands 20 dB lower, within a quarter tone.
  float near = -200;
  for (int k = point_of(1320) - 2; k <= point_of(1320) + 2; ++k) near = std::max(near, db[k]);
  EXPECT_NEAR(near, -20.0, 1.0);
  // Between them the spectrum falls far below.
  EXPECT_LT(db[point_of(800)], -60.0f);
  for (float v : db) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(v, 0.0f);
  }
}

// The resampling against a plain DFT of the windowed sound: a point takes the
// largest bin within 1/200 octave, or interpolates where no bin lies so close.
TEST_F(Spectrum, PointsFollowTheBinsOfAPlainTransform) {
  const double rate = 4000;
  rg_test::tap_shape shape;
  shape.rate = rate;
  shape.sound_s = 0.3;  // 1200 samples: a window of 1024
  shape.noise_db = -40;
  std::vector<float> x = rg_test::make_tap({{97.3, 0.4, 0.1}, {1234.5, 0.2, 0.05}}, shape);
  const int onset = rg_test::onset_index(shape), n = 1024;
  ASSERT_EQ(rg_log_spectrum(x.data(), int(x.size()), onset, rate, db, &window_s), 1);
  std::vector<double> mag(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      // The Hann window divides by n, not n - 1, and starts at the onset. Its gain needs no
      // correction, since only ratios to the strongest point are compared.
      const double v = (0.5 - 0.5 * std::cos(2 * M_PI * i / n)) * x[size_t(onset + i)];
      re += v * std::cos(2 * M_PI * k * i / n);
      im -= v * std::sin(2 * M_PI * k * i / n);
    }
    mag[size_t(k)] = std::hypot(re, im);
  }
  const double bin = rate / n;
  std::vector<double> want(RG_SPECTRUM_POINTS, 0.0);
  double top = 0;
  int interpolated = 0, ranged = 0, beyond = 0;
  for (int o = 0; o < RG_SPECTRUM_POINTS; ++o) {
    const double f = 30 * std::exp2(o / 100.0), hi = f * std::exp2(1 / 200.0) / bin,
                 lo = std::ceil(f * std::exp2(-1 / 200.0) / bin);
    if (hi >= n / 2) {
      ++beyond;
      continue;
    }
    // No whole bin lies in the range. At point 0, f / bin is 30 / 3.906 = 7.68, hi is 7.71 and lo
    // rounds up to 8, so the value is taken 0.68 of the way from bin 7 to bin 8.
    if (std::floor(hi) < lo) {
      const int i0 = int(f / bin);
      want[size_t(o)] = mag[size_t(i0)] + (f / bin - i0) * (mag[size_t(i0) + 1] - mag[size_t(i0)]);
      ++interpolated;
    } else {
      for (int k = int(lo); k <= int(hi); ++k) want[size_t(o)] = std::max(want[size_t(o)], mag[size_t(k)]);
      ++ranged;
    }
    // The reference is the largest point, not the largest bin, which may fall between points.
    top = std::max(top, want[size_t(o)]);
  }
  // These counts make sure the signal and rate really exercise all three cases; otherwise the
  // comparison below could pass without testing one.
  ASSERT_GT(interpolated, 100);
  ASSERT_GT(ranged, 50);
  ASSERT_GT(beyond, 100);
  for (int o = 0; o < RG_SPECTRUM_POINTS; ++o) {
    if (want[size_t(o)] == 0) {
      EXPECT_EQ(db[o], -200.0f) << o;
    } else {
      EXPECT_NEAR(db[o], 20 * std::log10(want[size_t(o)] / top), 0.01) << o;
    }
  }
}

TEST_F(Spectrum, WindowIsTheLargestPowerOfTwo) {
  const struct {
    double sound_s, rate;
    // The third case holds 144000 samples, enough for 131072, yet expects 65536: the window length
    // is capped there.
    int n;
  } cases[] = {{0.1, 48000, 4096}, {1.0, 48000, 32768}, {3.0, 48000, 65536}, {1.0, 44100, 32768}};
  for (const auto& c : cases) {
    ASSERT_EQ(make({{1000, 0.5, 0.5}}, c.sound_s, c.rate), 1);
    EXPECT_NEAR(window_s, c.n / c.rate, 1e-12);
  }
}

TEST_F(Spectrum, PointsBeyondHalfTheRateAreEmpty) {
  // At 16 kHz the transform ends at 8 kHz: the points above read -200 dB.
  ASSERT_EQ(make({{500, 0.5, 0.5}}, 1.0, 16000), 1);
  EXPECT_EQ(db[RG_SPECTRUM_POINTS - 1], -200.0f);
  EXPECT_EQ(db[point_of(7900)] > -200.0f, true);
}

TEST_F(Spectrum, TooShortOrUnusableSoundGivesNone) {
  std::vector<float> x(1100, 0.1f);
  // A marker value: a refused call must leave db untouched.
  db[0] = 5.0f;
  EXPECT_EQ(rg_log_spectrum(x.data(), 1100, 100, 48000, db, &window_s), 0);  // 1000 after the onset
  EXPECT_EQ(db[0], 5.0f);
  // Starting at 76 leaves 1024 samples, long enough for a window, so the zero rate alone causes
  // the refusal.
  EXPECT_EQ(rg_log_spectrum(x.data(), 1100, 76, 0.0, db, &window_s), 0);
  for (float bad : {NAN, INFINITY}) {
    x[500] = bad;
    EXPECT_EQ(rg_log_spectrum(x.data(), 1100, 0, 48000, db, &window_s), 0);
  }
  EXPECT_EQ(db[0], 5.0f);
  // Silence: every point is 0, so every point reads -200 dB.
  std::vector<float> quiet(4096, 0.0f);
  // Silence counts as a success, unlike the refusals above, and must not take the logarithm of 0 /
  // 0.
  ASSERT_EQ(rg_log_spectrum(quiet.data(), 4096, 0, 48000, db, &window_s), 1);
  EXPECT_EQ(db[100], -200.0f);
}

}  // namespace
