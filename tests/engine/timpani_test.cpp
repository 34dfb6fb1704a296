// The timpani engine through rg_app_audio: synthetic strikes at the input
// rate, in blocks of 480 as the main loop hands them over.
#include "engine/timpani.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/notes.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"

namespace {

constexpr double kFs = 48000.0;

struct Timpani : ::testing::Test {
  rg_app app;
  std::vector<float> x;  // the input, fed from `at` on
  std::size_t at = 0;
  std::vector<std::string> messages;

  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, kFs), 1);
    app.settings.view = RG_VIEW_TIMPANI;
    rg_app_apply_settings(&app);
    rg_app_timp_clear(&app);
    app.message_hook = [](void* user, const char* text) { static_cast<Timpani*>(user)->messages.emplace_back(text); };
    app.message_user = this;
  }
  void TearDown() override { rg_app_free(&app); }
  // A fresh engine for the next case of a table.
  void reset() {
    TearDown();
    messages.clear();
    SetUp();
  }

  const rg_timp& t() const { return app.timp; }

  // The input: noise for `seconds`, into which strikes are added.
  void quiet(double seconds, double noise_db = -70.0) {
    x = rg_test::white_noise(int(seconds * kFs), std::pow(10.0, noise_db / 20.0), 5);
    at = 0;
  }
  void add(double start_s, const rg_test::timpani_shape& s) { rg_test::add_timpani(x, int(start_s * kFs), s, kFs); }
  // Feeds the input up to `until_s` seconds.
  void feed_to(double until_s) {
    const std::size_t end = std::min(x.size(), std::size_t(until_s * kFs));
    for (; at < end; at += 480) rg_app_audio(&app, x.data() + at, int(std::min<std::size_t>(480, end - at)));
  }
  void feed_all() { feed_to(double(x.size()) / kFs); }
};

rg_test::timpani_shape drum(double f0) {
  rg_test::timpani_shape s;
  s.f0_hz = f0;
  return s;
}

// A plain decaying tone without partners or thump, for the level rules.
rg_test::timpani_shape pure(double f0, double amp) {
  rg_test::timpani_shape s = drum(f0);
  s.amp = amp;
  s.partner_amp[0] = s.partner_amp[1] = s.partner_amp[2] = 0.0;
  s.thump_ratio = 0.0;
  return s;
}

// The amplitude-squared weighted mean of the principal's frequency over a
// span of the ring, on a 2.5 ms grid.
double expected_mean(const rg_test::timpani_shape& s, double t_lo, double t_hi) {
  double sw = 0, sf = 0;
  for (double t = t_lo; t <= t_hi + 1e-9; t += 0.0025) {
    const double w = std::exp(-2.0 * t / s.tau_s);
    sw += w;
    sf += w * rg_test::timpani_glide_hz(s, t);
  }
  return sf / sw;
}

void expect_finite(const rg_timp& t) {
  for (double v : {t.followed_hz, t.strike_reading_hz, t.middle_hz, t.sustain_late_hz, t.timp_shares[0],
                   t.timp_shares[1], t.timp_shares[2], t.timp_reading.attack_hz, t.timp_reading.principal_hz})
    EXPECT_TRUE(std::isfinite(v));
  for (float v : t.timp_curve) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace

TEST_F(Timpani, AStrikeIsMeasuredFollowedSustainedAndBlended) {
  const double f0 = 146.83;  // D3
  quiet(4.0);
  add(0.5, drum(f0));
  feed_to(0.5 + 0.6);
  EXPECT_EQ(t().timp_state, RG_TIMP_WAITING);
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_MEASURING);
  EXPECT_EQ(t().timp_have_reading, 0);
  feed_to(0.5 + 0.7);
  ASSERT_EQ(t().timp_have_reading, 1) << (messages.empty() ? "" : messages.back());
  EXPECT_EQ(t().timp_state, RG_TIMP_FOLLOWING);
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_READING);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "");  // the message line is cleared
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_PENDING);
  for (double v : {t().strike_reading_hz, t().middle_hz, t().timp_reading.attack_hz, t().followed_hz})
    EXPECT_NEAR(rg_cents(v, f0), 0.0, 0.5) << v;
  // Before the sustain is read its share goes to the middle.
  EXPECT_NEAR(t().timp_shares[0], 0.09, 1e-9);
  EXPECT_NEAR(t().timp_shares[1], 0.91, 1e-9);
  EXPECT_EQ(t().timp_shares[2], 0.0);
  const int serial = app.reading_serial;

  feed_to(0.5 + 1.25);
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  EXPECT_NEAR(rg_cents(t().sustain_late_hz, f0), 0.0, 0.5);
  EXPECT_NEAR(rg_cents(t().strike_reading_hz, f0), 0.0, 0.5);
  EXPECT_NEAR(t().timp_shares[0], 0.09, 1e-9);
  EXPECT_NEAR(t().timp_shares[1], 0.42, 1e-9);
  EXPECT_NEAR(t().timp_shares[2], 0.49, 1e-9);
  // The strike's audio is kept once the sustain is read: from half a second
  // before the strike's block to now.
  EXPECT_EQ(app.reading_serial, serial + 1);
  EXPECT_EQ(app.last_tap_kind, 3);
  EXPECT_EQ(t().strike_at_sample, int(0.5 * kFs));
  EXPECT_NEAR(app.last_tap_len, (1.22 + 0.5) * kFs, 0.01 * kFs);

  // The follower fills the curve past the measured 0.6 s.
  feed_to(3.0);
  EXPECT_EQ(t().timp_state, RG_TIMP_FOLLOWING);
  int late = 0;
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
    if (rg_timp_curve_time(j) <= 0.6 || t().timp_curve[j] <= 0) continue;
    EXPECT_NEAR(rg_cents(t().timp_curve[j], f0), 0.0, 0.5) << j;
    ++late;
  }
  EXPECT_GE(late, 8);
  EXPECT_EQ(messages.size(), 1u);
  expect_finite(t());
}

TEST_F(Timpani, AGlideReadsAsTheFormulasGiveForItAndBlendsLinearlyInCents) {
  struct Case {
    double f0, cents, tau;
    int weight;
  };
  for (const Case& c : {Case{130.81, 30.0, 0.15, 30}, Case{196.0, 40.0, 0.3, 60}, Case{123.47, 25.0, 0.2, 100}}) {
    reset();
    app.settings.timp_weight = c.weight;
    rg_app_apply_settings(&app);
    rg_test::timpani_shape s = drum(c.f0);
    s.glide_cents = c.cents;
    s.glide_tau_s = c.tau;
    quiet(2.5);
    add(0.5, s);
    feed_all();
    ASSERT_EQ(t().timp_have_reading, 1) << c.f0;
    ASSERT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED) << c.f0;
    const double attack = expected_mean(s, 0.015, 0.08);
    const double middle = expected_mean(s, 0.25, 0.6);
    const double half = 10.0 / c.f0;  // half a 20-cycle window
    const double sustain = expected_mean(s, 0.6 + half, 1.2 - half);
    EXPECT_NEAR(rg_cents(t().timp_reading.attack_hz, attack), 0.0, 0.5) << c.f0;
    EXPECT_NEAR(rg_cents(t().middle_hz, middle), 0.0, 0.5) << c.f0;
    EXPECT_NEAR(rg_cents(t().sustain_late_hz, sustain), 0.0, 0.5) << c.f0;
    const double w = c.weight / 100.0;
    const double a = w * w, m = 2 * w * (1 - w), sh = (1 - w) * (1 - w);
    const double blend = std::exp(a * std::log(attack) + m * std::log(middle) + sh * std::log(sustain));
    EXPECT_NEAR(rg_cents(t().strike_reading_hz, blend), 0.0, 0.5) << c.f0;
  }
}

TEST_F(Timpani, WeightsZeroAndAHundredAndTheReweighing) {
  rg_test::timpani_shape s = drum(164.81);
  s.glide_cents = 30.0;
  quiet(2.5);
  add(0.5, s);
  feed_to(0.5 + 0.7);
  ASSERT_EQ(t().timp_have_reading, 1);
  const int serial = t().timp_serial;
  app.settings.timp_weight = 0;
  rg_app_timp_reweigh(&app);
  EXPECT_EQ(t().timp_serial, serial + 1);
  EXPECT_NEAR(t().strike_reading_hz, t().middle_hz, 1e-9);  // no sustain yet: the middle
  app.settings.timp_weight = 100;
  rg_app_timp_reweigh(&app);
  EXPECT_NEAR(t().strike_reading_hz, t().timp_reading.attack_hz, 1e-9);
  feed_all();
  ASSERT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  app.settings.timp_weight = 0;
  rg_app_timp_reweigh(&app);
  EXPECT_NEAR(t().strike_reading_hz, t().sustain_late_hz, 1e-9);
  // An attack that clipped has no share: a hundred percent is the middle.
  app.timp.timp_reading.attack_clipped = 1;
  app.settings.timp_weight = 100;
  rg_app_timp_reweigh(&app);
  EXPECT_NEAR(t().strike_reading_hz, t().middle_hz, 1e-9);
  EXPECT_EQ(t().timp_shares[1], 1.0);
  // Without a reading there is nothing to reweigh.
  rg_app_timp_clear(&app);
  const int cleared = t().timp_serial;
  rg_app_timp_reweigh(&app);
  EXPECT_EQ(t().timp_serial, cleared);
  EXPECT_EQ(t().strike_reading_hz, 0.0);
}

TEST_F(Timpani, StrikesCloserThanEightyMillisecondsAreOne) {
  struct Case {
    double gap_s;
    bool second;
  };
  for (const Case& c : {Case{0.05, false}, Case{0.1, true}}) {
    reset();
    quiet(1.0);
    add(0.3, pure(150.0, 0.05));
    add(0.3 + c.gap_s, pure(180.0, 0.4));  // far louder, so only the gap decides
    feed_all();
    EXPECT_EQ(t().timp_last_strike > int64_t(0.3 * kFs) + 480, c.second) << c.gap_s;
  }
}

// A strike into a ring must lift it 3 dB over the ring's peaks as they held:
// a quarter of the ring does not, a strike as loud as the ring still
// sounding does (it went unseen when a strike had to be 6 dB above the last
// 60 ms), and so does one three times as loud.
TEST_F(Timpani, AStrikeIntoARingMustLiftItThreeDecibels) {
  struct Case {
    double ratio;  // the new strike's amplitude against the ring's
    bool strike;
  };
  const double ring_at = std::exp(-0.6 / 1.6);  // the first ring's amplitude, relative, 0.6 s on
  for (const Case& c : {Case{0.25, false}, Case{1.0, true}, Case{3.0, true}}) {
    reset();
    quiet(1.5);
    add(0.3, pure(150.0, 0.2));
    add(0.9, pure(196.0, 0.2 * ring_at * c.ratio));
    feed_all();
    EXPECT_EQ(t().timp_last_strike > int64_t(0.6 * kFs), c.strike) << c.ratio;
  }
}

// A second strike of the same drum, retuned 30 cents down and softer than
// twice the first's ring still sounding, 0.8 s after the first: it ends the
// first's sustain, which read it before (D3 +2.8 c became D3 -15 c; here up
// to 8 c, at two of the six), so the first reads as it does alone, and it is
// measured as a strike of its own. Level alone cannot see every such strike:
// at 1.2 times the ring one meeting it out of phase still goes unseen.
TEST_F(Timpani, ASoftSecondStrikeEndsTheFirstsSustain) {
  const double f1 = 146.832 * std::exp2(2.8 / 1200.0), f2 = f1 * std::exp2(-30.0 / 1200.0);
  rg_test::timpani_shape first = drum(f1);
  quiet(3.0);
  add(0.5, first);
  feed_all();
  ASSERT_EQ(t().timp_have_reading, 1);
  const double alone = t().strike_reading_hz;
  ASSERT_NEAR(rg_cents(alone, f1), 0.0, 1.0);

  // Three onsets a quarter of the principal's period apart: the second
  // strike meets the ring at each phase.
  for (double ratio : {1.6, 2.0}) {
    for (double at : {1.3, 1.3017, 1.3034}) {
      reset();
      quiet(3.0);
      add(0.5, first);
      rg_test::timpani_shape second = drum(f2);
      second.amp = first.amp * std::exp(-(at - 0.5) / first.tau_s) * ratio;
      add(at, second);
      const std::string what = std::to_string(ratio) + " x the ring at " + std::to_string(at) + " s";
      feed_to(at + 0.6);  // past the first's sustain, before the second is measured
      ASSERT_EQ(t().timp_have_reading, 1) << what;
      EXPECT_EQ(t().timp_state, RG_TIMP_WAITING) << what;
      EXPECT_NEAR(rg_cents(t().strike_reading_hz, alone), 0.0, 0.5) << what;
      feed_all();
      EXPECT_NEAR(rg_cents(t().middle_hz, f2), 0.0, 1.0) << what;
    }
  }
}

TEST_F(Timpani, ASecondStrikeMeasuresTheFirstWhenItHasHalfASecondElseDropsIt) {
  const double f1 = 130.81, f2 = 174.61;
  // The second strike three times as loud, to stand out of the first's ring.
  rg_test::timpani_shape second = drum(f2);
  second.amp = 0.9;
  // 0.55 s apart: the first is measured at the second, which waits its 0.67 s.
  quiet(3.0);
  add(0.5, drum(f1));
  add(1.05, second);
  feed_to(1.07);
  ASSERT_EQ(t().timp_have_reading, 1);
  EXPECT_NEAR(rg_cents(t().middle_hz, f1), 0.0, 0.5);
  EXPECT_EQ(t().timp_state, RG_TIMP_WAITING);
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_NONE);  // its ring was cut short
  EXPECT_EQ(messages.size(), 1u);
  feed_to(1.05 + 0.66);
  EXPECT_NEAR(rg_cents(t().middle_hz, f1), 0.0, 0.5);
  feed_to(1.05 + 0.7);
  EXPECT_NEAR(rg_cents(t().middle_hz, f2), 0.0, 0.5);
  EXPECT_EQ(messages.size(), 2u);

  // 0.3 s apart: the first is dropped without a word.
  reset();
  quiet(2.0);
  add(0.5, drum(f1));
  add(0.8, second);
  feed_to(0.82);
  EXPECT_EQ(t().timp_have_reading, 0);
  EXPECT_EQ(t().timp_state, RG_TIMP_WAITING);
  feed_all();
  ASSERT_EQ(t().timp_have_reading, 1);
  EXPECT_NEAR(rg_cents(t().middle_hz, f2), 0.0, 1.0);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Timpani, ClippedStrikesAreMeasuredAroundTheClipOrAgainWithoutIt) {
  struct Case {
    double amp;  // the principal's amplitude: 0.7 clips at the strike, 1.6 for most of a second
    const char* message;
    int clipped;
  };
  const Case cases[] = {
      {0.7, "Input overloaded at the strike \xE2\x80\x94 measured around it. Lower the input level", 1},
      {1.6,
       "Input overloaded through the strike \xE2\x80\x94 measured anyway, may be a little off. Lower the input level",
       2},
  };
  for (const Case& c : cases) {
    reset();
    rg_test::timpani_shape s = drum(146.83);
    s.amp = c.amp;
    quiet(2.0);
    add(0.5, s);
    for (float& v : x) v = std::max(-1.0f, std::min(1.0f, v));  // the converter's limits
    feed_all();
    ASSERT_EQ(t().timp_have_reading, 1) << c.amp;
    EXPECT_EQ(t().timp_reading.clipped, c.clipped) << c.amp;
    EXPECT_EQ(t().timp_reading.attack_clipped, 1) << c.amp;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), c.message);
    EXPECT_NEAR(rg_cents(t().middle_hz, 146.83), 0.0, 1.0) << c.amp;
    // The clipped attack has no share in the reading.
    EXPECT_EQ(t().timp_shares[0], 0.0);
  }
}

TEST_F(Timpani, AStrikeWithoutAPrincipalSaysSoAndKeepsTheLastReading) {
  quiet(3.5);
  rg_test::timpani_shape damped = drum(146.83);
  damped.tau_s = 0.25;  // gone under the noise before the knock
  add(0.5, damped);
  // A rim knock 1.8 s later: a click and a short high ring.
  const std::vector<float> click = rg_test::white_noise(200, 0.2, 9);
  for (int i = 0; i < 200; ++i) x[std::size_t(2.3 * kFs) + std::size_t(i)] += click[std::size_t(i)];
  rg_test::add_partials(x, {{1400.0, 0.5, 0.02, 0.0}}, kFs, int(2.3 * kFs));
  feed_all();
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_FAILED);
  EXPECT_EQ(t().timp_state, RG_TIMP_IDLE);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "No timpani note found (its overtones are missing) \xE2\x80\x94 strike again");
  EXPECT_EQ(t().timp_have_reading, 1);
  EXPECT_NEAR(rg_cents(t().middle_hz, 146.83), 0.0, 0.5);
  EXPECT_EQ(t().timp_last.valid, 0);
  EXPECT_EQ(app.last_tap_kind, 3);  // the knock's audio is kept at once
  expect_finite(t());
}

TEST_F(Timpani, ALockedNoteIsLookedForThreeSemitonesAroundItsStretchedTarget) {
  // A lone tone 2.8 semitones above A2: inside the range when A2 is
  // stretched 25 c up, outside when it is stretched 25 c down.
  const double f = 110.0 * std::exp2(2.8 / 12.0);
  struct Case {
    int stretch;
    bool found;
  };
  for (const Case& c : {Case{25, true}, Case{-25, false}}) {
    reset();
    app.settings.lock = 1;
    app.settings.lock_midi = 45;
    app.settings.stretch_on = 1;
    app.stretch[45] = int8_t(c.stretch);
    rg_app_apply_settings(&app);
    quiet(1.5);
    add(0.3, pure(f, 0.3));
    feed_all();
    EXPECT_EQ(t().timp_have_reading, c.found ? 1 : 0) << c.stretch;
    if (c.found) {
      EXPECT_NEAR(rg_cents(t().middle_hz, f), 0.0, 0.5);
      EXPECT_EQ(t().timp_reading.partners, 0);
    } else {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), "No timpani note near the locked note \xE2\x80\x94 strike again");
    }
  }
}

TEST_F(Timpani, LeavingTheViewDropsAWaitingStrikeSilently) {
  quiet(2.0);
  add(0.5, drum(146.83));
  feed_to(0.7);
  ASSERT_EQ(t().timp_state, RG_TIMP_WAITING);
  app.settings.view = RG_VIEW_SINGLE;
  rg_app_apply_settings(&app);
  feed_all();
  EXPECT_EQ(t().timp_state, RG_TIMP_ENDED);
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_MEASURING);  // the view keeps what it showed
  EXPECT_EQ(t().timp_have_reading, 0);
  for (const std::string& m : messages) EXPECT_EQ(m.find("strike again"), std::string::npos) << m;
}

TEST_F(Timpani, TheRingEndsWhenItFallsUnderItsFloor) {
  rg_test::timpani_shape s = drum(220.0);
  s.tau_s = 0.35;
  quiet(4.0);
  add(0.5, s);
  feed_to(1.3);
  EXPECT_EQ(t().timp_state, RG_TIMP_FOLLOWING);
  feed_all();
  EXPECT_EQ(t().timp_state, RG_TIMP_ENDED);
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_ENDED);
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  EXPECT_EQ(t().timp_have_reading, 1);
}

// A measured strike is taken once, as one tap, with the audio heard of it
// and its measurement, whatever ends its ring: the sustain read, a newer
// strike, leaving the view, Clear. A copy made for a save while it rings
// takes nothing.
TEST_F(Timpani, AMeasuredStrikeIsTakenOnceWhateverEndsItsRing) {
  const double f0 = 130.81, strike_s = 0.5;
  struct Case {
    const char* name;
    double until_s;  // fed this far before the end (a newer strike at 1.5 s when given)
    bool newer;
    std::function<void(rg_app&)> end;
    double heard_s;  // audio kept after the strike
  };
  const auto leave = [](rg_app& a) {
    a.settings.view = RG_VIEW_SINGLE;
    rg_app_apply_settings(&a);
  };
  const Case cases[] = {
      {"its sustain read", 2.5, false, [](rg_app&) {}, 1.22},
      {"a newer strike before its sustain", 1.6, true, [](rg_app&) {}, 1.0},
      {"the view left", 1.3, false, leave, 0.8},
      {"Clear", 1.3, false, [](rg_app& a) { rg_app_timp_clear(&a); }, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    quiet(3.0);
    add(strike_s, drum(f0));
    rg_test::timpani_shape newer = drum(196.0);
    newer.amp = 0.9;  // to stand out of the ring
    if (c.newer) add(1.5, newer);
    feed_to(1.3);
    ASSERT_EQ(t().timp_have_reading, 1);
    const int taps = app.tap_serial;
    rg_app_timp_ready_to_save(&app);  // "Save the last tap" while it rings
    EXPECT_EQ(app.tap_serial, taps);
    EXPECT_EQ(app.last_tap_kind, 3);
    EXPECT_NEAR(app.last_tap_len, (0.5 + 0.8) * kFs, 480);

    feed_to(c.until_s);
    c.end(app);
    feed_to(c.until_s + 0.2);
    EXPECT_EQ(app.tap_serial, taps + 1);
    EXPECT_EQ(app.last_tap_kind, 3);
    EXPECT_EQ(t().strike_at_sample, int(0.5 * kFs));
    EXPECT_EQ(t().timp_saved_strike, int64_t(strike_s * kFs));
    EXPECT_NEAR(rg_cents(t().timp_saved.principal_hz, f0), 0.0, 0.5);
    EXPECT_NEAR(app.last_tap_len, (0.5 + c.heard_s) * kFs, 480);
    // The recording ends where the newer strike's block begins: one strike.
    if (c.newer) {
      EXPECT_EQ(app.last_tap_len, int(1.5 * kFs));
    }
  }
}

TEST_F(Timpani, ClearForgetsTheReadingAndDropsAJobOnItsWay) {
  quiet(2.0);
  add(0.5, drum(146.83));
  feed_all();
  ASSERT_EQ(t().timp_have_reading, 1);
  const int jobs = app.job_serial, serial = t().timp_serial;
  rg_app_timp_clear(&app);
  EXPECT_EQ(app.job_serial, jobs + 1);
  EXPECT_EQ(t().timp_serial, serial + 1);
  EXPECT_EQ(t().timp_have_reading, 0);
  EXPECT_EQ(t().timp_display, RG_TIMP_SHOW_NOTHING);
  EXPECT_EQ(t().strike_reading_hz, 0.0);
  EXPECT_EQ(t().timp_reading.valid, 0);
  for (float v : t().timp_curve) EXPECT_EQ(v, 0.0f);
  for (int i = 0; i < t().timp_ring_size; ++i) ASSERT_EQ(t().timp_ring[i], 0.0f);
  // A job made before the clear is dropped.
  rg_job job{};
  job.kind = RG_JOB_TIMPANI;
  job.serial = jobs;
  job.timp_result.valid = 1;
  job.timp_result.settled_hz = 100.0;
  rg_app_work_done(&app, &job);
  EXPECT_EQ(t().timp_have_reading, 0);
}

TEST_F(Timpani, AChangeOfRateRebuildsTheChainAtTheNewRate) {
  quiet(1.0);
  feed_all();
  ASSERT_NE(t().timp_ring, nullptr);
  rg_app_set_fs(&app, 44100.0);
  EXPECT_EQ(t().timp_ring, nullptr);
  EXPECT_EQ(t().timp_state, RG_TIMP_IDLE);
  rg_app_timp_clear(&app);
  x = rg_test::white_noise(int(2.0 * 44100), 3e-4, 5);
  rg_test::add_timpani(x, int(0.5 * 44100), drum(146.83), 44100);
  for (at = 0; at < x.size(); at += 441) rg_app_audio(&app, x.data() + at, 441);
  EXPECT_NEAR(t().timp_dec.out_rate, 4009.09, 0.01);
  ASSERT_EQ(t().timp_have_reading, 1);
  EXPECT_NEAR(rg_cents(t().middle_hz, 146.83), 0.0, 0.5);
  EXPECT_NEAR(rg_cents(t().sustain_late_hz, 146.83), 0.0, 0.5);
}

TEST_F(Timpani, CountsPastTwoToTheThirtyFirstDoNotWrap) {
  quiet(0.5);
  feed_all();  // builds the chain; 24000 samples, a whole number of decimator steps
  const int64_t big = (int64_t(1) << 31) - int64_t(0.6 * kFs);
  app.timp.timp_in_count = big;
  app.timp.timp_count = big / app.timp.timp_dec.factor;
  app.timp.timp_last_strike = big - int64_t(kFs);
  quiet(2.5);
  add(0.5, drum(146.83));
  feed_all();
  ASSERT_EQ(t().timp_have_reading, 1);
  EXPECT_NEAR(rg_cents(t().middle_hz, 146.83), 0.0, 0.5);
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  EXPECT_GT(t().timp_in_count, int64_t(1) << 31);
}

TEST(TimpaniDrums, NamesAndNotesMatchTheSearchRanges) {
  EXPECT_STREQ(rg_timp_drum_name(0), "Any drum");
  EXPECT_STREQ(rg_timp_drum_notes(3),
               "G\xE2\x99\xAF"
               "2\xE2\x80\x93"
               "F3");
  EXPECT_STREQ(rg_timp_drum_name(7), "Any drum");
  EXPECT_STREQ(rg_timp_drum_name(-1), "Any drum");
  for (int i = 0; i < RG_TIMP_DRUMS; ++i) {
    // The note text names the notes 3 semitones inside each end of the range.
    float lo, hi;
    rg_timp_drum_range(i, &lo, &hi, 440.0);
    rg_note a{}, b{};
    rg_note_from_freq(&a, lo * std::exp2(3.0 / 12), 440.0);
    rg_note_from_freq(&b, hi * std::exp2(-3.0 / 12), 440.0);
    char na[16], nb[16];
    rg_note_name(&a, na, sizeof na);
    rg_note_name(&b, nb, sizeof nb);
    EXPECT_EQ(std::string(rg_timp_drum_notes(i)), std::string(na) + "\xE2\x80\x93" + nb) << i;
  }
  EXPECT_STREQ(rg_timp_drum_name(1), "32\"");
  EXPECT_STREQ(rg_timp_drum_name(5), "20\"");
}

TEST_F(Timpani, TheAttackSkipFollowsTheSettingsEachTimeTheyAreApplied) {
  EXPECT_EQ(t().attack_skip_s, 0.0);
  app.settings.timpani_attack_skip_ms = 20;
  rg_app_apply_settings(&app);
  EXPECT_DOUBLE_EQ(t().attack_skip_s, 0.02);
  app.settings.timpani_attack_skip_ms = 45;  // beyond its range: validated to 30
  rg_app_apply_settings(&app);
  EXPECT_DOUBLE_EQ(t().attack_skip_s, 0.03);
}
