// Knocks (a knuckle on the bench, a mallet on the frame: a short burst of
// decaying noise) against the short rings of real bars, through the
// detector and the Single tone analysis as the program hands a tap over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/detector.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;

// Half a second of room noise, the sound from there, after_s after it.
std::vector<float> room(double noise_db, std::uint32_t seed, int& pre, double after_s = 1.5) {
  pre = int(0.5 * kRate);
  return rg_test::white_noise(pre + int(after_s * kRate), std::pow(10.0, noise_db / 20.0), seed);
}

// A knock: white noise of the given peak level under an envelope that falls
// by 60 dB over its length.
void add_knock(std::vector<float>& x, int at, double len_s, double level, std::uint32_t seed) {
  const int n = int(len_s * kRate);
  const std::vector<float> burst = rg_test::uniform_noise(n, seed ^ 0x9e3779b9u);
  const double tau = len_s / std::log(1000.0);
  for (int i = 0; i < n && at + i < int(x.size()); ++i)
    x[std::size_t(at + i)] += float(level * burst[std::size_t(i)] * std::exp(-i / kRate / tau));
}

// The tap the detector hands over, measured with the given parameters; false
// when no tap completed.
bool tap(const std::vector<float>& x, rg_analysis_params p, rg_analysis& r, double noise_db) {
  rg_detector d{};
  if (!rg_detector_init(&d, kRate, 100.0f, 4000.0f)) return false;
  rg_detector_set_threshold_db(&d, float(std::max(-45.0, noise_db + 20.0)));
  bool got = false;
  const int total = int(x.size());
  for (int at = 0; at < total && !got;) {
    int done = 0;
    const int used = rg_detector_process(&d, x.data() + at, std::min(480, total - at), &done);
    at += used;
    if (done) {
      p.onset = d.preroll;
      rg_analyze(d.capture, d.capture_len, &p, &r, kRate);
      got = true;
    }
    if (used <= 0 && !done) break;
  }
  rg_detector_free(&d);
  return got;
}

rg_analysis_params single_params() { return rg_test::bar_params(0); }
rg_analysis_params resonator_params() {
  rg_analysis_params p = rg_test::bar_params(0);
  p.skip_contact = 0;
  p.check_close = 0;
  p.strength_only = 1;
  return p;
}

// A room and how hard the knock is.
struct room_case {
  double level, noise_db;
};

class Knocks : public ::testing::TestWithParam<room_case> {};

// Knocks of every length from 20 to 120 ms, each with its own noise, soft
// and hard, in a quiet and a noisy room: none reads as a tone in Single tone
// or Resonator tune.
TEST_P(Knocks, AreRefusedAsNotClearTones) {
  const room_case c = GetParam();
  for (double len : {0.02, 0.04, 0.08, 0.12})
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      int pre = 0;
      std::vector<float> x = room(c.noise_db, seed, pre, 0.5);
      add_knock(x, pre, len, c.level, seed);
      for (const rg_analysis_params& p : {single_params(), resonator_params()}) {
        rg_analysis r{};
        ASSERT_TRUE(tap(x, p, r, c.noise_db));
        const std::string what = std::to_string(len * 1000.0) + " ms, seed " + std::to_string(seed);
        EXPECT_FALSE(r.valid && r.fit_quality >= RG_CLEAR_FIT)
            << what << ": read " << r.freq_hz << " Hz, " << r.decay_ms << " ms, fit " << r.fit_quality;
        EXPECT_NE(r.error, RG_ERR_BELOW_RANGE) << what;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, Knocks,
                         ::testing::Values(room_case{0.05, -80.0}, room_case{0.3, -80.0}, room_case{0.9, -80.0},
                                           room_case{0.05, -66.0}, room_case{0.3, -66.0}, room_case{0.9, -66.0},
                                           room_case{0.3, -50.0}, room_case{0.9, -50.0}));

// The knock as the workshop gave it: 6 ms at 4 kHz fitted at 0.68 is marked
// as not a clear tone, with its measure kept.
TEST(Knock, KeepsItsMeasureWithTheReason) {
  int pre = 0;
  std::vector<float> x = room(-66.0, 7, pre, 0.5);
  add_knock(x, pre, 0.08, 0.5, 7);
  rg_analysis r{};
  ASSERT_TRUE(tap(x, single_params(), r, -66.0));
  EXPECT_EQ(r.valid, 0);
  EXPECT_EQ(r.error, RG_ERR_NOT_CLEAR);
  EXPECT_GT(r.freq_hz, 0.0);
  EXPECT_GT(r.decay_ms, 0.0f);
}

// Real rings as short as a high bar's, from a low tube's few cycles to 6 ms
// at 4 kHz, in a quiet and a noisy room: each is read as the tone it is.
TEST(ShortRealRings, AreStillRead) {
  struct ring {
    double f, tau;
  };
  const ring rings[] = {{110.0, 0.010},  {220.0, 0.006},  {440.0, 0.006},  {880.0, 0.010}, {1760.0, 0.006},
                        {3000.0, 0.010}, {4000.0, 0.006}, {4000.0, 0.030}, {2093.0, 0.050}};
  for (const ring& g : rings)
    for (double noise_db : {-66.0, -46.0})
      for (std::uint32_t seed = 1; seed <= 3; ++seed)
        for (const rg_analysis_params& p : {single_params(), resonator_params()}) {
          int pre = 0;
          std::vector<float> x = room(noise_db, seed, pre, 0.5);
          rg_test::add_partials(x, {{g.f, 0.5, g.tau, 0.3 * seed}}, kRate, pre);
          rg_analysis r{};
          ASSERT_TRUE(tap(x, p, r, noise_db));
          const std::string what =
              std::to_string(g.f) + " Hz, " + std::to_string(g.tau * 1000.0) + " ms, " + std::to_string(noise_db);
          ASSERT_EQ(r.valid, 1) << what << ": error " << r.error << ", fit " << r.fit_quality;
          EXPECT_NEAR(r.freq_hz, g.f, 0.002 * g.f) << what;
        }
}

// A tone below the searched range is reported as lying below, with its
// frequency; one just inside is read; a knock in a room that hums below
// the range is not taken for a low tone.
TEST(BelowRange, LowTonesAreNamedAsBelow) {
  struct low_case {
    double f, tau;
    bool below;
  };
  const low_case cases[] = {{41.2, 0.3, true}, {30.9, 0.3, true}, {49.0, 0.3, true}, {55.0, 0.3, false}};
  for (const low_case& c : cases)
    for (double noise_db : {-80.0, -60.0}) {
      int pre = 0;
      std::vector<float> x = room(noise_db, 3, pre, 2.5);
      rg_test::add_partials(x, {{c.f, 0.5, c.tau, 0.2}}, kRate, pre);
      add_knock(x, pre, 0.003, 0.3, 5);  // the mallet's contact, which the detector hears
      rg_analysis r{};
      ASSERT_TRUE(tap(x, single_params(), r, noise_db));
      const std::string what = std::to_string(c.f) + " Hz, noise " + std::to_string(noise_db);
      if (c.below) {
        EXPECT_EQ(r.valid, 0) << what;
        EXPECT_EQ(r.error, RG_ERR_BELOW_RANGE) << what << " read " << r.freq_hz;
        EXPECT_NEAR(r.freq_hz, c.f, 0.01 * c.f) << what;
      } else {
        EXPECT_EQ(r.valid, 1) << what;
        EXPECT_NEAR(r.freq_hz, c.f, 0.01 * c.f) << what;
      }
    }
  // A locked target searches only near itself: nothing is named below.
  int pre = 0;
  std::vector<float> x = room(-80.0, 4, pre, 2.5);
  rg_test::add_partials(x, {{41.2, 0.5, 0.3, 0.2}}, kRate, pre);
  add_knock(x, pre, 0.003, 0.3, 5);
  rg_analysis_params p = single_params();
  p.target_hz = 440.0;
  rg_analysis r{};
  ASSERT_TRUE(tap(x, p, r, -80.0));
  EXPECT_NE(r.error, RG_ERR_BELOW_RANGE);
}

}  // namespace
