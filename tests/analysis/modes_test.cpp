/*
 * Feeds synthetic struck tones with known partials to the mode analysis and compares the modes it
 * returns with what was put in. The tests cover the four mode rules (0 to 3), which decide the
 * partials that fill a limited number of places, and then the input limits and broken signals.
 * Results come back in rising frequency whatever the rule, so tests index the output by pitch and
 * not by strength. A returned count below the number asked for is a normal result.
 */
#include "analysis/modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "analysis/cents.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

using rg_test::partial;
using rg_test::struck;

namespace {

// The Multi-tone view's parameters.
rg_analysis_params multi_params(int rule) {
  // The 4800 is the onset in samples, 100 ms at 48 kHz. The edge tests below build on it, with an
  // input that ends there and a clipped stretch that starts there.
  rg_analysis_params p = rg_test::bar_params(4800);
  p.max_hz = 16000.0f;
  p.mode_rule = rule;
  return p;
}

std::vector<double> freqs_of(const rg_analysis* m, int n) {
  std::vector<double> f;
  for (int i = 0; i < n; ++i) f.push_back(m[i].freq_hz);
  return f;
}

}  // namespace

TEST(Modes, MarimbaBarWithTheExpectedPlaces) {
  for (double f1 : {130.81, 220.0, 523.25}) {
    // The upper partials lie 23.7 and 38.4 semitones above the first, close to the expected places
    // but not on them, so the rule has to search around each place. They are listed in rising
    // frequency because the loop pairs m[i] with bar[i].
    const std::vector<partial> bar = {{f1, 0.4, 0.6, 0.1}, {3.93 * f1, 0.25, 0.25, 0.7}, {9.2 * f1, 0.15, 0.1, 1.9}};
    const std::vector<float> x = struck(bar);
    const rg_analysis_params p = multi_params(2);
    rg_analysis m[3];
    ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 3, 48000.0), 3) << f1;
    for (int i = 0; i < 3; ++i) {
      const double err = rg_cents(m[i].freq_hz, bar[std::size_t(i)].freq_hz);
      std::printf("  [modes] bar %.2f Hz, mode %d: %+.5f cent, decay %.1f ms\n", f1, i + 1, err, m[i].decay_ms);
      EXPECT_LT(std::fabs(err), 0.05) << f1 << " mode " << i;
      // The ringing time may be off by 3 percent: a partial with 0.6 s must give 600 ms within 18
      // ms.
      EXPECT_NEAR(m[i].decay_ms, 1000.0 * bar[std::size_t(i)].tau_s, 0.03 * 1000.0 * bar[std::size_t(i)].tau_s);
      EXPECT_EQ(m[i].valid, 1);
    }
  }
}

TEST(Modes, MissingExpectedPlaceGoesToTheStrongestOutsideTwoSemitones) {
  // No mode near 40 semitones; a strong partial at 2.76 x and a weaker one
  // right beside the fundamental.
  const double f1 = 220.0;
  // 2.76 x is 17.6 semitones up and may take the empty place. 1.08 x is only 1.3 semitones up,
  // inside the excluded two.
  const std::vector<float> x =
      struck({{f1, 0.3, 0.6}, {3.93 * f1, 0.2, 0.3}, {2.76 * f1, 0.25, 0.3}, {1.08 * f1, 0.2, 0.4}});
  const rg_analysis_params p = multi_params(2);
  rg_analysis m[3];
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 3, 48000.0), 3);
  EXPECT_NEAR(m[0].freq_hz, f1, 0.01);
  // The substitute stands in for the third place but is returned second, since the output is
  // sorted by frequency.
  EXPECT_NEAR(m[1].freq_hz, 2.76 * f1, 0.05);
  EXPECT_NEAR(m[2].freq_hz, 3.93 * f1, 0.05);
}

TEST(Modes, BeatingPartnerIsReportedThroughTheStrongerMode) {
  const std::vector<float> x = struck({{440.0, 0.3, 0.8}, {460.0, 0.15, 0.8}, {1500.0, 0.1, 0.5}});
  const rg_analysis_params p = multi_params(0);
  rg_analysis m[3];
  // Three modes are asked for and three partials sound, yet two come back: 460 Hz appears only as
  // the close tone of 440 Hz.
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 3, 48000.0), 2);
  EXPECT_NEAR(m[0].freq_hz, 440.0, 0.02);
  EXPECT_EQ(m[0].close_state, 1);
  EXPECT_NEAR(m[0].close_hz, 460.0, 0.05);
  EXPECT_NEAR(m[1].freq_hz, 1500.0, 0.02);
}

TEST(Modes, StrongestRuleTakesTheHighestScoresInFrequencyOrder) {
  const std::vector<float> x = struck({{220.0, 0.2, 0.5}, {880.0, 0.15, 0.5}, {1000.0, 0.3, 0.5}, {1760.0, 0.05, 0.5}});
  const rg_analysis_params p = multi_params(0);
  rg_analysis m[3];
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 3, 48000.0), 3);
  const std::vector<double> f = freqs_of(m, 3);
  // 1760 Hz is the weakest and drops out. 1000 Hz is the strongest and still comes last.
  EXPECT_NEAR(f[0], 220.0, 0.01);
  EXPECT_NEAR(f[1], 880.0, 0.01);
  EXPECT_NEAR(f[2], 1000.0, 0.01);
}

TEST(Modes, IgnoreCloseTonesPassesOverAModeWithinTwoSemitones) {
  // 460 Hz is 78 cents above 440 Hz and weaker than it, but stronger than 1500 Hz.
  const std::vector<float> x = struck({{440.0, 0.3, 0.5}, {460.0, 0.2, 0.5}, {1500.0, 0.1, 0.5}});
  rg_analysis m[2];
  rg_analysis_params p = multi_params(0);
  // A narrow band keeps each fit to its own tone.
  p.band_cents = 25.0f;
  // With the check on, 460 Hz could be reported as the partner of 440 Hz, as in the beating test,
  // and not as a mode of its own.
  p.check_close = 0;
  // Rule 0 goes by strength alone, so the two places go to 440 and 460 Hz. This shows that 460 Hz
  // is found at all, without which the rule 1 result below would prove nothing.
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 2, 48000.0), 2);
  EXPECT_NEAR(m[1].freq_hz, 460.0, 0.02);
  p.mode_rule = 1;
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 2, 48000.0), 2);
  EXPECT_NEAR(m[0].freq_hz, 440.0, 0.02);
  EXPECT_NEAR(m[1].freq_hz, 1500.0, 0.02);
}

TEST(Modes, LowestFirstReturnsEveryCleanModeOfABell) {
  const double ratios[] = {0.5, 1.0, 1.2, 1.5, 2.0, 2.5, 2.67, 3.0, 4.0};
  std::vector<partial> bell;
  // Amplitudes cycle through 0.08, 0.09 and 0.10 while the ringing times fall from 1.2 s to 0.4 s,
  // so neither strength nor duration follows the frequency order.
  for (int i = 0; i < 9; ++i) bell.push_back({400.0 * ratios[i], 0.08 + 0.01 * (i % 3), 1.2 - 0.1 * i, 0.3 * i});
  const std::vector<float> x = struck(bell);
  rg_analysis_params p = multi_params(3);
  p.min_hz = 40.0f;
  p.max_span_ms = 3000.0f;
  p.candidates = 16;
  rg_analysis m[16];
  // With room for 16, exactly nine means that no partial was lost and none was invented.
  ASSERT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 16, 48000.0), 9);
  for (int i = 0; i < 9; ++i) EXPECT_LT(std::fabs(rg_cents(m[i].freq_hz, bell[std::size_t(i)].freq_hz)), 0.05) << i;
}

TEST(Modes, ShortRingersAndFewCyclesAreNotModes) {
  // 100 Hz ringing 50 ms makes 5 cycles per ringing time; 3000 Hz ringing
  // 10 ms is a short ringer beside a longer mode.
  const std::vector<float> x = struck({{1000.0, 0.2, 0.5}, {100.0, 0.5, 0.05}, {3000.0, 0.5, 0.01}});
  const rg_analysis_params p = multi_params(0);
  rg_analysis m[3];
  const int n = rg_analyze_modes(x.data(), int(x.size()), &p, m, 3, 48000.0);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(m[0].freq_hz, 1000.0, 0.01);
}

TEST(Modes, EdgesOfTheInput) {
  const std::vector<float> x = struck({{440.0, 0.5, 0.5}});
  const rg_analysis_params p = multi_params(0);
  // Sized for the cap of 16 modes: the call below that asks for 100 relies on that cap to stay
  // inside the array.
  rg_analysis m[16];
  EXPECT_EQ(rg_analyze_modes(x.data(), int(x.size()), &p, m, 0, 48000.0), 0);
  EXPECT_EQ(rg_analyze_modes(x.data(), 4800, &p, m, 3, 48000.0), 0);  // nothing after the onset
  EXPECT_EQ(rg_analyze_modes(nullptr, 100, &p, m, 3, 48000.0), 0);
  // At most 16 modes whatever the caller asks; null params are the defaults.
  EXPECT_LE(rg_analyze_modes(x.data(), int(x.size()), &p, m, 100, 48000.0), 16);
  EXPECT_GE(rg_analyze_modes(x.data(), int(x.size()), nullptr, m, 3, 48000.0), 1);
  // Clipped strike: analysed after it, every mode marked.
  std::vector<float> c = x;
  for (int i = 4800; i < 4900; ++i) c[std::size_t(i)] = -1.0f;
  ASSERT_EQ(rg_analyze_modes(c.data(), int(c.size()), &p, m, 3, 48000.0), 1);
  EXPECT_EQ(m[0].clipped, 1);
  // This clipped sample leaves only 99 samples after it, too few to analyse, so the result drops
  // to no modes.
  c[c.size() - 100] = 1.0f;
  EXPECT_EQ(rg_analyze_modes(c.data(), int(c.size()), &p, m, 3, 48000.0), 0);
}

TEST(Modes, HostileInputGivesNoModesOrFiniteOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::vector<float>> inputs = {{},
                                            {0.5f},
                                            std::vector<float>(200000, 0.0f),
                                            std::vector<float>(200000, 0.3f),
                                            rg_test::white_noise(200000, 0.2, 9),
                                            rg_test::uniform_noise(200000, 10)};
  std::vector<float> square(200000);
  // The sign flips every 40 samples, a 600 Hz square wave at 48 kHz.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 0.9f : -0.9f;
  inputs.push_back(square);
  std::vector<float> with_nan = struck({{440.0, 0.5, 0.5}});
  with_nan[20000] = nan;
  inputs.push_back(with_nan);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    for (int rule = 0; rule < 4; ++rule) {
      rg_analysis_params p = multi_params(rule);
      p.candidates = 16;
      rg_analysis m[16];
      const int n = rg_analyze_modes(inputs[k].data(), int(inputs[k].size()), &p, m, 16, 48000.0);
      // The count is left open because noise may or may not yield a mode; what is returned must be
      // valid, finite and in order.
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 16);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(m[i].valid, 1) << k;
        EXPECT_TRUE(std::isfinite(m[i].freq_hz) && std::isfinite(m[i].decay_ms) && std::isfinite(m[i].fit_quality) &&
                    std::isfinite(m[i].close_db) && std::isfinite(m[i].close_hz))
            << k;
        if (i > 0) {
          EXPECT_LE(m[i - 1].freq_hz, m[i].freq_hz);
        }
      }
    }
    // The signal with the NaN must stay the last one pushed, since this stricter check finds it by
    // position.
    if (k == inputs.size() - 1) {
      rg_analysis m[3];
      const rg_analysis_params p = multi_params(0);
      EXPECT_EQ(rg_analyze_modes(inputs[k].data(), int(inputs[k].size()), &p, m, 3, 48000.0), 0);
    }
  }
}
