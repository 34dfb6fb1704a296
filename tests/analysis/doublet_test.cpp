// Split partials as the struck-metal job measures them: a partial ringing as
// two close components, a few hertz apart and a few dB apart, comes back as
// one mode at its stronger component, with the weaker one, its level and its
// ringing time in the close-tone fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/cents.h"
#include "analysis/modes.h"
#include "tests/support/params.h"
#include "tests/support/split_signals.h"

using rg_test::split_partial;

namespace {

constexpr double kRate = 48000.0;

// The struck-metal job's parameters on a capture of 0.1 s pre-roll and 1.5 s
// of sound; without split, a bar's close-tone rule.
rg_analysis_params metal_params(bool split) {
  rg_analysis_params p = rg_test::metal_params(4800);
  p.split_partials = split ? 1 : 0;
  return p;
}

std::vector<float> capture(const std::vector<split_partial>& p, std::uint32_t seed) {
  rg_test::strike_shape s;
  s.preroll_s = 0.1;
  s.sound_s = 1.5;
  s.seed = seed;
  return rg_test::split_strike(p, s);
}

// The mode within a quarter tone of f, or null.
const rg_analysis* mode_at(const rg_analysis* m, int n, double f) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(rg_cents(m[i].freq_hz, f)) < 50) return &m[i];
  return nullptr;
}

struct SplitCase {
  double f, split, second_db;
};

int measure(const std::vector<float>& x, bool split, rg_analysis m[16]) {
  const rg_analysis_params p = metal_params(split);
  return rg_analyze_modes(x.data(), int(x.size()), &p, m, 16, kRate);
}

// A pair whose stretch holds half a beat or more: the stronger component to
// a thousandth of a cent, the weaker one, its level and its ringing time as
// the strike made them, above and below the stronger one.
TEST(SplitPartials, MeasuredAsThePairTheyAre) {
  const SplitCase cases[] = {
      {165.9, 1.0, -4}, {331.7, 1.0, -4}, {331.7, 0.5, -4}, {663.5, 5.0, -3}, {1046.5, 2.0, -6}, {261.6, -1.0, -4},
  };
  for (const SplitCase& c : cases) {
    for (std::uint32_t seed : {1u, 2u}) {
      const std::vector<float> x = capture({{c.f, 0.1, 1.5, c.split, c.second_db}, {c.f * 2.76, 0.05, 0.8}}, seed);
      rg_analysis m[16];
      const int n = measure(x, true, m);
      const rg_analysis* a = mode_at(m, n, c.f);
      ASSERT_NE(a, nullptr) << c.f << " Hz split " << c.split << ", seed " << seed;
      EXPECT_EQ(n, 2) << "the weaker component is no mode of its own";
      ASSERT_EQ(a->close_state, RG_CLOSE_FOUND) << c.f << " Hz split " << c.split << ", seed " << seed;
      EXPECT_NEAR(rg_cents(a->freq_hz, c.f), 0.0, 0.005) << c.f << " Hz split " << c.split;
      EXPECT_NEAR(a->close_hz, c.f + c.split, 0.002) << c.f << " Hz split " << c.split;
      EXPECT_NEAR(a->close_db, c.second_db, 0.1);
      EXPECT_NEAR(a->decay_ms, 1500, 15);
      EXPECT_NEAR(a->close_decay_ms, 1200, 12);
    }
  }
}

// Where the pair cannot be told apart the partial is still one clean mode;
// and a bar's measurement keeps its own rule, no pair closer than 15 cents.
TEST(SplitPartials, TooCloseOrOnABarStaysOneTone) {
  struct Case {
    double split;
    bool metal;
  };
  for (const Case c : {Case{0.3, true}, Case{1.0, false}, Case{2.0, false}}) {
    const std::vector<float> x = capture({{331.7, 0.1, 1.5, c.split, -4}}, 1);
    rg_analysis m[16];
    const int n = measure(x, c.metal, m);
    const rg_analysis* a = mode_at(m, n, 331.7);
    ASSERT_NE(a, nullptr) << c.split;
    EXPECT_NE(a->close_state, RG_CLOSE_FOUND) << c.split;
    EXPECT_NEAR(rg_cents(a->freq_hz, 331.7), 0.0, 2.0) << c.split;
  }
}

}  // namespace
