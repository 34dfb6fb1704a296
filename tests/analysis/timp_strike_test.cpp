#include "analysis/timp_strike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "analysis/cents.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"

namespace {

constexpr double kRate = 4000.0;  // the decimated rate the engine measures at
constexpr double kPre = 0.3;      // the engine's buffer starts 0.3 s before the strike
constexpr int kStrike = 1200;     // kPre × kRate
constexpr double kLaunch = 0.67;  // and ends 0.67 s after it

rg_timp_params params(float weight = 30.0f) {
  rg_timp_params p;
  rg_timp_defaults(&p);
  p.weight = weight;
  return p;
}

// The buffer the engine hands over for one strike.
std::vector<float> take(const rg_test::timpani_shape& s, double noise_db = -70.0, std::uint32_t seed = 7) {
  return rg_test::timpani_take(s, kRate, kPre, kPre + kLaunch, noise_db, seed);
}

struct Measured {
  int ok;
  rg_timp_result r;
};

Measured measure(const std::vector<float>& x, const rg_timp_params& p, int clip = -1) {
  Measured m{};
  m.ok = rg_timp_measure(x.data(), int(x.size()), kStrike, clip, &p, &m.r, kRate);
  return m;
}

// The amplitude-squared weighted mean of the principal's true frequency over
// t_lo … t_hi, on the tracker's 2.5 ms grid: what a reading of that span
// should give.
double expected_mean(const rg_test::timpani_shape& s, double t_lo, double t_hi,
                     const std::function<double(double)>& weight = nullptr) {
  double sw = 0, sf = 0;
  for (double t = t_lo; t <= t_hi + 1e-9; t += 0.0025) {
    double w = std::exp(-2.0 * t / s.tau_s);
    if (weight) w *= weight(t);
    sw += w;
    sf += w * rg_test::timpani_glide_hz(s, t);
  }
  return sf / sw;
}

// Every number a reading carries is finite.
void expect_finite(const rg_timp_result& r) {
  for (double v : {r.principal_hz, r.settled_hz, r.attack_hz, r.attack_raw_hz, r.strike_hz, r.thump_hz})
    EXPECT_TRUE(std::isfinite(v));
  for (float v : {r.level_db, r.peak_amp, r.noise_amp, r.ratios[0], r.ratios[1], r.ratios[2]})
    EXPECT_TRUE(std::isfinite(v));
  for (float v : r.curve_hz) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace

TEST(TimpStrike, ReadsASteadyStrikeAtItsPrincipalWithPartnersAndThump) {
  for (double f0 : {98.0, 130.8, 196.0, 262.0}) {
    rg_test::timpani_shape s;
    s.f0_hz = f0;
    const Measured m = measure(take(s), params());
    ASSERT_EQ(m.ok, 1) << f0;
    const rg_timp_result& r = m.r;
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.error, 0);
    for (double v : {r.principal_hz, r.settled_hz, r.attack_hz, r.strike_hz})
      EXPECT_NEAR(rg_cents(v, f0), 0.0, 0.5) << f0 << " " << v;
    EXPECT_EQ(r.have_attack, 1);
    EXPECT_EQ(r.partners, 3);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(r.ratios[q], s.partner_ratio[q], 0.003) << f0 << " " << q;
    EXPECT_NEAR(r.thump_hz, s.thump_ratio * f0, 2 * kRate / (4 * 512)) << f0;  // within two bins
    EXPECT_EQ(r.joint_modes, 5);                                               // principal, partners, thump
    EXPECT_EQ(r.clipped, 0);
    EXPECT_EQ(r.attack_unclear, 0);
    EXPECT_GT(r.peak_amp, 0.25f);
    EXPECT_LT(r.noise_amp, 0.001f);
    for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
      if (rg_timp_curve_time(j) > 0.6) {
        EXPECT_EQ(r.curve_hz[j], 0.0f) << j;
      } else if (rg_timp_curve_time(j) > 0.05) {
        EXPECT_NEAR(rg_cents(r.curve_hz[j], f0), 0.0, 0.5) << f0 << " " << j;
      }
    }
  }
}

TEST(TimpStrike, AGlideReadsAsTheFormulasGiveForIt) {
  struct Case {
    double f0, cents, tau;
  };
  for (const Case& c : {Case{130.8, 30.0, 0.15}, Case{196.0, 40.0, 0.3}, Case{174.6, 25.0, 0.1}}) {
    rg_test::timpani_shape s;
    s.f0_hz = c.f0;
    s.glide_cents = c.cents;
    s.glide_tau_s = c.tau;
    for (float w : {30.0f, 70.0f}) {
      const Measured m = measure(take(s), params(w));
      ASSERT_EQ(m.ok, 1) << c.f0;
      const rg_timp_result& r = m.r;
      const double attack = expected_mean(s, 0.015, 0.08);
      const double settled = expected_mean(s, 0.25, 0.6);
      EXPECT_NEAR(rg_cents(r.attack_hz, attack), 0.0, 0.3) << c.f0;
      EXPECT_NEAR(rg_cents(r.settled_hz, settled), 0.0, 0.3) << c.f0;
      // The strike reading weights the ring log-normally around τ.
      const double tau = 0.4 * std::pow(0.1125, w / 100.0);
      const double strike = expected_mean(s, 0.015, 0.6, [tau](double t) {
        const double l = std::log(t / tau) / 0.35;
        return std::exp(-0.5 * l * l);
      });
      EXPECT_NEAR(rg_cents(r.strike_hz, strike), 0.0, 0.5) << c.f0 << " " << w;
      EXPECT_GT(rg_cents(r.attack_hz, r.settled_hz), 0.5 * c.cents * std::exp(-0.08 / c.tau));
      // The curve follows the glide where it is drawn.
      for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
        const double tj = rg_timp_curve_time(j);
        if (tj < 0.03 || tj > 0.6) continue;
        const double dt = std::max(0.005, 0.25 * tj);
        EXPECT_NEAR(rg_cents(r.curve_hz[j], expected_mean(s, tj - dt, tj + dt)), 0.0, 1.0) << c.f0 << " " << j;
      }
    }
  }
}

TEST(TimpStrike, WeightZeroGivesTheSettledNoteAndAHundredTheAttack) {
  rg_test::timpani_shape s;
  s.f0_hz = 147.0;
  s.glide_cents = 30.0;
  const std::vector<float> x = take(s);
  const Measured w0 = measure(x, params(0.0f)), w100 = measure(x, params(100.0f));
  ASSERT_EQ(w0.ok, 1);
  ASSERT_EQ(w100.ok, 1);
  EXPECT_EQ(w0.r.strike_hz, w0.r.settled_hz);
  EXPECT_EQ(w100.r.strike_hz, w100.r.attack_hz);
  EXPECT_GT(rg_cents(w100.r.strike_hz, w0.r.strike_hz), 10.0);
  // Weights beyond the ends count as the ends.
  EXPECT_EQ(measure(x, params(-20.0f)).r.strike_hz, w0.r.strike_hz);
  EXPECT_EQ(measure(x, params(250.0f)).r.strike_hz, w100.r.strike_hz);
  // Without a usable attack (every attack window reaches back to a clip),
  // a hundred percent gives the settled note.
  const Measured blind = measure(x, params(100.0f), kStrike + int(0.09 * kRate));
  ASSERT_EQ(blind.ok, 1);
  EXPECT_EQ(blind.r.have_attack, 0);
  EXPECT_EQ(blind.r.strike_hz, blind.r.settled_hz);
  EXPECT_EQ(blind.r.attack_hz, blind.r.settled_hz);
  EXPECT_EQ(blind.r.attack_raw_hz, blind.r.settled_hz);
}

TEST(TimpStrike, AClipMarksTheStrikeAndItsAttackByWhereItFell) {
  rg_test::timpani_shape s;
  s.f0_hz = 160.0;
  const std::vector<float> x = take(s);
  struct Case {
    int clip;
    int clipped, attack_clipped;
  };
  for (const Case& c : {Case{-1, 0, 0}, Case{kStrike - int(0.05 * kRate), 0, 0},
                        Case{kStrike - int(0.02 * kRate), 0, 1}, Case{kStrike + int(0.01 * kRate), 1, 1}}) {
    const Measured m = measure(x, params(), c.clip);
    ASSERT_EQ(m.ok, 1) << c.clip;
    EXPECT_EQ(m.r.clipped, c.clipped) << c.clip;
    EXPECT_EQ(m.r.attack_clipped, c.attack_clipped) << c.clip;
    EXPECT_NEAR(rg_cents(m.r.settled_hz, 160.0), 0.0, 0.5) << c.clip;
  }
}

TEST(TimpStrike, TheOvertoneOfALowerPrincipalIsNotTakenForTheNote) {
  // A weak principal whose 1.5 partner is far the strongest peak in range
  // and has a strong partner of its own (the drum's 2.25 mode): by score
  // alone the partner would win.
  rg_test::timpani_shape s;
  s.f0_hz = 120.0;
  s.amp = 0.02;
  s.partner_amp[0] = 30.0;
  s.partner_amp[1] = 1.0;
  s.partner_amp[2] = 0.5;
  s.thump_ratio = 0;
  std::vector<float> x = take(s);
  rg_test::add_partials(x, {{2.25 * s.f0_hz, 0.5, 0.8, 0.0}}, kRate, kStrike);
  const Measured m = measure(x, params());
  ASSERT_EQ(m.ok, 1);
  EXPECT_NEAR(rg_cents(m.r.principal_hz, s.f0_hz), 0.0, 1.0);
  EXPECT_EQ(m.r.partners, 3);
}

TEST(TimpStrike, ALockedSearchTakesALoneToneThatTheOpenSearchRefuses) {
  rg_test::timpani_shape s;
  s.f0_hz = 155.0;
  s.partner_amp[0] = s.partner_amp[1] = s.partner_amp[2] = 0.0;
  s.thump_ratio = 0;
  const std::vector<float> x = take(s);
  const Measured open = measure(x, params());
  EXPECT_EQ(open.ok, 0);
  EXPECT_EQ(open.r.error, RG_TIMP_NO_PRINCIPAL);
  rg_timp_params locked = params();
  locked.need_partners = 0;
  locked.lo_hz = float(155.56 * std::exp2(-3.0 / 12));  // D♯3 ± 3 semitones
  locked.hi_hz = float(155.56 * std::exp2(3.0 / 12));
  const Measured m = measure(x, locked);
  ASSERT_EQ(m.ok, 1);
  EXPECT_EQ(m.r.partners, 0);
  EXPECT_NEAR(rg_cents(m.r.settled_hz, 155.0), 0.0, 0.5);
  // Outside the locked range it is not found.
  locked.lo_hz = 200.0f;
  locked.hi_hz = 300.0f;
  EXPECT_EQ(measure(x, locked).r.error, RG_TIMP_NO_PRINCIPAL);
}

TEST(TimpStrike, FailuresSayWhy) {
  struct Case {
    const char* what;
    std::vector<float> x;
    int error;
  };
  rg_test::timpani_shape drum;
  drum.f0_hz = 120.0;
  // Too short for two spectral frames (onset + 0.17 s + W).
  std::vector<float> brief = take(drum);
  brief.resize(std::size_t(kStrike + int(0.17 * kRate) + 1024 - 2));
  // A rim knock: a click and a short high ring, no principal.
  std::vector<float> knock = rg_test::white_noise(int((kPre + kLaunch) * kRate), 1e-3, 3);
  const std::vector<float> click = rg_test::white_noise(40, 0.5, 4);
  for (int i = 0; i < 40; ++i) knock[std::size_t(kStrike + i)] += click[std::size_t(i)];
  rg_test::add_partials(knock, {{1100.0, 0.3, 0.03, 0.0}}, kRate, kStrike);
  // The pedal moving fast: each frame hears another note.
  rg_test::timpani_shape pedal;
  pedal.f0_hz = 140.0;
  pedal.drift_cents_per_s = 800.0;
  pedal.thump_ratio = 0;
  std::vector<Case> cases;
  cases.push_back({"brief", brief, RG_TIMP_BRIEF});
  cases.push_back({"rim knock", knock, RG_TIMP_NO_PRINCIPAL});
  cases.push_back({"silence", std::vector<float>(std::size_t((kPre + kLaunch) * kRate)), RG_TIMP_NO_PRINCIPAL});
  cases.push_back({"pedal", take(pedal), RG_TIMP_DISAGREE});
  for (const Case& c : cases) {
    const Measured m = measure(c.x, params());
    EXPECT_EQ(m.ok, 0) << c.what;
    EXPECT_EQ(m.r.valid, 0) << c.what;
    EXPECT_EQ(m.r.error, c.error) << c.what;
    expect_finite(m.r);
  }
  rg_timp_result r;
  const rg_timp_params p = params();
  EXPECT_EQ(rg_timp_measure(nullptr, 100, 0, -1, &p, &r, kRate), 0);
  EXPECT_EQ(r.error, RG_TIMP_BRIEF);
  EXPECT_EQ(rg_timp_measure(brief.data(), 0, 0, -1, &p, &r, kRate), 0);
}

TEST(TimpStrike, AnEarlierRingIsTakenAwayBeforeTheStrikeIsMeasured) {
  struct Case {
    double before_hz, new_hz;
  };
  for (const Case& c : {Case{110.0, 146.8}, Case{146.8, 146.8}, Case{196.0, 130.8}}) {
    rg_test::timpani_shape earlier, now;
    earlier.f0_hz = c.before_hz;
    now.f0_hz = c.new_hz;
    now.amp = 0.2;
    std::vector<float> x = take(now);
    // The earlier strike 1.2 s before this one, still ringing loudly.
    std::vector<float> ring(x.size() + std::size_t(1.2 * kRate), 0.0f);
    rg_test::add_timpani(ring, 0, earlier, kRate);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += ring[i + std::size_t(1.2 * kRate)];
    const Measured m = measure(x, params());
    ASSERT_EQ(m.ok, 1) << c.before_hz << " " << c.new_hz;
    EXPECT_GE(m.r.before_taken_away, 1);
    EXPECT_GE(m.r.before.count, 1);
    EXPECT_NEAR(rg_cents(m.r.settled_hz, c.new_hz), 0.0, 0.5) << c.before_hz << " " << c.new_hz;
    EXPECT_NEAR(rg_cents(m.r.attack_hz, c.new_hz), 0.0, 1.0) << c.before_hz << " " << c.new_hz;
  }
}

TEST(TimpStrike, AVeryLowDrumNearTheBottomOfTheRangeIsStillRead) {
  rg_test::timpani_shape s;
  s.f0_hz = 58.3;  // A♯1, a semitone above the search's lowest note
  const Measured m = measure(take(s), params());
  ASSERT_EQ(m.ok, 1);
  EXPECT_NEAR(rg_cents(m.r.settled_hz, s.f0_hz), 0.0, 0.5);
  EXPECT_NEAR(rg_cents(m.r.attack_hz, s.f0_hz), 0.0, 2.5);  // the thump rings within the attack's windows
  expect_finite(m.r);
}

TEST(TimpStrike, ANoteWeakUnderTheStrikesNoiseHasAnUnclearAttackThatTheReadingLeavesOut) {
  rg_test::timpani_shape s;
  s.f0_hz = 138.6;
  s.amp = 0.05;
  s.thump_ratio = 0;
  std::vector<float> x = take(s);
  // A burst of noise five times the note's amplitude for the first 80 ms.
  const std::vector<float> burst = rg_test::white_noise(int(0.08 * kRate), 0.25, 11);
  for (std::size_t i = 0; i < burst.size(); ++i) x[std::size_t(kStrike) + i] += burst[i];
  const Measured m = measure(x, params(60.0f));
  ASSERT_EQ(m.ok, 1);
  EXPECT_EQ(m.r.attack_unclear, 1);
  EXPECT_EQ(m.r.have_attack, 1);
  EXPECT_EQ(m.r.strike_hz, m.r.settled_hz);
  EXPECT_NEAR(rg_cents(m.r.settled_hz, s.f0_hz), 0.0, 0.5);
}

TEST(TimpStrike, TheAttackSkipLeavesOutTheStrikesFirstMillisecondsFromAHundredAndFiveHertzUp) {
  for (double f0 : {146.8, 98.0}) {
    rg_test::timpani_shape s;
    s.f0_hz = f0;
    s.amp = 0.05;
    s.thump_ratio = 0;
    std::vector<float> x = take(s);
    // The mallet's contact: loud noise for the first 12 ms.
    const std::vector<float> contact = rg_test::white_noise(int(0.012 * kRate), 0.4, 21);
    for (std::size_t i = 0; i < contact.size(); ++i) x[std::size_t(kStrike) + i] += contact[i];
    rg_timp_params p = params();
    const Measured plain = measure(x, p);
    p.attack_skip_s = 0.03;
    const Measured skip = measure(x, p);
    ASSERT_EQ(plain.ok, 1) << f0;
    ASSERT_EQ(skip.ok, 1) << f0;
    if (f0 >= rg_timp_attack_skip_from_hz) {
      EXPECT_GT(std::fabs(rg_cents(plain.r.attack_raw_hz, f0)), 3.0);
      EXPECT_NEAR(rg_cents(skip.r.attack_raw_hz, f0), 0.0, 1.0);
    } else {
      EXPECT_EQ(skip.r.attack_raw_hz, plain.r.attack_raw_hz);  // too low a note for the skip
    }
  }
}
