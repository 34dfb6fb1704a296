#include "analysis/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/signals.h"

namespace {

// A detector built as the engine builds it, freed at the end of the test.
class Detector : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rg_detector_init(&d, 48000.0, 100.0f, 4000.0f), 1); }
  void TearDown() override { rg_detector_free(&d); }

  // Feeds the block as the engine does; returns the block index after which
  // each tap completed.
  std::vector<int> feed(const std::vector<float>& x) {
    std::vector<int> ends;
    int i = 0;
    while (i < int(x.size())) {
      int done = 0;
      const int used = rg_detector_process(&d, x.data() + i, int(x.size()) - i, &done);
      // Only a tap ended by a strike at the first sample consumes nothing.
      EXPECT_TRUE(used > 0 || done);
      if (used <= 0 && !done) break;
      i += used;
      if (done) ends.push_back(i - 1);
    }
    return ends;
  }

  rg_detector d{};
};

std::vector<float> steady_tone(double f, double amp, int n, double rate = 48000.0) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(amp * std::sin(2.0 * std::numbers::pi * f * i / rate));
  return x;
}

}  // namespace

TEST_F(Detector, InitGivesTheEngineLengths) {
  EXPECT_EQ(d.rate, 48000.0);
  EXPECT_EQ(d.preroll, 4800);
  EXPECT_EQ(d.capacity, 196800);
  EXPECT_EQ(d.min_len, 19200);
  EXPECT_FLOAT_EQ(d.threshold, 0.01f);
  EXPECT_EQ(d.armed, 1);
  EXPECT_EQ(d.capturing, 0);
  EXPECT_EQ(d.capture_limit, 0);
  EXPECT_EQ(d.release, float(std::pow(10.0, -3.0 / 72000.0)));
  ASSERT_NE(d.ring, nullptr);
  ASSERT_NE(d.capture, nullptr);
  EXPECT_EQ(d.capture[0], 0.0f);
  EXPECT_EQ(d.capture[d.capacity - 1], 0.0f);
}

TEST(DetectorInit, TinyPrerollBecomesOneSample) {
  rg_detector d{};
  ASSERT_EQ(rg_detector_init(&d, 48000.0, 0.02f, 10.0f), 1);  // trunc(0.96) = 0
  EXPECT_EQ(d.preroll, 1);
  EXPECT_EQ(d.capacity, 1 + 480);
  rg_detector_free(&d);
  EXPECT_EQ(d.ring, nullptr);
  EXPECT_EQ(d.capture, nullptr);
  rg_detector_free(&d);  // a second free is harmless
}

TEST(DetectorInit, ImpossibleSizesFailWithNullBuffers) {
  struct bad {
    double rate;
    float pre_ms, post_ms;
  };
  const bad cases[] = {
      {48000.0, 1e12f, 100.0f},
      {48000.0, 100.0f, 1e15f},
      {0.0, 100.0f, 100.0f},
      {-48000.0, 100.0f, 100.0f},
      {std::numeric_limits<double>::quiet_NaN(), 100.0f, 100.0f},
  };
  for (const bad& c : cases) {
    rg_detector d{};
    EXPECT_EQ(rg_detector_init(&d, c.rate, c.pre_ms, c.post_ms), 0) << c.rate << " " << c.pre_ms;
    EXPECT_EQ(d.ring, nullptr);
    EXPECT_EQ(d.capture, nullptr);
    // Fed by mistake, such a detector swallows the block and reports nothing.
    float x[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    int done = 7;
    EXPECT_EQ(rg_detector_process(&d, x, 4, &done), 4);
    EXPECT_EQ(done, 0);
    rg_detector_free(&d);
  }
}

TEST_F(Detector, TapInTheFirstSamplesHasZeroPreroll) {
  std::vector<float> x(30000, 0.0f);
  x[3] = 0.004f;  // below threshold: goes into the ring
  x[5] = 0.5f;    // the onset
  const std::vector<int> ends = feed(x);
  ASSERT_EQ(ends.size(), 1u);
  for (int i = 0; i < d.preroll - 5; ++i) ASSERT_EQ(d.capture[i], 0.0f) << i;
  EXPECT_EQ(d.capture[d.preroll - 2], 0.004f);
  EXPECT_EQ(d.capture[d.preroll], 0.5f);
}

TEST_F(Detector, PrerollHoldsTheMostRecentInputInTimeOrder) {
  // More quiet input than the ring holds, so it wraps.
  const int quiet = 7000;
  std::vector<float> x(std::size_t(quiet) + 30000, 0.0f);
  for (int i = 0; i < quiet; ++i) x[std::size_t(i)] = 0.001f * float(i % 9) / 9.0f + 1e-7f * float(i);
  x[std::size_t(quiet)] = -0.25f;
  ASSERT_EQ(feed(x).size(), 1u);
  for (int k = 0; k < d.preroll; ++k) {
    ASSERT_EQ(d.capture[k], x[std::size_t(quiet - d.preroll + k)]) << k;
  }
  EXPECT_EQ(d.capture[d.preroll], -0.25f);
  EXPECT_EQ(d.polarity, -1);
}

TEST_F(Detector, LoneClickEndsAtTheShortestTap) {
  std::vector<float> x(40000, 0.0f);
  x[100] = 0.5f;
  const std::vector<int> ends = feed(x);
  ASSERT_EQ(ends.size(), 1u);
  // Fewer than 4 crossings: the hold is 250 ms, and 0.4 s is longer still.
  EXPECT_EQ(d.since_onset, d.min_len);
  EXPECT_EQ(d.quiet_run, d.min_len - 1);
  EXPECT_EQ(ends[0], 100 + d.min_len - 1);
  EXPECT_EQ(d.capture_len, d.preroll + d.min_len);
  EXPECT_EQ(d.overflow, 0);
}

TEST_F(Detector, HoldFollowsThePitch) {
  // A steady half-second tone, then silence: the quiet run that ends the tap
  // is eight periods (by the crossings counted), kept between 30 and 250 ms.
  struct tone_case {
    double freq;
    int want_hold_lo, want_hold_hi;
  };
  const tone_case cases[] = {
      {1000.0, 1440, 1440},  // 384 samples of eight periods, raised to 30 ms
      {100.0, 3840, 4700},   // 8 x 480, growing a little while the quiet run counts
      {20.0, 12000, 12000},  // eight periods would be 400 ms: held at 250 ms
  };
  for (const tone_case& c : cases) {
    rg_detector_free(&d);
    ASSERT_EQ(rg_detector_init(&d, 48000.0, 100.0f, 4000.0f), 1);
    std::vector<float> x = steady_tone(c.freq, 0.5, 24000);
    x.resize(24000 + 20000, 0.0f);
    ASSERT_EQ(feed(x).size(), 1u) << c.freq;
    EXPECT_NEAR(d.crossings, 2.0 * c.freq * 0.5, 2.0) << c.freq;
    const int h = std::clamp(int(std::trunc(d.since_onset * 2.0 / d.crossings * 8.0)), 1440, 12000);
    EXPECT_EQ(d.quiet_run, h) << c.freq;
    EXPECT_GE(d.quiet_run, c.want_hold_lo) << c.freq;
    EXPECT_LE(d.quiet_run, c.want_hold_hi) << c.freq;
    // The sounding length the engine takes is the tone's length.
    EXPECT_NEAR(d.since_onset - d.quiet_run, 24000, 30) << c.freq;
  }
}

TEST_F(Detector, ThresholdIsInclusiveAndRearmNeedsThirtyMsBelowHalf) {
  const float t = d.threshold;
  std::vector<float> x(19200, 0.0f);
  x[0] = t;  // exactly at the threshold: a tap
  ASSERT_EQ(feed(x).size(), 1u);
  EXPECT_EQ(d.armed, 0);

  // A ring between half the threshold and the threshold, then a sample over
  // it that rises only 1.6 times over the ring: not a strike, so no tap, and
  // it resets the run.
  std::vector<float> y = steady_tone(440.0, 0.7 * t, 1439);
  y.push_back(1.12f * t);
  EXPECT_TRUE(feed(y).empty());
  EXPECT_EQ(d.capturing, 0);
  EXPECT_EQ(d.armed, 0);
  EXPECT_EQ(d.missed, 0);

  // Exactly half the threshold also resets the run.
  std::vector<float> z(1000, 0.0f);
  z.push_back(t / 2);
  z.resize(z.size() + 1439, 0.0f);
  EXPECT_TRUE(feed(z).empty());
  EXPECT_EQ(d.armed, 0);
  EXPECT_EQ(d.rearm_run, 1439);

  // The 1440th quiet sample re-arms, without triggering itself.
  std::vector<float> w = {t / 4};
  EXPECT_TRUE(feed(w).empty());
  EXPECT_EQ(d.armed, 1);
  EXPECT_EQ(d.capturing, 0);
  std::vector<float> strike = {0.5f};
  feed(strike);
  EXPECT_EQ(d.capturing, 1);
}

TEST_F(Detector, CaptureLimitEndsALoudTapAndDisarms) {
  d.capture_limit = d.preroll + 72000;  // 1.5 s of sound
  std::vector<float> x = steady_tone(440.0, 0.5, 100000);
  const std::vector<int> ends = feed(x);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(d.capture_len, d.capture_limit);
  EXPECT_EQ(d.since_onset, 72000);
  EXPECT_EQ(d.armed, 0);
  EXPECT_EQ(d.capturing, 0);
}

TEST_F(Detector, BlockStopsAtTheTapsEndAndANewStrikeWaitsForTheNextCall) {
  std::vector<float> x(d.min_len - 100, 0.0f);
  x[0] = 0.5f;
  EXPECT_TRUE(feed(x).empty());
  std::vector<float> block(480, 0.0f);
  block[200] = 0.8f;  // a strike 100 samples after the tap ends, disarmed
  int done = 0;
  EXPECT_EQ(rg_detector_process(&d, block.data(), 480, &done), 100);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(d.capturing, 0);
  EXPECT_EQ(rg_detector_process(&d, block.data() + 100, 380, &done), 380);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(d.capturing, 1);
  EXPECT_EQ(d.since_onset, 280);
  EXPECT_EQ(d.capture[d.preroll], 0.8f);
}

TEST_F(Detector, OverlongTapKeepsGoingWithOverflow) {
  std::vector<float> x = steady_tone(300.0, 0.5, d.capacity + 5000);
  x.resize(x.size() + 20000, 0.0f);
  ASSERT_EQ(feed(x).size(), 1u);
  EXPECT_EQ(d.overflow, 1);
  EXPECT_EQ(d.capture_len, d.capacity);
  EXPECT_GT(d.since_onset, d.capacity);
}

TEST_F(Detector, LevelHoldsPeaksAndFallsFortyDbPerSecond) {
  EXPECT_EQ(rg_detector_level_db(&d), -180.0f);
  std::vector<float> x(48001, 0.0f);
  x[0] = 1.0f;
  feed(x);
  EXPECT_NEAR(rg_detector_level_db(&d), -40.0f, 0.05f);
  rg_detector_set_threshold_db(&d, -20.0f);
  EXPECT_FLOAT_EQ(d.threshold, 0.1f);
}

TEST_F(Detector, NonFiniteSamplesNeitherCrashNorStickTheMeter) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x(60000, 0.0f);
  x[10] = nan;
  x[20] = inf;
  x[30] = -inf;
  x[40] = 0.25f;
  feed(x);
  EXPECT_TRUE(std::isfinite(rg_detector_level_db(&d)));
  EXPECT_TRUE(std::isfinite(d.level));
  EXPECT_EQ(d.capturing, 0);
}

// Strikes and the rings they fall on, at 48 kHz, threshold -45 dB: a strike
// is taken whatever the last tap's tail is doing, a ring's decay or a pair's
// beats never start one, and a rise that may be either is reported as missed.
// The taps a detector finds in x, fed in blocks of `block` samples (0: all
// that is left at each call): their onsets, the first one's capture length
// and the soft rises told. The second tap's capture is the input's own: its
// pre-roll the sound before its onset (never zeros), then the sound from it.
struct found_taps {
  std::vector<long> onsets;
  int first_len = 0;
  int missed = 0;
};
found_taps find_taps(rg_detector& d, const std::vector<float>& x, int block, const char* name) {
  found_taps f;
  long seen = 0;
  for (int i = 0; i < int(x.size());) {
    int done = 0;
    const int left = int(x.size()) - i;
    const int used = rg_detector_process(&d, x.data() + i, block > 0 ? std::min(block, left) : left, &done);
    i += used;
    seen += used;
    f.missed += d.missed;
    d.missed = 0;
    if (!done) continue;
    const long onset = seen - d.since_onset;
    f.onsets.push_back(onset);
    if (f.onsets.size() == 1) f.first_len = d.capture_len;
    if (f.onsets.size() == 2) {
      EXPECT_TRUE(std::equal(d.capture, d.capture + d.preroll, x.begin() + (onset - d.preroll))) << name;
      EXPECT_TRUE(std::equal(d.capture + d.preroll, d.capture + d.capture_len, x.begin() + onset)) << name;
    }
  }
  return f;
}

TEST(DetectorStrikes, TakenOnATailOrARingNeverFromBeats) {
  const double rate = 48000.0;
  struct strike_case {
    const char* name;
    std::vector<rg_test::partial> first;   // struck at 0.1 s
    std::vector<rg_test::partial> second;  // struck at `at` (amp 0: none)
    double at;
    int taps;
    int missed;
  };
  const strike_case cases[] = {
      // The tail sits between half the threshold and the threshold when the
      // next tap comes: 440 Hz, 0.8 s, taps 4.5 s apart (the second was lost).
      {"tap on a tail", {{440.0, 0.7, 0.8}}, {{440.0, 0.7, 0.8, 1.0}}, 4.6, 2, 0},
      // A restrike while the bar rings loud ends the first tap before it.
      {"restrike at half", {{110.0, 0.5, 0.3}}, {{110.0, 0.25, 0.3, 1.0}}, 1.0, 2, 0},
      {"restrike at full", {{110.0, 0.5, 0.3}}, {{110.0, 0.5, 0.3, 2.0}}, 1.0, 2, 0},
      // A bounce within 110 ms of the strike is part of it.
      {"bounce", {{440.0, 0.5, 0.3}}, {{440.0, 0.5, 0.3, 1.0}}, 0.16, 1, 0},
      // Beating pairs: slow beats whose nulls re-armed the detector, fast
      // ones, a weak partner; and a bar of three modes.
      {"pair 5 c at 1000 Hz",
       {{1000.0, 0.4, 1.0, 0.3}, {1000.0 * std::pow(2.0, 5.0 / 1200.0), 0.4, 0.9, 2.2}},
       {},
       0.0,
       1,
       0},
      {"pair 40 c at 220 Hz",
       {{220.0, 0.4, 1.0, 0.3}, {220.0 * std::pow(2.0, 40.0 / 1200.0), 0.4, 0.9, 2.2}},
       {},
       0.0,
       1,
       0},
      {"pair 100 c at 30 Hz",
       {{30.0, 0.4, 1.5, 0.3}, {30.0 * std::pow(2.0, 100.0 / 1200.0), 0.4, 1.35, 2.2}},
       {},
       0.0,
       1,
       0},
      {"bar", {{349.2, 0.5, 0.8}, {349.2 * 3.93, 0.2, 0.27, 1.0}, {349.2 * 9.2, 0.1, 0.1, 2.0}}, {}, 0.0, 1, 0},
      // A strike rising 1.8 times over a ring (its peak of 110 ms before was
      // 6 % higher): perhaps a soft tap, perhaps not.
      {"soft strike on a ring", {{440.0, 0.02, 2.0}}, {{440.0, 0.9 * 0.02 * std::exp(-1.9 / 2.0), 2.0}}, 2.0, 1, 1},
  };
  for (const strike_case& c : cases) {
    std::vector<float> x = rg_test::white_noise(int(10.0 * rate), 3e-4, 4);
    rg_test::add_partials(x, c.first, rate, int(0.1 * rate));
    const int second_at = int(std::lround(c.at * rate));
    if (!c.second.empty()) rg_test::add_partials(x, c.second, rate, second_at);
    rg_detector d{};
    ASSERT_EQ(rg_detector_init(&d, rate, 100.0f, 4000.0f), 1);
    rg_detector_set_threshold_db(&d, -45.0f);
    const found_taps f = find_taps(d, x, 0, c.name);
    const int taps = int(f.onsets.size()), missed = f.missed, first_len = f.first_len;
    const std::vector<long>& onsets = f.onsets;
    EXPECT_EQ(taps, c.taps) << c.name;
    EXPECT_EQ(missed, c.missed) << c.name;
    if (c.taps == 2 && taps == 2) {
      // The second tap starts at its strike, and a restrike's first tap ends
      // just before it.
      EXPECT_NEAR(double(onsets[1]), double(second_at), 0.002 * rate) << c.name;
      if (c.at < 1.5) {
        EXPECT_EQ(first_len - d.preroll, onsets[1] - onsets[0]) << c.name;
      }
    }
    rg_detector_free(&d);
  }
}

// The ring rule of the struck-metal views: a strike of the same instrument
// into its own ring rises no higher than the ring's peaks, and is taken by
// what the ring's own continuation cannot explain; a ring alone, beating
// or damped, never starts a tap, and a strike no louder than the ring is
// told as missed.
TEST(DetectorStrikes, RingRuleTakesAStrikeIntoItsOwnRing) {
  const double rate = 48000.0;
  // A bell's partials, the lowest three within 65 Hz of each other, each
  // a beating pair 1 Hz apart.
  auto bell = [](double amp, double phase) {
    std::vector<rg_test::partial> p;
    const double f[] = {165.0, 330.0, 395.0, 494.0, 659.0, 988.0};
    for (int k = 0; k < 6; ++k) {
      p.push_back({f[k], amp, 3.0 - 0.3 * k, phase + k});
      p.push_back({f[k] + 1.0, 0.6 * amp, 2.5 - 0.3 * k, phase + 2 * k});
    }
    return p;
  };
  struct ring_case {
    const char* name;
    double second_amp;  // of the new strike against the ring's amplitude when it comes; 0: none
    double phase;       // of the new strike's partials
    double cut_at;      // the ring damped to nothing at this time (0: rings on)
    int taps;
    int missed;  // -1: not judged
  };
  const ring_case cases[] = {
      // Strikes whose partials meet the ring's at several phases; a soft
      // rise on the way may be told before the rule takes the strike (-1:
      // either way), which the engine then knows began with the strike.
      {"6 dB over the ring, phase 0", 2.0, 0.0, 0.0, 2, -1},
      {"6 dB over the ring, phase 1", 2.0, 1.0, 0.0, 2, -1},
      {"6 dB over the ring, phase 4", 2.0, 4.0, 0.0, 2, -1},
      {"12 dB over the ring", 4.0, 1.0, 0.0, 2, -1},
      {"as loud as the ring", 1.0, 0.5, 0.0, 1, 1},
      {"the ring alone", 0.0, 0.0, 0.0, 1, 0},
      {"the ring damped", 0.0, 0.0, 1.7, 1, 0},
  };
  const double at = 1.2;  // the new strike, 1.1 s after the first
  for (const ring_case& c : cases) {
    std::vector<float> x = rg_test::white_noise(int(4.0 * rate), 3e-4, 4);
    std::vector<rg_test::partial> first = bell(0.05, 0.0);
    std::vector<float> ring(x.size(), 0.0f);
    rg_test::add_partials(ring, first, rate, int(0.1 * rate));
    if (c.cut_at > 0)
      for (std::size_t i = std::size_t(c.cut_at * rate); i < ring.size(); ++i) ring[i] = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += ring[i];
    const int second_at = int(std::lround(at * rate));
    if (c.second_amp > 0) {
      std::vector<rg_test::partial> second = bell(0.05 * c.second_amp * std::exp(-1.1 / 2.0), c.phase);
      rg_test::add_partials(x, second, rate, second_at);
    }
    rg_detector d{};
    ASSERT_EQ(rg_detector_init(&d, rate, 100.0f, 4000.0f), 1);
    rg_detector_set_threshold_db(&d, -45.0f);
    d.capture_limit = d.preroll + int(1.5 * rate);
    rg_detector_ring_onsets(&d, 1);
    const found_taps f = find_taps(d, x, 480, c.name);
    const int taps = int(f.onsets.size()), missed = f.missed, first_len = f.first_len;
    const std::vector<long>& onsets = f.onsets;
    EXPECT_EQ(taps, c.taps) << c.name;
    if (c.missed >= 0) {
      EXPECT_EQ(missed, c.missed) << c.name;
    }
    if (c.taps == 2 && taps == 2) {
      // Within the 12 ms the peak rule may be late by on a strike from a
      // step (its peaks over twice the ring's come when the phases meet).
      EXPECT_NEAR(double(onsets[1]), double(second_at), 0.012 * rate) << c.name;
      EXPECT_EQ(first_len - d.preroll, onsets[1] - onsets[0]) << c.name;
    }
    rg_detector_free(&d);
  }
}

// A strike that is the first sample handed in ends the capture with nothing
// consumed; the next call begins the new tap with it.
TEST_F(Detector, RestrikeAtTheFirstSampleOfABlock) {
  std::vector<float> x = rg_test::white_noise(96000, 1e-4, 2);
  rg_test::add_partials(x, {{220.0, 0.5, 0.3}}, 48000.0, 100);
  const int strike_at = 48000;  // from a phase of 2 rad: it rises at its first sample
  rg_test::add_partials(x, {{220.0, 0.5, 0.3, 2.0}}, 48000.0, strike_at);
  int done = 0;
  for (int i = 0; i < strike_at;) i += rg_detector_process(&d, x.data() + i, strike_at - i, &done);
  ASSERT_EQ(done, 0);
  ASSERT_EQ(d.capturing, 1);
  EXPECT_EQ(rg_detector_process(&d, x.data() + strike_at, 480, &done), 0);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(d.capturing, 0);
  EXPECT_EQ(d.capture[d.capture_len - 1], x[std::size_t(strike_at - 1)]);  // up to the sample before it
  EXPECT_EQ(rg_detector_process(&d, x.data() + strike_at, 480, &done), 480);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(d.capturing, 1);
  EXPECT_EQ(d.since_onset, 480);
  EXPECT_EQ(d.capture[d.preroll], x[std::size_t(strike_at)]);
}

// One damaged sample among taps every 1.5 s (440 Hz, the test input's
// decay), in a ring or just before a strike, where its peak would hide the
// strike: every tap is found at its onset, and neither a capture nor the
// meter holds the damage.
TEST(DetectorDamage, OneWildSampleLosesNoTap) {
  const double rate = 48000.0, period = 1.5;
  constexpr int kTaps = 20;
  const std::vector<float> clean = rg_test::taps_every({{440.0, 0.5, 0.25}}, kTaps, period, rate);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    float x;
  } wild[] = {{"1e30", 1e30f},
              {"-1e30", -1e30f},
              {"1e19", 1e19f},
              {"3e38", 3e38f},
              {"NaN", std::numeric_limits<float>::quiet_NaN()},
              {"inf", inf},
              {"-inf", -inf},
              {"8.5", 8.5f}};
  const double after_onset_s[] = {0.3, 1.45};
  for (const auto& w : wild) {
    for (const double after : after_onset_s) {
      const std::string name = std::string(w.name) + " at +" + std::to_string(after) + " s";
      std::vector<float> x = clean;
      x[std::size_t(std::lround((rg_test::taps_onset(7, period) + after) * rate))] = w.x;
      rg_detector d{};
      ASSERT_EQ(rg_detector_init(&d, rate, 100.0f, 4000.0f), 1);
      rg_detector_set_threshold_db(&d, -45.0f);
      std::vector<long> onsets;
      long seen = 0;
      float loudest = 0.0f, level = 0.0f;
      for (std::size_t at = 0; at < x.size(); at += 480) {
        const int n = int(std::min<std::size_t>(480, x.size() - at));
        for (int i = 0; i < n;) {
          int done = 0;
          const int used = rg_detector_process(&d, x.data() + at + i, n - i, &done);
          i += used;
          seen += used;
          level = std::max(level, d.level);
          if (!done) continue;
          onsets.push_back(seen - d.since_onset);
          for (int k = 0; k < d.capture_len; ++k) loudest = std::max(loudest, std::fabs(d.capture[k]));
        }
      }
      ASSERT_EQ(onsets.size(), std::size_t(kTaps)) << name;
      for (int k = 0; k < kTaps; ++k)
        EXPECT_NEAR(double(onsets[std::size_t(k)]), rg_test::taps_onset(k, period) * rate, 0.002 * rate) << name;
      EXPECT_LE(loudest, 0.51f) << name;  // NaN fails too
      EXPECT_LE(level, 0.51f) << name;
      rg_detector_free(&d);
    }
  }
}

// The bound is the damage's, not a loud click's: a sample of 8 is sound and
// starts a tap, one just beyond it starts nothing.
TEST_F(Detector, DamageBeginsJustBeyondEight) {
  const struct {
    float x;
    bool tap;
  } cases[] = {{8.0f, true}, {-8.0f, true}, {std::nextafter(8.0f, 9.0f), false}, {-8.5f, false}};
  for (const auto& c : cases) {
    rg_detector_free(&d);
    ASSERT_EQ(rg_detector_init(&d, 48000.0, 100.0f, 4000.0f), 1);
    std::vector<float> x(48000, 0.0f);
    x[100] = c.x;
    EXPECT_EQ(feed(x).size(), c.tap ? 1u : 0u) << c.x;
    EXPECT_EQ(d.level > 0.0f, c.tap) << c.x;
  }
}
