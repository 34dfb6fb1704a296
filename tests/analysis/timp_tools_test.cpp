/*
 * Checks the timpani signal tools against answers that can be worked out by hand: signals are
 * synthesised with known frequency, level and decay, and the results are compared with closed
 * formulas. The tests share no state, only the small helpers that make a sine, find a peak and own
 * a decimator. The decimator is the one tool here that keeps state between calls, so it must be
 * initialised before samples are pushed, and each signal gets a fresh one. The later tests work
 * directly at 4000 Hz, the rate the decimator delivers from 48000 Hz input.
 */
#include "analysis/timp_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/linear_solve.h"
#include "tests/support/signals.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A decimator that frees itself.
struct Dec {
  rg_timp_dec d{};
  explicit Dec(double rate) { ok = rg_timp_dec_init(&d, rate); }
  ~Dec() { rg_timp_dec_free(&d); }
  int ok;
  // Every output of x.
  std::vector<float> run(const std::vector<float>& x) {
    std::vector<float> out;
    for (float v : x) {
      float y;
      // y holds a value only when the push returns nonzero; it must not be read otherwise.
      if (rg_timp_dec_push(&d, &y, v)) out.push_back(y);
    }
    return out;
  }
};

std::vector<float> sine(double f, double amp, double rate, double seconds) {
  std::vector<float> x(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(amp * std::sin(2 * kPi * f * double(i) / rate));
  return x;
}

// Largest magnitude from index `from` on, which lets a test skip the filter's start. An empty tail
// gives 0, so an upper limit alone would pass on too short a signal.
float peak_after(const std::vector<float>& y, std::size_t from) {
  float m = 0;
  for (std::size_t i = from; i < y.size(); ++i) m = std::max(m, std::fabs(y[i]));
  return m;
}

}  // namespace

TEST(TimpDecimator, FactorTapsRateAndDelayFollowTheInputRate) {
  struct Case {
    double rate;
    int factor, taps;
    double out_rate;
    int delay;
  };
  // In each row taps = 16 × factor + 1 and the delay is (taps - 1) / 2. For 44100 Hz the factor 11
  // gives 44100 / 11 = 4009.0909 Hz, 16 × 11 + 1 = 177 taps and a delay of 88.
  for (const Case& c : {Case{48000, 12, 193, 4000.0, 96}, Case{44100, 11, 177, 4009.0909, 88},
                        Case{96000, 24, 385, 4000.0, 192}, Case{4000, 1, 17, 4000.0, 8}}) {
    Dec dec(c.rate);
    ASSERT_EQ(dec.ok, 1);
    EXPECT_EQ(dec.d.factor, c.factor) << c.rate;
    EXPECT_EQ(dec.d.taps, c.taps) << c.rate;
    EXPECT_NEAR(dec.d.out_rate, c.out_rate, 1e-3) << c.rate;
    EXPECT_EQ(rg_timp_dec_delay(&dec.d), c.delay) << c.rate;
  }
}

TEST(TimpDecimator, GivesOneOutputPerFactorInputs) {
  Dec dec(44100);
  const std::vector<float> y = dec.run(std::vector<float>(44100, 0.0f));
  // Whole-number division: 11 × 4009 = 44099, so the one input left over gives no output yet.
  EXPECT_EQ(y.size(), 44100u / 11u);
}

TEST(TimpDecimator, ConstantInputSettlesToZero) {
  Dec dec(48000);
  const std::vector<float> y = dec.run(std::vector<float>(48000 * 2, 0.5f));
  EXPECT_LT(peak_after(y, y.size() - 400), 1e-4f);  // the last 0.1 s
}

TEST(TimpDecimator, PassesTheDrumsBandAndStopsWhatWouldAlias) {
  Dec pass(48000), stop(48000);
  const std::vector<float> low = pass.run(sine(200.0, 0.5, 48000, 1.0));
  const std::vector<float> high = stop.run(sine(3000.0, 0.5, 48000, 1.0));  // would fold to 1000 Hz
  // One second gives 4000 outputs; the first half is skipped so that the start-up transient
  // doesn't count. The passband may be off by 1 %, while the 3000 Hz tone must fall to a
  // thousandth of its amplitude.
  EXPECT_NEAR(peak_after(low, 2000), 0.5f, 0.005f);
  EXPECT_LT(peak_after(high, 2000), 0.0005f);
}

TEST(TimpDecimator, FreeTwiceIsHarmlessAndAFreedOneGivesNothing) {
  rg_timp_dec d{};
  ASSERT_EQ(rg_timp_dec_init(&d, 48000), 1);
  rg_timp_dec_free(&d);
  rg_timp_dec_free(&d);
  float y = 7;
  // A hundred pushes are more than eight times the factor of 12, so a live decimator would have
  // answered several times. That y keeps its 7 shows that a refused push leaves the output alone.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rg_timp_dec_push(&d, &y, 1.0f), 0);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(rg_timp_dec_init(&d, 0.0), 0);  // no rate, no decimator
  EXPECT_EQ(rg_timp_dec_push(&d, &y, 1.0f), 0);
}

TEST(TimpDrums, RangesRunThreeSemitonesBeyondEachSizesNotes) {
  float lo, hi;
  rg_timp_drum_range(0, &lo, &hi, 440.0);
  // Drum 0 spans the whole range: 55 Hz is A1, three semitones under C2, and 311.127 Hz is D♯4,
  // three above C4. Unknown drum numbers fall back to it.
  EXPECT_NEAR(lo, 55.0f, 1e-4f);
  EXPECT_NEAR(hi, 311.127f, 1e-3f);
  for (int bad : {6, 7, -1, 1000}) {
    float l2, h2;
    rg_timp_drum_range(bad, &l2, &h2, 440.0);
    EXPECT_EQ(l2, lo) << bad;
    EXPECT_EQ(h2, hi) << bad;
  }
  // 26": G♯2 (44) to F3 (53), searched from F2 to G♯3; at A4 = 415 all of it a semitone lower.
  rg_timp_drum_range(3, &lo, &hi, 440.0);
  EXPECT_NEAR(lo, 87.307f, 1e-3f);
  EXPECT_NEAR(hi, 207.652f, 1e-3f);
  float lo415, hi415;
  rg_timp_drum_range(3, &lo415, &hi415, 440.0 * std::exp2(-1.0 / 12.0));
  EXPECT_NEAR(lo415, lo * std::exp2(-1.0 / 12.0), 1e-3);
  EXPECT_NEAR(hi415, hi * std::exp2(-1.0 / 12.0), 1e-3);
}

TEST(TimpDefaults, SearchTheWholeRangeWithPartners) {
  rg_timp_params p;
  rg_timp_defaults(&p);
  EXPECT_EQ(p.lo_hz, 55.0f);
  EXPECT_NEAR(p.hi_hz, 311.127f, 1e-4f);
  EXPECT_EQ(p.need_partners, 1);
  EXPECT_EQ(p.weight, 30.0f);
  EXPECT_EQ(p.attack_skip_s, 0.0);
}

TEST(TimpCurve, IndexOfEachGridTimeIsItsOwnAndOutsideIsMinusOne) {
  EXPECT_DOUBLE_EQ(rg_timp_curve_time(0), 0.015);
  EXPECT_NEAR(rg_timp_curve_time(59), 6.0, 1e-9);
  // The round trip must be exact at every point: a rounding error in the time must not tip it into
  // a neighbouring index.
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) EXPECT_EQ(rg_timp_curve_index(rg_timp_curve_time(j)), j);
  for (double t : {6.5, 0.014, 0.0, -1.0, std::nan("")}) EXPECT_EQ(rg_timp_curve_index(t), -1) << t;
  EXPECT_EQ(rg_timp_curve_index(0.0146), 0);  // a little before the first point still reaches it
}

TEST(TimpSpectrum, ASineLandsInItsPaddedBinWithTheHannGain) {
  const int n = 256;
  const double rate = 4000.0, bin = rate / (4 * n);
  // The tone sits exactly on padded bin 40 (40 × 3.90625 = 156.25 Hz), so its peak isn't lowered
  // by falling between bins. The expected height is 0.8 × 256 / 4 = 51.2.
  const std::vector<float> x = sine(40 * bin, 0.8, rate, 0.2);
  std::vector<float> re(4 * n), im(4 * n), mag(2 * n + 1);
  ASSERT_EQ(rg_timp_spectrum(x.data(), 100, n, re.data(), im.data(), mag.data()), 1);
  int best = 0;
  for (int k = 0; k <= 2 * n; ++k)
    if (mag[std::size_t(k)] > mag[std::size_t(best)]) best = k;
  EXPECT_EQ(best, 40);
  EXPECT_NEAR(mag[40], 0.8 * n / 4, 0.01 * 0.8 * n / 4);  // amplitude / 2 × Hann sum N / 2
  EXPECT_EQ(rg_timp_spectrum(x.data(), 0, 100, re.data(), im.data(), mag.data()), 0);  // no power of two
}

TEST(TimpSolve, SolvesWithPivotingAndRefusesASingularSystem) {
  // A zero in the first pivot place needs a row swap.
  double a[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3};
  // The solver works in place and leaves the solution in b, so the check below multiplies it with
  // untouched copies of the matrix and the right side.
  double b[3] = {5, 6, 13};
  ASSERT_EQ(rg_timp_solve(a, b, 3), 1);
  const double a2[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3};
  const double want[3] = {5, 6, 13};
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(a2[r * 3] * b[0] + a2[r * 3 + 1] * b[1] + a2[r * 3 + 2] * b[2], want[r], 1e-12);
  // The second row is twice the first, so elimination leaves a pivot of 0. The right side fits,
  // giving endless solutions, and the system must still be refused.
  double s[4] = {1, 2, 2, 4};
  double sb[2] = {1, 2};
  EXPECT_EQ(rg_timp_solve(s, sb, 2), 0);
}

// The timpani fits call a system singular sooner than the tone fit does: a
// well-posed system scaled down to pivots near 1e-13 is refused by the one
// and solved by the other with the same solver.
TEST(TimpSolve, RefusesPivotsTheToneFitWouldTake) {
  double a[4] = {2e-13, 1e-13, 1e-13, 3e-13};
  double b[2] = {5e-13, 10e-13};
  EXPECT_EQ(rg_timp_solve(a, b, 2), 0);
  // Fresh copies, as the first call may have changed its arrays. Without the common factor 1e-13
  // the system reads 2x + y = 5 and x + 3y = 10, so x = 1 and y = 3.
  double a2[4] = {2e-13, 1e-13, 1e-13, 3e-13};
  double b2[2] = {5e-13, 10e-13};
  ASSERT_EQ(rg_solve_linear(a2, b2, 2, 1e-300), 1);
  EXPECT_NEAR(b2[0], 1.0, 1e-12);
  EXPECT_NEAR(b2[1], 3.0, 1e-12);
}

TEST(TimpTrack, ReadsAToneNearTheTrackedFrequencyAndItsAmplitude) {
  const double rate = 4000.0;
  const std::vector<float> x = sine(101.0, 0.4, rate, 1.0);
  std::vector<rg_timp_point> pts(400);
  const int k = rg_timp_track(x.data(), int(x.size()), 0, 3999, 10, 1000, rate, 100.0, 20.0, -1, pts.data(), 400);
  ASSERT_GT(k, 200);
  // The Blackman window's response 1 Hz off its centre.
  const int len = int(std::floor(20 * rate / 100 + 0.5)) | 1;
  std::complex<double> sum = 0;
  double wsum = 0;
  for (int i = 0; i < len; ++i) {
    const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (len - 1)) + 0.08 * std::cos(4 * kPi * i / (len - 1));
    sum += w * std::polar(1.0, 2 * kPi * 1.0 * i / rate);
    wsum += w;
  }
  const double gain = std::abs(sum) / wsum;
  for (int i = 0; i < k; ++i) {
    EXPECT_NEAR(pts[std::size_t(i)].hz, 101.0, 0.01) << i;
    EXPECT_NEAR(pts[std::size_t(i)].amp, 0.4 * gain, 0.001) << i;
  }
  // Times lie between two centres, from the origin.
  const int half = int(std::floor(20 * rate / 100 + 0.5)) / 2;
  // With half = 400 the first two centres are 400 and 410, their middle 405, and the origin 1000:
  // (405 - 1000) / 4000 = -0.14875 s. Points before the origin have negative times.
  EXPECT_NEAR(pts[0].t_s, (half + 10 - 5 - 1000) / rate, 1e-6);
  // The last argument is the room in pts: tracking stops at 7 points though the signal holds more.
  EXPECT_EQ(rg_timp_track(x.data(), int(x.size()), 0, 3999, 10, 0, rate, 100.0, 20.0, -1, pts.data(), 7), 7);
}

TEST(TimpTrack, MarksEveryPointWhoseEarlierWindowStartsAtOrBeforeTheClip) {
  const double rate = 4000.0;
  const std::vector<float> x = sine(150.0, 0.4, rate, 1.0);
  std::vector<rg_timp_point> pts(400);
  const int clip = 1500, step = 10;
  const int k = rg_timp_track(x.data(), int(x.size()), 0, 3999, step, 0, rate, 150.0, 20.0, clip, pts.data(), 400);
  const int n = int(std::floor(20 * rate / 150 + 0.5)) | 1, half = n / 2;
  int marked = 0;
  for (int i = 0; i < k; ++i) {
    const int m = half + step * (i + 1);  // this point's later centre
    // A negative amplitude is the mark. The window is 533 samples, half 266, so the earlier window
    // of point i starts at 10 × i; with the clip at 1500 the points 0 to 150 are marked.
    EXPECT_EQ(pts[std::size_t(i)].amp < 0, m - half - step <= clip) << i;
    marked += pts[std::size_t(i)].amp < 0;
  }
  EXPECT_GT(marked, 100);
  EXPECT_LT(marked, k);
}

TEST(TimpTakeAway, RemovesTheModelledRingAtAnOffset) {
  rg_timp_ring_model m{};
  m.count = 2;
  m.freq_hz[0] = 130.0, m.cos_coef[0] = 0.3, m.sin_coef[0] = -0.1, m.decay[0] = -2.0, m.drift[0] = 0.5;
  m.freq_hz[1] = 196.0, m.cos_coef[1] = 0.05, m.sin_coef[1] = 0.2, m.decay[1] = -5.0, m.drift[1] = -1.0;
  m.t0 = 600;
  const double rate = 4000.0;
  const int offset = 900;  // x[j] is sample j + 900 of the fitted signal
  std::vector<float> x(2000);
  for (int j = 0; j < 2000; ++j) {
    double v = 0;
    for (int k = 0; k < 2; ++k) {
      const double t = (j + offset - m.t0) / rate;
      // The frequency's phase counts from sample 0 of the fitted signal, while decay and drift
      // count from t0. At j = 0 that is sample 900, and t = (900 - 600) / 4000 = 0.075 s. Mixing
      // up the two origins would leave a residue.
      const double psi = 2 * kPi * m.freq_hz[k] * (j + offset) / rate + m.drift[k] * t;
      v += std::exp(m.decay[k] * t) * (m.cos_coef[k] * std::cos(psi) - m.sin_coef[k] * std::sin(psi));
    }
    x[std::size_t(j)] = float(v);
  }
  const std::vector<float> before = x;
  rg_timp_take_away(&m, x.data(), 2000, 100, offset, rate);
  // Samples before the start index 100 must stay bit for bit as they were.
  for (int j = 0; j < 100; ++j) EXPECT_EQ(x[std::size_t(j)], before[std::size_t(j)]);
  EXPECT_LT(peak_after(x, 100), 1e-5f);
}

TEST(TimpFollow, ReadsTheRingAndRefusesAJumpOfMoreThanThirtyPercentOrTooLowALevel) {
  const double rate = 4000.0;
  struct Case {
    double tone_hz, amp, follow_hz, min_level;
    double want;  // 0: refused
  };
  // Tones far from the followed frequency are read through the window's
  // side lobes, so they lie between the window's nulls (every 5 Hz here).
  for (const Case& c : {Case{103.0, 0.2, 100.0, 0.01, 103.0}, Case{122.5, 0.2, 100.0, 0.0, 122.5},
                        Case{137.5, 0.2, 100.0, 0.0, 0.0}, Case{67.5, 0.2, 100.0, 0.0, 0.0},
                        Case{100.0, 0.01, 100.0, 0.02, 0.0}, Case{100.0, 0.01, 100.0, 0.005, 100.0}}) {
    const std::vector<float> x = sine(c.tone_hz, c.amp, rate, 0.6);
    float level = -1;
    const double f = rg_timp_follow(x.data(), int(x.size()), &level, rate, c.follow_hz, 0.3, c.min_level);
    if (c.want > 0) {
      EXPECT_NEAR(f, c.want, 0.01) << c.tone_hz << " " << c.amp;
    } else {
      EXPECT_EQ(f, 0.0) << c.tone_hz << " " << c.amp;
    }
    // The level is checked only on the followed frequency, as the window weakens a tone beside it.
    // It is reported even when the tone is refused as too weak.
    if (c.tone_hz == c.follow_hz) {
      EXPECT_NEAR(level, c.amp, 0.01 * c.amp);
    }
  }
  // Too few samples for 30 cycles (or the shortest span): nothing, level 0.
  const std::vector<float> x = sine(100.0, 0.2, rate, 0.25);
  float level = -1;
  EXPECT_EQ(rg_timp_follow(x.data(), int(x.size()), &level, rate, 100.0, 0.3, 0.0), 0.0);
  EXPECT_EQ(level, 0.0f);
  EXPECT_EQ(rg_timp_follow(x.data(), int(x.size()), &level, rate, 0.0, 0.0, 0.0), 0.0);
}
