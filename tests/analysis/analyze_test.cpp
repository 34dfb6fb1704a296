#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

using rg_test::bar_params;
using rg_test::partial;
using rg_test::struck;
using rg_test::tap_shape;

namespace {

// Noise 60 dB below the 0.5 peak of the tones struck here.
const double kNoiseDb = 20.0 * std::log10(0.5) - 60.0;

void expect_sane(const rg_analysis& r, const char* what) {
  for (double v : {r.freq_hz, r.coarse_hz, r.close_hz}) EXPECT_TRUE(std::isfinite(v)) << what;
  for (float v : {r.decay_ms, r.snr_db, r.fit_quality, r.cycles_used, r.window_ms, r.lug_level_db, r.lug_median_db,
                  r.close_decay_ms, r.close_db, r.single_fit, r.contact_skip_ms}) {
    EXPECT_TRUE(std::isfinite(v)) << what;
  }
  if (r.valid) {
    EXPECT_EQ(r.error, 0) << what;
  } else {
    EXPECT_GE(r.error, 1) << what;
    EXPECT_LE(r.error, 6) << what;
  }
}

}  // namespace

// ---- Accuracy --------------------------------------------------------------

struct accuracy_case {
  double rate;
  double freq;
  double max_cents;
  double max_decay_rel;
  double min_fit;
};

class SingleToneAccuracy : public ::testing::TestWithParam<accuracy_case> {};

TEST_P(SingleToneAccuracy, DecayingSinusoidIsMeasuredToAFractionOfACent) {
  const accuracy_case c = GetParam();
  const std::vector<float> x = struck({{c.freq, 0.5, 0.5, 0.4}}, c.rate, kNoiseDb);
  rg_analysis_params p = bar_params(int(std::lround(0.1 * c.rate)));
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, c.rate), 0);
  const double err = rg_cents(r.freq_hz, c.freq);
  const double derr = r.decay_ms / 500.0 - 1.0;
  std::printf("  [accuracy] %.2f Hz at %.2f Hz: %+.5f cent, decay %+.3f %%, fit %.6f\n", c.freq, c.rate, err,
              100.0 * derr, r.fit_quality);
  EXPECT_LE(std::fabs(err), c.max_cents);
  EXPECT_LE(std::fabs(derr), c.max_decay_rel);
  EXPECT_GT(r.fit_quality, c.min_fit);
  EXPECT_EQ(r.close_state, 0);
  EXPECT_EQ(r.clipped, 0);
}

std::vector<accuracy_case> accuracy_cases() {
  std::vector<accuracy_case> out;
  // The rate handed in decides: 48 kHz, 44.1 kHz and a clock 5 cents fast.
  for (double rate : {48000.0, 44100.0, 48000.0 * std::pow(2.0, 5.0 / 1200.0)}) {
    for (double f : {200.0, 261.63, 440.0, 1000.0, 1760.0, 3000.0, 5000.0}) {
      out.push_back({rate, f, 0.005, 0.01, 0.999});
    }
    // Below 200 Hz the one-second window holds a few dozen decimated points.
    for (double f : {50.0, 55.0, 98.0, 110.0, 146.83, 196.0}) out.push_back({rate, f, 0.03, 0.03, 0.99});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rates, SingleToneAccuracy, ::testing::ValuesIn(accuracy_cases()));

// Below 200 Hz the window holds a dozen to a few dozen decimated points, and
// how the onset falls between them changes with every hertz: spot
// frequencies can miss a bad phase of it (78-84 Hz once ringed 3 % off).
// So every hertz, and every quarter hertz where it was worst.
TEST(SingleToneAccuracy, LowTonesEveryHertzFromFiftyToTwoHundred) {
  std::vector<double> freqs;
  for (int f = 50; f <= 200; ++f) freqs.push_back(f);
  for (double f = 75.125; f < 90.0; f += 0.25) freqs.push_back(f);
  const rg_analysis_params p = bar_params(4800);
  double worst_cents = 0, worst_decay = 0;
  for (double f : freqs) {
    const std::vector<float> x = struck({{f, 0.5, 0.5, 0.4}}, 48000.0, kNoiseDb);
    rg_analysis r;
    ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0) << f << " Hz";
    const double err = std::fabs(rg_cents(r.freq_hz, f));
    const double derr = std::fabs(r.decay_ms / 500.0 - 1.0);
    EXPECT_LE(err, 0.03) << f << " Hz";
    EXPECT_LE(derr, 0.03) << f << " Hz: decay " << r.decay_ms << " ms";
    EXPECT_GT(r.fit_quality, 0.999f) << f << " Hz";
    worst_cents = std::max(worst_cents, err);
    worst_decay = std::max(worst_decay, derr);
  }
  std::printf("  [accuracy] 50-200 Hz, %zu tones: worst %.5f cent, decay %.3f %%\n", freqs.size(), worst_cents,
              100.0 * worst_decay);
}

TEST(SingleTone, ReportsSnrRingingAndWindow) {
  const std::vector<float> x = struck({{2000.0, 0.5, 0.5}}, 48000.0, kNoiseDb);
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.snr_db, 75.0, 8.0);  // peak against the decimated pre-roll noise
  EXPECT_NEAR(r.window_ms, 1000.0, 10.0);
  EXPECT_NEAR(r.cycles_used, 2000.0, 20.0);
  EXPECT_NEAR(r.coarse_hz, 2000.0, 5.0);
  EXPECT_FLOAT_EQ(r.contact_skip_ms, 6.0f);
}

// ---- Short rings -----------------------------------------------------------

// A ring of a few ms leaves a low tone's long filter only its own response to
// the strike, which read as tones at other frequencies (440 Hz, 8 ms: 123 Hz;
// 55 Hz, 10 ms: 367 Hz) or biased (400 Hz, 10 ms: -1.2 cent, ringing 69 %
// long). A ring is measured from its start, and is "too short" (error 2)
// under about one cycle per ringing time, where a reading from the start
// scatters four times the noise's bound and more.
TEST(ShortRings, MeasuredRightOrTooShortNeverAnotherTone) {
  struct ring_case {
    double freq, tau_ms, rate;
    bool measured;
  };
  const ring_case cases[] = {
      {440.0, 8.0, 48000.0, true},  {400.0, 10.0, 48000.0, true}, {110.0, 10.0, 96000.0, true},
      {880.0, 10.0, 48000.0, true}, {3000.0, 4.0, 48000.0, true}, {220.0, 12.0, 48000.0, true},
      {55.0, 10.0, 48000.0, false}, {82.0, 6.0, 96000.0, false},  {110.0, 4.0, 48000.0, false},
  };
  for (const ring_case& c : cases) {
    for (double phase : {0.0, 1.3}) {
      for (double sound_s : {4.0, 0.42}) {  // a long capture, and one ended by the detector
        tap_shape shape;
        shape.rate = c.rate;
        shape.sound_s = sound_s;
        shape.noise_db = -66.0;
        const std::vector<float> x = rg_test::make_tap({{c.freq, 0.5, c.tau_ms / 1000.0, phase}}, shape);
        rg_analysis_params p = bar_params(rg_test::onset_index(shape));
        rg_analysis r;
        rg_analyze(x.data(), int(x.size()), &p, &r, c.rate);
        const std::string what = std::to_string(c.freq) + " Hz, " + std::to_string(c.tau_ms) + " ms, phase " +
                                 std::to_string(phase) + ", " + std::to_string(sound_s) + " s";
        if (!c.measured) {
          EXPECT_EQ(r.valid, 0) << what << ": read " << r.freq_hz;
          EXPECT_EQ(r.error, RG_ERR_BRIEF) << what;
          continue;
        }
        ASSERT_EQ(r.valid, 1) << what << ": error " << r.error;
        EXPECT_LT(std::fabs(rg_cents(r.freq_hz, c.freq)), 0.2) << what;
        EXPECT_NEAR(r.decay_ms / c.tau_ms, 1.0, 0.02) << what;
      }
    }
  }
}

// ---- Clipping --------------------------------------------------------------

TEST(FindClipping, FullScaleAndFlatRuns) {
  struct clip_case {
    const char* name;
    std::vector<float> x;
    int want;
  };
  const clip_case cases[] = {
      {"empty", {}, -1},
      {"quiet", {0.1f, -0.2f, 0.3f}, -1},
      {"full scale", {0.1f, 0.999f, 0.2f, -0.9995f, 0.1f}, 3},
      {"five flat samples", {0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f}, -1},
      {"six flat samples", {0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f}, 6},
      {"eight flat samples", {-0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.0f}, 7},
      {"flat but quiet", {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, -1},
      {"a step breaks the run", {0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f}, -1},
  };
  for (const clip_case& c : cases) {
    EXPECT_EQ(rg_find_clipping(c.x.data(), int(c.x.size())), c.want) << c.name;
  }
  // A flat run across the scan's internal blocks is still found.
  std::vector<float> x(1000, 0.0f);
  for (int i = 250; i < 262; ++i) x[std::size_t(i)] = 0.7f;
  EXPECT_EQ(rg_find_clipping(x.data(), int(x.size())), 261);
  EXPECT_EQ(rg_find_clipping(nullptr, 10), -1);
}

TEST(SingleTone, ClippedTapIsMeasuredAfterTheClippingOrRejectedNearTheEnd) {
  std::vector<float> x = struck({{523.25, 0.5, 0.5}}, 48000.0, kNoiseDb);
  for (int i = 4800; i < 4900; ++i) x[std::size_t(i)] = 1.0f;  // clipped strike
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_EQ(r.clipped, 1);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 523.25)), 0.01);

  // Less than 15 ms after the last clipped sample: rejected.
  x[x.size() - 700] = -1.0f;
  EXPECT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), RG_ERR_CLIPPED);
  EXPECT_EQ(r.valid, 0);
  EXPECT_EQ(r.clipped, 1);
}

// ---- Coarse stage ----------------------------------------------------------

TEST(FindCandidates, StrongestFirstWithinTheRange) {
  const std::vector<float> x = struck({{440.0, 0.1, 0.5}, {1000.0, 0.3, 0.5}, {3000.0, 0.2, 0.5}}, 48000.0, kNoiseDb);
  double f[4];
  ASSERT_GE(rg_find_candidates(x.data(), int(x.size()), 4800, f, 4, 48000.0, 50.0, 5000.0), 3);
  EXPECT_NEAR(f[0], 1000.0, 1.0);
  EXPECT_NEAR(f[1], 3000.0, 1.5);
  EXPECT_NEAR(f[2], 440.0, 1.0);
  ASSERT_EQ(rg_find_candidates(x.data(), int(x.size()), 4800, f, 1, 48000.0, 300.0, 600.0), 1);
  EXPECT_NEAR(f[0], 440.0, 1.0);
  // Fewer than 16 samples after the start, or an empty range: none.
  EXPECT_EQ(rg_find_candidates(x.data(), 4810, 4800, f, 4, 48000.0, 50.0, 5000.0), 0);
  EXPECT_EQ(rg_find_candidates(x.data(), int(x.size()), 4800, f, 4, 48000.0, 600.0, 500.0), 0);
}

// The coarse spectrum of the last samples searched is kept: a search of
// other samples, even ones that differ only in the last eighth of the
// quarter second, or of the same samples at another start, is made afresh.
TEST(FindCandidates, AKeptSpectrumServesOnlyTheSameSamples) {
  const std::vector<float> a = struck({{440.0, 0.3, 0.5}}, 48000.0, kNoiseDb);
  std::vector<float> b = a;
  const int start = 4800, last = start + 12000 - 1;  // the last sample of the quarter second
  for (int i = last - 1500; i <= last; ++i)
    b[std::size_t(i)] += 0.2f * std::sin(2.0 * 3.14159265 * 3000.0 * i / 48000.0);
  auto search = [](const std::vector<float>& x, int from) {
    std::vector<double> f(4, 0.0);
    f.resize(std::size_t(rg_find_candidates(x.data(), int(x.size()), from, f.data(), 4, 48000.0, 50.0, 5000.0)));
    return f;
  };
  const std::vector<double> b_first = search(b, start), a_later = search(a, start + 480);
  const std::vector<double> a_first = search(a, start);
  EXPECT_EQ(search(a, start), a_first);
  EXPECT_EQ(search(b, start), b_first);
  EXPECT_NE(b_first, a_first);
  EXPECT_EQ(search(a, start + 480), a_later);
  EXPECT_NE(a_later, a_first);
}

TEST(FindCandidates, VeryHighRateKeepsTheLargestTransform) {
  // At 384 kHz a quarter second is 96000 samples, more than 65536 points:
  // the fade covers what fits instead of running past the transform.
  tap_shape shape;
  shape.rate = 384000.0;
  shape.sound_s = 0.6;
  shape.noise_db = -70.0;
  const std::vector<float> x = rg_test::make_tap({{1000.0, 0.5, 0.5}}, shape);
  double f[4];
  ASSERT_GE(rg_find_candidates(x.data(), int(x.size()), rg_test::onset_index(shape), f, 4, shape.rate, 50.0, 5000.0),
            1);
  EXPECT_NEAR(f[0], 1000.0, 3.0);
  rg_analysis_params p = bar_params(rg_test::onset_index(shape));
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, shape.rate), 0);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 1000.0)), 0.005);
}

TEST(FindCandidates, PeaksAreAtLeastSixtyCentsApart) {
  const std::vector<float> x = struck({{1000.0, 0.4, 0.5}}, 48000.0, kNoiseDb);
  double f[4];
  const int n = rg_find_candidates(x.data(), int(x.size()), 4800, f, 4, 48000.0, 50.0, 5000.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) EXPECT_GE(std::fabs(rg_cents(f[i], f[j])), 60.0);
  }
}

// ---- Ranking and rules -----------------------------------------------------

TEST(SingleTone, LockedTargetSearchesOnlyAroundIt) {
  const std::vector<float> x = struck({{440.0, 0.15, 0.5}, {880.0, 0.35, 0.5}}, 48000.0, kNoiseDb);
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 880.0, 0.01);
  p.target_hz = 440.0;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 440.0)), 0.005);
}

TEST(SingleTone, PrefersTheToneThatRingsOverALouderThud) {
  // A loud thud ringing 60 ms and a quieter tone ringing 0.8 s.
  const std::vector<float> x = struck({{300.0, 0.8, 0.06}, {1200.0, 0.1, 0.8}}, 48000.0, kNoiseDb);
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 1200.0, 0.01);
  // Ranked by strength alone, the thud wins.
  p.strength_only = 1;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 300.0, 0.5);
}

TEST(SingleTone, ToneRingingLongerThanTwentySecondsIsNotRanked) {
  // A 30 s hum and a weaker struck tone: the struck tone is the tap.
  const std::vector<float> x = struck({{700.0, 0.35, 30.0}, {1500.0, 0.1, 0.5}}, 48000.0, kNoiseDb);
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 1500.0, 0.01);
}

TEST(SingleTone, HeldNoteReportsTheFundamentalUnderAStrongerSecondHarmonic) {
  tap_shape shape;
  shape.preroll_s = 0.08;
  shape.sound_s = 0.5;
  shape.noise_db = -70.0;
  const std::vector<float> x = rg_test::make_tap({{220.0, 0.15, 0.0}, {440.0, 0.4, 0.0}}, shape);
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  p.onset = rg_test::onset_index(shape);
  p.held_note = 1;
  p.check_close = 0;
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 220.0, 0.05);
  EXPECT_FLOAT_EQ(r.decay_ms, 1e9f);  // a steady tone does not decay... within float
}

// An organ-like held note, C4 18 dB under its equal harmonics 2 to 5: it
// reads its fundamental unlocked, and whichever partial a lock names, each
// with the support of the whole series (the fundamental alone holds under
// 2 % of the sound).
TEST(SingleTone, HeldNoteReadsTheLockedPartialOfAWeakFundamental) {
  const double c4 = 261.6256;
  std::vector<rg_test::partial> parts = {{c4, 0.04 * std::pow(10.0, -18.0 / 20.0), 0.0}};
  for (int h = 2; h <= 5; ++h) parts.push_back({h * c4, 0.04, 0.0});
  tap_shape shape;
  shape.preroll_s = 0.0;
  shape.sound_s = 0.5;
  shape.noise_db = -80.0;
  const std::vector<float> x = rg_test::make_tap(parts, shape);
  struct Case {
    double target_hz;  // 0: unlocked
    double want_hz;
  };
  const Case cases[] = {{0.0, c4}, {c4, c4}, {2 * c4, 2 * c4}, {3 * c4 * 1.01, 3 * c4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_hz);
    rg_analysis_params p;
    rg_analysis_defaults(&p);
    p.onset = 0;
    p.held_note = 1;
    p.target_hz = c.target_hz;
    rg_analysis r;
    ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0) << r.error;
    EXPECT_NEAR(rg_cents(r.freq_hz, c.want_hz), 0.0, 0.01);
  }
}

TEST(SingleTone, PreferFundamentalPicksTheRootOfAHarmonicSeries) {
  const std::vector<float> x = struck({{100.0, 0.12, 0.3}, {200.0, 0.4, 0.3}, {300.0, 0.25, 0.3}}, 48000.0, kNoiseDb);
  rg_analysis_params p = bar_params(4800);
  p.prefer_ringing = 0;
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 200.0, 0.05);
  p.prefer_fundamental = 1;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 100.0, 0.05);
}

// A held-note window that holds a strike's abrupt start (the test input: a
// 440 Hz tone decaying 4 per second, struck again every 1.5 s, a little
// noise) spreads a weak band of sound an octave down. It fits as a tone
// only poorly and is no fundamental: every window reads 440 Hz (one in 400
// read 218.96 Hz when any fit passed).
TEST(SingleTone, HeldNoteTakesNoStrikesSpreadForAFundamental) {
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  p.onset = 0;
  p.prefer_ringing = 0;
  p.held_note = 1;
  for (int k = 0; k < 400; ++k) {
    const double t0 = 100.0 + k * 1.5 - 0.05;  // 50 ms before a strike
    std::vector<float> x = rg_test::uniform_noise(24000, 7u + std::uint32_t(k));
    for (int i = 0; i < 24000; ++i) {
      const double t = t0 + i / 48000.0;
      x[std::size_t(i)] =
          float(1e-4 * x[std::size_t(i)] + 0.5 * std::exp(-4.0 * std::fmod(t, 1.5)) * std::sin(2.0 * M_PI * 440.0 * t));
    }
    rg_analysis r;
    rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
    ASSERT_NEAR(r.freq_hz, 440.0, 0.01) << "window " << k;
  }
}

// ---- Lug band --------------------------------------------------------------

// A lug tap's parameters: the band 100 Hz up to hi, the drum's top of 2 kHz.
static rg_analysis_params lug_params(float hi = 130.0f) {
  rg_analysis_params p = bar_params(4800);
  p.band_lo_hz = 100.0f;
  p.band_hi_hz = hi;
  p.max_hz = 2000.0f;
  return p;
}

TEST(LugBand, FindsTheLugToneInsideTheBand) {
  const std::vector<float> x = struck({{117.0, 0.3, 0.4}, {400.0, 0.1, 0.4}}, 48000.0, kNoiseDb);
  const rg_analysis_params p = lug_params();
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_NEAR(r.freq_hz, 117.0, 0.3);
  EXPECT_NEAR(r.lug_level_db, 0.0f, 0.01f);
  EXPECT_GT(r.lug_median_db, 25.0f);
  EXPECT_EQ(r.fit_quality, 1.0f);
}

TEST(LugBand, BandFarBelowTheLoudestSoundIsRejected) {
  // 400 Hz, 20 dB above a weak tone in the band.
  const std::vector<float> x = struck({{115.0, 0.04, 0.4}, {400.0, 0.4, 0.4}}, 48000.0, kNoiseDb);
  const rg_analysis_params p = lug_params();
  rg_analysis r;
  EXPECT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), RG_ERR_NO_LUG);
  EXPECT_EQ(r.valid, 0);
  EXPECT_NEAR(r.lug_level_db, -20.0f, 1.0f);
  EXPECT_NEAR(r.freq_hz, 115.0, 1.0);  // still the band's refined frequency
  EXPECT_NEAR(r.coarse_hz, 400.0, 0.1);
}

// A strong tone just outside the band fills the band's edge with its skirt;
// the refinement around that edge finds the tone outside, which is not the
// lug's: no lug tone. One inside near the edge is still found.
TEST(LugBand, ToneJustOutsideTheBandIsNotTheLugs) {
  struct edge_case {
    double freq;
    bool found;
  };
  for (const edge_case c :
       {edge_case{97.0, false}, edge_case{133.0, false}, edge_case{101.5, true}, edge_case{128.5, true}}) {
    const std::vector<float> x = struck({{c.freq, 0.3, 0.4}}, 48000.0, kNoiseDb);
    const rg_analysis_params p = lug_params();
    rg_analysis r;
    const int err = rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
    if (c.found) {
      EXPECT_EQ(err, 0) << c.freq;
      EXPECT_NEAR(r.freq_hz, c.freq, 0.3) << c.freq;
    } else {
      EXPECT_EQ(err, RG_ERR_NO_LUG) << c.freq << " read " << r.freq_hz;
      EXPECT_EQ(r.valid, 0) << c.freq;
    }
  }
}

TEST(LugBand, AnUpperEdgeFarAboveTheSoundsRangeScansOnlyWhatTheSoundHolds) {
  // An upper edge of 3e9 Hz once asked for a scan of three billion 1 Hz
  // steps (24 GB of powers); beyond the decimated sound's range there is
  // nothing to scan, so the band's tone is still found.
  const std::vector<float> x = struck({{117.0, 0.3, 0.4}, {400.0, 0.1, 0.4}}, 48000.0, kNoiseDb);
  const rg_analysis_params p = lug_params(3e9f);
  rg_analysis r;
  rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
  EXPECT_TRUE(r.error == 0 || r.error == RG_ERR_NO_LUG);
  EXPECT_TRUE(std::isfinite(r.freq_hz));
  EXPECT_GT(r.freq_hz, 100.0);
  EXPECT_LT(r.freq_hz, 0.45 * 12000.0 + 8.0);
}

// ---- Hostile input ---------------------------------------------------------

TEST(SingleTone, HostileInputNeverGivesNanOrACrash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct hostile {
    const char* name;
    std::vector<float> x;
    int onset;
    int want_error;  // 0: any code (or valid)
  };
  std::vector<hostile> cases;
  cases.push_back({"empty", {}, 0, RG_ERR_NOTHING});
  cases.push_back({"one sample", {0.5f}, 0, RG_ERR_NOTHING});
  cases.push_back({"zeros", std::vector<float>(200000, 0.0f), 4800, RG_ERR_NOTHING});
  cases.push_back({"dc", std::vector<float>(200000, 0.25f), 4800, 0});
  std::vector<float> square(200000);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 55) % 2 ? 1.0f : -1.0f;
  cases.push_back({"full-scale square", square, 4800, RG_ERR_CLIPPED});
  std::vector<float> soft_square(200000);
  for (std::size_t i = 0; i < soft_square.size(); ++i) soft_square[i] = (i / 55) % 2 ? 0.25f : -0.25f;
  cases.push_back({"square", soft_square, 4800, 0});
  cases.push_back({"white noise", rg_test::white_noise(200000, 0.2, 3), 4800, 0});
  cases.push_back({"uniform noise", rg_test::uniform_noise(200000, 4), 4800, 0});
  std::vector<float> tone = struck({{440.0, 0.5, 0.5}}, 48000.0, kNoiseDb);
  std::vector<float> with_nan = tone;
  with_nan[30000] = nan;
  cases.push_back({"nan", with_nan, 4800, RG_ERR_NO_TONE});
  std::vector<float> nan_preroll = tone;
  nan_preroll[100] = nan;
  cases.push_back({"nan in the pre-roll", nan_preroll, 4800, RG_ERR_NO_TONE});
  std::vector<float> with_inf = tone;
  with_inf[30000] = inf;
  cases.push_back({"inf", with_inf, 4800, RG_ERR_NO_TONE});
  std::vector<float> inf_end = tone;
  inf_end[inf_end.size() - 10] = -inf;  // counts as clipping, too near the end
  cases.push_back({"inf at the end", inf_end, 4800, RG_ERR_CLIPPED});
  cases.push_back({"onset beyond the buffer", tone, int(tone.size()) + 10, RG_ERR_NOTHING});
  cases.push_back({"onset at the end", tone, int(tone.size()), RG_ERR_NOTHING});
  cases.push_back({"negative onset", tone, -50, 0});
  std::vector<float> tiny = tone;
  for (float& v : tiny) v *= 1e-30f;
  cases.push_back({"denormal-small", tiny, 4800, 0});

  for (const hostile& c : cases) {
    rg_analysis_params p = bar_params(c.onset);
    rg_analysis r;
    const int rc = rg_analyze(c.x.data(), int(c.x.size()), &p, &r, 48000.0);
    expect_sane(r, c.name);
    EXPECT_EQ(rc, r.valid ? 0 : r.error) << c.name;
    if (c.want_error) {
      EXPECT_EQ(r.valid, 0) << c.name;
      EXPECT_EQ(r.error, c.want_error) << c.name;
    }
    // The same with the drum view's rules and a lug band.
    p.prefer_fundamental = 1;
    p.band_lo_hz = 80.0f;
    p.band_hi_hz = 160.0f;
    rg_analyze(c.x.data(), int(c.x.size()), &p, &r, 48000.0);
    expect_sane(r, c.name);
    // And as a held note.
    p = bar_params(c.onset);
    p.held_note = 1;
    rg_analyze(c.x.data(), int(c.x.size()), &p, &r, 48000.0);
    expect_sane(r, c.name);
  }
  rg_analysis r;
  EXPECT_EQ(rg_analyze(nullptr, 100, nullptr, &r, 48000.0), RG_ERR_NOTHING);
  EXPECT_EQ(rg_analyze(tone.data(), int(tone.size()), nullptr, &r, 0.0), RG_ERR_NOTHING);
  EXPECT_EQ(rg_analyze(tone.data(), int(tone.size()), nullptr, nullptr, 48000.0), RG_ERR_NOTHING);
}

TEST(SingleTone, NullParamsMeanTheDefaults) {
  const std::vector<float> x = struck({{440.0, 0.5, 0.5}}, 48000.0, kNoiseDb);
  rg_analysis r;
  // Onset 0: the pre-roll noise is analysed as sound, and still the tone wins.
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), nullptr, &r, 48000.0), 0);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 440.0)), 0.05);
  EXPECT_EQ(r.snr_db, 0.0f);  // no pre-roll, no noise floor
}
