#include "analysis/tone_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

using rg_test::bar_params;
using rg_test::partial;
using rg_test::struck;
using rg_test::tap_shape;

namespace {

// A synthetic baseband: sum of decaying complex exponentials, no noise.
struct synthetic_baseband {
  std::vector<float> I, Q;
  synthetic_baseband(int n, const std::vector<std::array<double, 4>>& tones, double tbar)
      : I(std::size_t(n)), Q(std::size_t(n)) {
    for (int i = 0; i < n; ++i) {
      std::complex<double> z;
      for (const auto& t : tones) {
        z += std::complex<double>(t[0], t[1]) * std::exp(std::complex<double>(-t[2], t[3]) * (i - tbar));
      }
      I[std::size_t(i)] = float(z.real());
      Q[std::size_t(i)] = float(z.imag());
    }
  }
};

}  // namespace

TEST(FitTone, MeasuresFromACoarseStartOffTheTone) {
  const std::vector<float> x = struck({{440.0, 0.5, 0.5}});
  const rg_analysis_params p = bar_params(4800);
  for (double f0 : {436.0, 440.0, 444.5}) {
    rg_analysis r;
    double e = -1;
    rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, f0);
    ASSERT_EQ(r.valid, 1) << f0;
    EXPECT_EQ(r.coarse_hz, f0);
    EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 440.0)), 0.005) << f0;
    EXPECT_NEAR(r.decay_ms, 500.0f, 5.0f) << f0;
    EXPECT_GT(e, 0.0);
    EXPECT_FLOAT_EQ(r.contact_skip_ms, 6.0f);
  }
}

// Without noise, a tone that starts at the onset is measured exactly: the
// points whose filter reaches back before the start are fitted as the
// filter sees the tone from its start (the tone and its mirror image at
// -2 f0 through the filter's taps after the start). Fitting them as if the
// whole filter saw the tone bent the decay by 3 % at 82.4 Hz; leaving them
// out loses most of a short ring.
TEST(FitTone, NoiselessToneIsExactFromItsStart) {
  tap_shape shape;
  shape.noise_db = -400.0;
  const rg_analysis_params p = bar_params(4800);
  for (double f : {50.0, 79.3, 82.4, 131.0, 200.0, 440.0, 2000.0}) {
    const std::vector<float> x = rg_test::make_tap({{f, 0.5, 0.5, 0.4}}, shape);
    rg_analysis r;
    double e = 0;
    rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, f * 1.001);
    ASSERT_EQ(r.valid, 1) << f << " Hz";
    EXPECT_LT(std::fabs(rg_cents(r.freq_hz, f)), 0.001) << f << " Hz";
    EXPECT_NEAR(r.decay_ms, 500.0f, 0.25f) << f << " Hz";
    EXPECT_GT(r.fit_quality, 0.99999f) << f << " Hz";
  }
}

// A low short ringer (60 Hz, 0.1 s: the filter spans 84 ms) is measured
// from its start; fitted as if its filter's start-up were the tone's decay,
// it read 0.7 cent off and 42 % long.
TEST(FitTone, ShortLowRingerIsMeasuredFromItsStart) {
  const std::vector<float> x = struck({{60.0, 0.5, 0.1, 0.4}});
  const rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  double e = 0;
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 60.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 60.0)), 0.05);
  EXPECT_NEAR(r.decay_ms, 100.0f, 1.0f);
  EXPECT_GT(e, 0.0);
}

TEST(FitTone, ContactRemeasurementOnlyForRingingTapsAndNotForHeldNotes) {
  const std::vector<float> x = struck({{880.0, 0.5, 0.4}});
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  double e = 0;
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 880.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_FLOAT_EQ(r.contact_skip_ms, 6.0f);
  p.skip_contact = 0;
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 880.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_EQ(r.contact_skip_ms, 0.0f);
  p.skip_contact = 1;
  p.held_note = 1;
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 880.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_EQ(r.contact_skip_ms, 0.0f);
}

TEST(FitTone, NoPrerollMeansNoNoiseFloor) {
  tap_shape shape;
  shape.preroll_s = 0.0;
  shape.noise_db = -66.0;
  const std::vector<float> x = rg_test::make_tap({{1000.0, 0.5, 0.5}}, shape);
  rg_analysis_params p = bar_params(0);
  rg_analysis r;
  double e = 0;
  rg_fit_tone(x.data(), int(x.size()), &p, 0, &r, &e, 48000.0, 1000.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_EQ(r.snr_db, 0.0f);
  EXPECT_EQ(r.snr_known, 0);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 1000.0)), 0.005);
}

TEST(FitTone, DigitalSilenceBeforeTheOnsetGivesNoInfiniteSnr) {
  tap_shape shape;
  shape.noise_db = -400.0;  // exact zeros in the pre-roll
  const std::vector<float> x = rg_test::make_tap({{3000.0, 0.5, 0.5}}, shape);
  rg_analysis r;
  double e = 0;
  const rg_analysis_params p = bar_params(4800);
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 3000.0);
  ASSERT_EQ(r.valid, 1);
  EXPECT_EQ(r.snr_db, 0.0f);
  EXPECT_EQ(r.snr_known, 0);
}

// The noise floor for every tone the pre-roll allows. 100 ms before the onset
// hold too few values of a low tone's narrow band (a 55 Hz band is 6 Hz
// wide): the noise is measured in a wider band around the tone and scaled to
// the fit's. Where no band clear of 0 Hz fits, or the pre-roll is silence, the
// ratio is not known. Leading zeros (a first tap after start, with less
// pre-roll than the ring holds) are not noise.
TEST(FitTone, NoiseFloorForEveryToneThePrerollAllows) {
  struct snr_case {
    double freq;
    double preroll_s;
    double zeros_s;  // digital silence at the front of the pre-roll
    bool known;
  };
  const snr_case cases[] = {
      {55.0, 0.1, 0.0, true},     {110.0, 0.1, 0.0, true},  {220.0, 0.1, 0.0, true},   {440.0, 0.1, 0.0, true},
      {460.0, 0.1, 0.0, true},    {465.0, 0.1, 0.0, true},  {1000.0, 0.1, 0.0, true},  {4000.0, 0.1, 0.0, true},
      {1000.0, 0.1, 0.085, true}, {440.0, 0.1, 0.07, true}, {100.0, 0.02, 0.0, false}, {40.0, 0.1, 0.0, false},
  };
  const double noise_db = -70.0, sigma = std::pow(10.0, noise_db / 20.0);
  for (const snr_case& c : cases) {
    // A floor rests on four independent values of the noise and scatters by
    // about 3 dB; four taps' mean lies within 1 to 2 dB (and ignoring the
    // zeros would read 8 dB high).
    double mean_db = 0.0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      tap_shape shape;
      shape.preroll_s = c.preroll_s;
      shape.noise_db = noise_db;
      shape.seed = seed;
      std::vector<float> x = rg_test::make_tap({{c.freq, 0.5, 0.5, 0.4}}, shape);
      const int onset = rg_test::onset_index(shape);
      for (int i = 0; i < int(std::lround(c.zeros_s * 48000.0)); ++i) x[std::size_t(i)] = 0.0f;
      rg_analysis_params p = bar_params(onset);
      rg_analysis r;
      double e = 0;
      rg_fit_tone(x.data(), int(x.size()), &p, onset, &r, &e, 48000.0, c.freq);
      ASSERT_EQ(r.valid, 1) << c.freq;
      EXPECT_EQ(r.snr_known, c.known ? 1 : 0) << c.freq << " Hz, " << c.preroll_s << " s";
      if (!c.known) {
        EXPECT_EQ(r.snr_db, 0.0f) << c.freq;
      }
      mean_db += r.snr_db / 4.0;
    }
    if (!c.known) continue;
    // The envelope's peak is half the amplitude; white noise of RMS sigma
    // gives sigma sqrt(2 B / rate) in a band of +-B.
    const double B = std::min(std::max((std::pow(2.0, 100.0 / 1200.0) - 1.0) * c.freq, 2.0), 0.4 * c.freq);
    const double expected = 20.0 * std::log10(0.25 / (sigma * std::sqrt(2.0 * B / 48000.0)));
    EXPECT_NEAR(mean_db, expected, 4.0) << c.freq << " Hz, " << c.zeros_s << " s of zeros";
  }
}

TEST(FitTone, FailuresCarryTheirCodes) {
  const std::vector<float> x = struck({{440.0, 0.5, 0.5}});
  const rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  double e = 5;
  // Nothing after the start.
  rg_fit_tone(x.data(), int(x.size()), &p, int(x.size()) - 10, &r, &e, 48000.0, 440.0);
  EXPECT_EQ(r.valid, 0);
  EXPECT_EQ(r.error, RG_ERR_NOTHING);
  EXPECT_EQ(e, 0.0);
  // Silence: no envelope peak.
  const std::vector<float> zeros(100000, 0.0f);
  rg_fit_tone(zeros.data(), int(zeros.size()), &p, 4800, &r, &e, 48000.0, 440.0);
  EXPECT_EQ(r.error, RG_ERR_NOTHING);
  // A click rings too briefly for 8 envelope points above the threshold.
  std::vector<float> click(100000, 0.0f);
  for (int i = 0; i < 48; ++i)
    click[std::size_t(4800 + i)] = float(0.5 * std::sin(2 * 3.14159265 * 1000 * i / 48000.0));
  rg_fit_tone(click.data(), int(click.size()), &p, 4800, &r, &e, 48000.0, 1000.0);
  EXPECT_EQ(r.valid, 0);
  EXPECT_EQ(r.error, RG_ERR_BRIEF);
  // Nonsense candidates and rates.
  for (double f0 : {0.0, -100.0, std::nan("")}) {
    rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, f0);
    EXPECT_EQ(r.valid, 0);
    EXPECT_NE(r.error, 0);
    EXPECT_TRUE(std::isfinite(r.coarse_hz));
  }
  rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 0.0, 440.0);
  EXPECT_EQ(r.valid, 0);
}

// ---- Close tones -----------------------------------------------------------

struct close_case {
  double freq;
  double tau;
};

class CloseTones : public ::testing::TestWithParam<close_case> {};

TEST_P(CloseTones, BeatingPairThirtyCentsApartTwelveDbDown) {
  const close_case c = GetParam();
  const double weak = c.freq * std::pow(2.0, 30.0 / 1200.0);
  const std::vector<float> x =
      struck({{c.freq, 0.5, c.tau, 0.2}, {weak, 0.5 * std::pow(10.0, -12.0 / 20.0), c.tau, 1.1}});
  const rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  std::printf("  [close] %.1f Hz: strong %+.4f cent, weak %+.4f cent, close_db %.2f, single fit %.4f\n", c.freq,
              rg_cents(r.freq_hz, c.freq), rg_cents(r.close_hz, weak), r.close_db, r.single_fit);
  EXPECT_EQ(r.close_state, 1);
  EXPECT_LT(std::fabs(rg_cents(r.freq_hz, c.freq)), 0.2);
  EXPECT_LT(std::fabs(rg_cents(r.close_hz, weak)), 0.2);
  EXPECT_NEAR(r.close_db, -12.0f, 1.0f);
  EXPECT_NEAR(r.decay_ms, 1000.0 * c.tau, 0.02 * 1000.0 * c.tau);
  EXPECT_NEAR(r.close_decay_ms, 1000.0 * c.tau, 0.05 * 1000.0 * c.tau);
  EXPECT_LT(r.single_fit, 0.99f);
  EXPECT_GE(r.fit_quality, 0.98f);
}

INSTANTIATE_TEST_SUITE_P(Bars, CloseTones,
                         ::testing::Values(close_case{220.0, 1.5}, close_case{440.0, 1.5}, close_case{1000.0, 1.0},
                                           close_case{2500.0, 1.0}));

TEST(CloseTonesEdge, WeakerBelowTheStrongerAndNotCheckedWhenOff) {
  const double weak = 660.0 * std::pow(2.0, -30.0 / 1200.0);
  const std::vector<float> x = struck({{660.0, 0.5, 1.2}, {weak, 0.5 * std::pow(10.0, -12.0 / 20.0), 1.2, 2.0}});
  rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_EQ(r.close_state, 1);
  EXPECT_LT(std::fabs(rg_cents(r.close_hz, weak)), 0.2);
  p.check_close = 0;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_EQ(r.close_state, 0);
  EXPECT_EQ(r.close_hz, 0.0);
}

TEST(CloseTonesEdge, EqualTonesTenCentsApartAreUncertain) {
  const std::vector<float> x = struck({{440.0, 0.3, 1.5, 0.0}, {440.0 * std::pow(2.0, 10.0 / 1200.0), 0.3, 1.5, 0.5}});
  const rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
  EXPECT_NE(r.close_state, 1);
  if (r.valid && r.fit_quality < 0.95f) {
    EXPECT_EQ(r.close_state, 2);
  }
}

// Beating pairs whose beat is shorter than the capture are flagged at every
// frequency: resolved (close_state 1) from 15 cents apart where the stretch
// holds them, else uncertain (2), and the ringing time is the ring's. Before,
// the window of an equal pair 5 c apart at 2500 Hz, struck at a null, ended
// at the next null: decay 50 ms, fit 0.973, a clean tone; one 40 c apart at
// 75 Hz gave its dozen points to no close-tone stage: decay 327 ms, clean.
TEST(CloseTonesEdge, BeatingPairsAreFlaggedAtEveryFrequency) {
  struct pair_case {
    double freq, cents, weak_db, phase2;
    bool resolved;
  };
  const pair_case cases[] = {
      {2500.0, 5.0, 0.0, 3.14159265, false}, {75.0, 40.0, 0.0, 1.9, true},    {55.0, 40.0, 0.0, 1.9, true},
      {55.0, 10.0, 0.0, 1.9, false},         {440.0, 5.0, 0.0, 1.9, false},   {1000.0, 20.0, 0.0, 1.9, true},
      {220.0, 5.0, -12.0, 1.9, false},       {110.0, 10.0, -6.0, 1.9, false},
  };
  for (const pair_case& c : cases) {
    const double upper = c.freq * std::pow(2.0, c.cents / 1200.0);
    const std::vector<float> x =
        struck({{c.freq, 0.25, 0.8, 0.3}, {upper, 0.25 * std::pow(10.0, c.weak_db / 20.0), 0.8, c.phase2}});
    const rg_analysis_params p = bar_params(4800);
    rg_analysis r;
    ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0) << c.freq;
    const std::string what = std::to_string(c.freq) + " Hz +" + std::to_string(c.cents) + " c";
    EXPECT_EQ(r.close_state, c.resolved ? 1 : 2) << what;
    EXPECT_NEAR(r.decay_ms, 800.0f, 40.0f) << what;
    if (c.resolved) {
      const bool low_strong = std::fabs(rg_cents(r.freq_hz, c.freq)) < std::fabs(rg_cents(r.freq_hz, upper));
      EXPECT_LT(std::fabs(rg_cents(r.freq_hz, low_strong ? c.freq : upper)), 0.2) << what;
      EXPECT_LT(std::fabs(rg_cents(r.close_hz, low_strong ? upper : c.freq)), 0.2) << what;
    }
  }
}

// close_db is the sound's level ratio at the onset: the low-pass weakens a
// tone off its centre, and more one that decays fast, so each tone's level is
// divided by the filter's gain at its own decaying pole. Before, a tone 12 dB
// down and 40 c away read -12.69 dB, an equal pair -0.96 dB, and a pair that
// decays fast at 110 Hz 0.9 dB off (an onset rounded to a whole point, too).
TEST(CloseTonesEdge, CloseLevelIsTheSoundsNotTheFiltersAtEachTonesPole) {
  struct level_case {
    double freq, cents, weak_db, tau, weak_tau;
  };
  const level_case cases[] = {
      {440.0, 40.0, -12.0, 0.8, 0.8}, {1000.0, 40.0, 0.0, 0.8, 0.4},     {2500.0, -60.0, -6.0, 0.8, 0.8},
      {220.0, 30.0, -12.0, 0.8, 0.4}, {110.0, -40.0, -6.0, 0.15, 0.105}, {440.0, 30.0, -6.0, 0.3, 0.21},
  };
  for (const level_case& c : cases) {
    const double weak = c.freq * std::pow(2.0, c.cents / 1200.0);
    const std::vector<float> x =
        struck({{c.freq, 0.25, c.tau, 0.3}, {weak, 0.25 * std::pow(10.0, c.weak_db / 20.0), c.weak_tau, 1.9}});
    const rg_analysis_params p = bar_params(4800);
    rg_analysis r;
    ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0) << c.freq;
    ASSERT_EQ(r.close_state, 1) << c.freq << " Hz " << c.cents << " c";
    // The stronger by energy is reported first; its partner's level is then
    // the weaker's against it, or the other way round.
    const bool first_strong = std::fabs(rg_cents(r.freq_hz, c.freq)) < 1.0;
    EXPECT_NEAR(r.close_db, first_strong ? c.weak_db : -c.weak_db, 0.1) << c.freq << " Hz " << c.cents << " c";
  }
}

TEST(CloseTonesEdge, CleanToneNeverEntersTheTwoToneFit) {
  const std::vector<float> x = struck({{440.0, 0.5, 0.5}});
  const rg_analysis_params p = bar_params(4800);
  rg_analysis r;
  ASSERT_EQ(rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0), 0);
  EXPECT_GE(r.fit_quality, 0.9995f);
  EXPECT_EQ(r.close_state, 0);
  EXPECT_EQ(r.single_fit, 0.0f);
}

TEST(TwoToneFit, RecoversBothPolesOfAKnownBaseband) {
  // Two decaying tones in baseband units (per decimated sample).
  const std::vector<std::array<double, 4>> tones = {{0.8, 0.1, 0.004, 0.05}, {-0.1, 0.2, 0.006, -0.03}};
  const double tbar = 60.0;
  synthetic_baseband bb(200, tones, tbar);
  double out[8], res = -1;
  ASSERT_EQ(rg_fit_two_tones(bb.I.data(), bb.Q.data(), 0, 200, out, &res, tbar, 0.004, 0.03, 0.03, 0.3), 1);
  // Tone order is the fit's own; match by frequency.
  const int a = std::fabs(out[3] - 0.05) < std::fabs(out[7] - 0.05) ? 0 : 4;
  const int b = 4 - a;
  EXPECT_NEAR(out[a + 2], 0.004, 1e-6);
  EXPECT_NEAR(out[a + 3], 0.05, 1e-6);
  EXPECT_NEAR(out[b + 2], 0.006, 1e-6);
  EXPECT_NEAR(out[b + 3], -0.03, 1e-6);
  EXPECT_NEAR(out[a], 0.8, 1e-4);
  EXPECT_NEAR(out[b + 1], 0.2, 1e-4);
  EXPECT_LT(res, 1e-8);
  EXPECT_NEAR(rg_two_tone_residual(bb.I.data(), bb.Q.data(), 0, 200, out, tbar), res, 1e-9);

  // The single-tone model is the two-tone one with C2 = 0: its residual is
  // the energy of the tone it leaves out.
  const double only_first[8] = {0.8, 0.1, 0.004, 0.05, 0, 0, 0, 0};
  synthetic_baseband second(200, {tones[1]}, tbar);
  double e2 = 0;
  for (int i = 0; i < 200; ++i)
    e2 += double(second.I[std::size_t(i)]) * second.I[std::size_t(i)] +
          double(second.Q[std::size_t(i)]) * second.Q[std::size_t(i)];
  EXPECT_NEAR(rg_two_tone_residual(bb.I.data(), bb.Q.data(), 0, 200, only_first, tbar), e2, 1e-4 * e2);
}

TEST(TwoToneFit, DegenerateInputIsRefused) {
  std::vector<float> zeros(100, 0.0f);
  double out[8], res = 0;
  // Silence gives no prediction, and a zero band makes the split start's
  // two poles one.
  EXPECT_EQ(rg_fit_two_tones(zeros.data(), zeros.data(), 0, 100, out, &res, 50.0, 0.01, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(rg_fit_two_tones(zeros.data(), zeros.data(), 10, 11, out, &res, 50.0, 0.01, 0.0, 0.0, 0.3), 0);
}
