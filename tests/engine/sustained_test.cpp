#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/sustained.h"
#include "engine/views.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kA4 = 440.0;
constexpr double kLevel = 0.1;  // -20 dBFS, well above the default -45 dB threshold

double up(double f, double cents) { return f * std::exp2(cents / 1200.0); }

// What the view could see after each hop.
struct Hop {
  int state, tone, had_note;
  double newest, latest, average, shown, spread;
  double history[RG_LIVE_HISTORY];
};

struct Sustained : ::testing::Test {
  rg_app app;
  std::vector<Hop> hops;

  void SetUp() override { ASSERT_TRUE(start()); }
  void TearDown() override { rg_app_free(&app); }

  // A fresh engine in Sustained tune, as after entering the view.
  bool start() {
    hops.clear();
    if (!rg_app_init(&app, kRate)) return false;
    app.settings.view = RG_VIEW_SUSTAINED;
    rg_app_apply_settings(&app);
    rg_app_live_clear(&app);
    return true;
  }
  bool restart() {
    rg_app_free(&app);
    return start();
  }

  void use(int response, int average_ms, int display_ms) {
    app.settings.live_response = response;
    app.settings.live_average_ms = average_ms;
    app.settings.live_display_ms = display_ms;
    rg_app_apply_settings(&app);
  }

  // Feeds the samples as the main loop does and notes the follower after
  // every hop.
  void feed(const std::vector<float>& x) {
    int seen = app.live.hop_serial;
    for (size_t at = 0; at < x.size(); at += 480) {
      rg_app_audio(&app, x.data() + at, static_cast<int>(std::min<size_t>(480, x.size() - at)));
      if (app.live.hop_serial == seen) continue;
      seen = app.live.hop_serial;
      const rg_live& l = app.live;
      Hop h{l.state,    l.tone,   l.had_note, l.history[RG_LIVE_HISTORY - 1], l.latest_hz, l.average_hz,
            l.shown_hz, l.spread, {}};
      std::copy(std::begin(l.history), std::end(l.history), h.history);
      hops.push_back(h);
    }
  }

  static std::vector<float> tone(double seconds, std::function<double(double)> hz, double amp = kLevel) {
    return rg_test::held_tone(kRate, seconds, hz, [amp](double) { return amp; });
  }
  static std::vector<float> then(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // A finished analysis as a hop of this view makes it now.
  rg_job job_of(double hz, float fit = 1.0f) const {
    rg_job job{};
    job.kind = RG_JOB_SINGLE;
    job.serial = app.job_serial;
    job.live_flags = app.live.tone ? 1 : 0;
    job.result.valid = 1;
    job.result.freq_hz = hz;
    job.result.fit_quality = fit;
    return job;
  }
  // Delivers one while the sound is held.
  void deliver(double hz, float fit = 1.0f) {
    rg_job job = job_of(hz, fit);
    app.live.held = static_cast<int>(0.5 * kRate);
    rg_app_work_done(&app, &job);
  }
};

// A tone rising 10 cents a second: every hop finds a slightly higher value,
// all of them on the same note.
double rising(double t) { return up(kA4, 10.0 * t); }

TEST_F(Sustained, FirstValueComesAtTheSecondHop) {
  feed(tone(1.0, [](double) { return kA4; }));
  ASSERT_GE(hops.size(), 3u);
  // 0.1 s of sound is less than the 0.12 s an analysis needs.
  EXPECT_EQ(hops[0].newest, 0.0);
  EXPECT_EQ(hops[0].had_note, 0);
  EXPECT_EQ(hops[0].shown, 0.0);
  EXPECT_EQ(hops[1].state, RG_LIVE_TONE);
  EXPECT_EQ(hops[1].tone, 1);
  EXPECT_NEAR(rg_cents(hops[1].newest, kA4), 0.0, 0.01);
  EXPECT_EQ(hops[1].shown, hops[1].newest);
  for (size_t i = 1; i < hops.size(); ++i) EXPECT_NEAR(rg_cents(hops[i].shown, kA4), 0.0, 0.01) << i;
}

TEST_F(Sustained, SteadyValueReadsTheHeldNote) {
  struct Case {
    double hz;
    double fundamental, second, third;  // amplitudes
  };
  // Overtones and a little noise, as from a bowed bar or a sung note; in the
  // last two the second harmonic is stronger than the note itself.
  const Case cases[] = {{55.0, 0.1, 0.04, 0.02}, {220.0, 0.1, 0.04, 0.02}, {440.0, 0.1, 0.04, 0.02},
                        {1000.0, 0.1, 0.0, 0.0}, {3500.0, 0.1, 0.0, 0.0},  {261.63, 0.03, 0.1, 0.02},
                        {659.26, 0.03, 0.1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    ASSERT_TRUE(restart());
    std::vector<float> x = rg_test::white_noise(static_cast<int>(2.0 * kRate), 0.001, 11);
    rg_test::add_partials(x, {{c.hz, c.fundamental, 0}, {2 * c.hz, c.second, 0}, {3 * c.hz, c.third, 0}}, kRate);
    feed(x);
    EXPECT_EQ(hops.back().tone, 1);
    EXPECT_NEAR(rg_cents(hops.back().shown, c.hz), 0.0, 0.01);
  }
  // A vibrato of ±5 cents at 5 Hz averages out over the second.
  for (double hz : {110.0, 440.0, 1500.0}) {
    SCOPED_TRACE(hz);
    ASSERT_TRUE(restart());
    feed(tone(3.0, [hz](double t) { return up(hz, 5.0 * std::sin(2 * M_PI * 5.0 * t)); }));
    EXPECT_EQ(hops.back().tone, 1);
    EXPECT_NEAR(rg_cents(hops.back().shown, hz), 0.0, 0.05);
  }
}

TEST_F(Sustained, AverageAndSpreadOverTheirSpans) {
  struct Case {
    int response;
    int average_ms;
    int values;  // values the average takes once there are enough
  };
  const Case cases[] = {{1, 200, 2}, {1, 1000, 10}, {1, 3000, 30}, {0, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.average_ms);
    SCOPED_TRACE(c.response);
    ASSERT_TRUE(restart());
    use(c.response, c.average_ms, 100);
    feed(tone(4.0, rising));
    ASSERT_GE(hops.size(), 40u);
    for (size_t i = 1; i < hops.size(); ++i) {
      const Hop& h = hops[i];
      ASSERT_EQ(h.tone, 1) << i;
      // The run of values on this note, newest first.
      std::vector<double> run;
      for (int k = RG_LIVE_HISTORY - 1; k >= 0 && h.history[k] > 0; --k) run.push_back(h.history[k]);
      const size_t na = std::min<size_t>(run.size(), c.values), ns = std::min<size_t>(run.size(), 10);
      double la = 0, ls = 0, ls2 = 0;
      for (size_t k = 0; k < na; ++k) la += std::log2(run[k]);
      for (size_t k = 0; k < ns; ++k) {
        ls += std::log2(run[k]);
        ls2 += std::log2(run[k]) * std::log2(run[k]);
      }
      EXPECT_NEAR(rg_cents(h.average, std::exp2(la / na)), 0.0, 1e-6) << i;
      const double spread = ns < 2 ? 0.0 : 1200.0 * std::sqrt(std::max(0.0, ls2 / ns - (ls / ns) * (ls / ns)));
      EXPECT_NEAR(h.spread, spread, 1e-4) << i;
      if (c.response == 0) {
        EXPECT_EQ(h.average, h.latest) << i;
      }
      if (i >= 3) {
        EXPECT_GT(h.spread, 0.05) << i;  // the rise shows in the spread, fast or steady
      }
    }
    // The rise is read: at the end of 4 s the tone is 40 cents up, and the
    // latest value lies within about a hop of it.
    EXPECT_NEAR(rg_cents(hops.back().latest, kA4), 40.0, 3.0);
  }
}

TEST_F(Sustained, ShownValueMovesOncePerDisplayInterval) {
  struct Case {
    int display_ms;
    size_t hops;
  };
  const Case cases[] = {{100, 1}, {250, 2}, {500, 5}, {1000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display_ms);
    ASSERT_TRUE(restart());
    use(1, 1000, c.display_ms);
    feed(tone(4.0, rising));
    std::vector<size_t> changes;
    for (size_t i = 1; i < hops.size(); ++i)
      if (hops[i].shown != hops[i - 1].shown) changes.push_back(i);
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[0], 1u);  // the first value shows at once
    for (size_t k = 1; k < changes.size(); ++k) EXPECT_EQ(changes[k] - changes[k - 1], c.hops) << k;
  }
}

TEST_F(Sustained, TheWalkStopsAtAValueOnAnotherNote) {
  struct Case {
    double cents;  // the new value against the old note
    bool jumps;    // the shown value follows at once
  };
  const Case cases[] = {{60.0, true}, {-51.0, true}, {45.0, false}, {-20.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cents);
    ASSERT_TRUE(restart());
    use(1, 1000, 1000);
    for (int i = 0; i < 12; ++i) deliver(up(kA4, 0.01 * i));
    const double shown = app.live.shown_hz;
    const double f = up(kA4, c.cents);
    deliver(f);
    if (c.jumps) {
      // Average and spread start again from the new pitch.
      EXPECT_DOUBLE_EQ(app.live.average_hz, f);
      EXPECT_EQ(app.live.spread, 0.0);
      EXPECT_DOUBLE_EQ(app.live.shown_hz, f);
      EXPECT_EQ(app.live.display_count, 0);
    } else {
      // One value of ten moves the average a tenth of the way.
      EXPECT_NEAR(rg_cents(app.live.average_hz, kA4), (c.cents + 0.63) / 10, 0.001);
      EXPECT_GT(app.live.spread, std::fabs(c.cents) / 4);
      EXPECT_EQ(app.live.shown_hz, shown);
    }
  }
}

TEST_F(Sustained, SixtyCentStepShowsTheNewNoteAtOnce) {
  use(1, 1000, 1000);
  feed(then(tone(2.0, [](double) { return kA4; }), tone(2.0, [](double) { return up(kA4, 60.0); })));
  size_t first = 0;
  for (size_t i = 0; i < hops.size() && !first; ++i)
    if (hops[i].tone && rg_cents(hops[i].latest, kA4) > 50) first = i;
  ASSERT_GT(first, 0u);
  EXPECT_LE(first, 25u);  // within half a second of the step
  EXPECT_EQ(hops[first].shown, hops[first].average);
  for (size_t i = first; i < hops.size(); ++i) {
    // No average reaches back across the step.
    EXPECT_NEAR(rg_cents(hops[i].average, kA4), 60.0, 0.5) << i;
    EXPECT_LT(hops[i].spread, 0.5) << i;
  }
  EXPECT_NEAR(rg_cents(hops.back().shown, kA4), 60.0, 0.05);
}

// Back in the view after another, the follower starts afresh: nothing of
// the note held before (still in the ring when the view was left while it
// sounded) shows over what sounds now, nor after silence elsewhere.
TEST_F(Sustained, ReturningToTheViewShowsOnlyWhatSoundsNow) {
  const double c5 = 523.2511;
  struct Case {
    const char* name;
    std::vector<float> away;  // what sounds while another view is shown
  };
  const Case cases[] = {{"the note goes on", tone(1.0, [](double) { return kA4; })},
                        {"silence", std::vector<float>(240000, 0.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restart());
    feed(tone(1.05, [](double) { return kA4; }));  // left mid-hop, the sound still held
    ASSERT_NEAR(rg_cents(app.live.shown_hz, kA4), 0.0, 0.05);
    rg_app_enter_view(&app, RG_VIEW_SINGLE, 0);
    feed(c.away);
    rg_app_enter_view(&app, RG_VIEW_SUSTAINED, 0);
    EXPECT_EQ(app.live.shown_hz, 0.0);
    EXPECT_EQ(app.live.had_note, 0);
    hops.clear();
    feed(tone(1.0, [c5](double) { return c5; }));
    ASSERT_EQ(hops.size(), 10u);
    EXPECT_EQ(hops[0].shown, 0.0);  // 0.1 s of sound is too little yet
    for (size_t i = 1; i < hops.size(); ++i) EXPECT_NEAR(rg_cents(hops[i].shown, c5), 0.0, 0.05) << i;
  }
}

TEST_F(Sustained, PauseInsertsAZeroTheNextNoteNeverReachesAcross) {
  // 1.5 s of A4, 0.3 s below the threshold, 1 s of A4 + 20 cents.
  const double b = up(kA4, 20.0);
  feed(then(then(tone(1.5, [](double) { return kA4; }), std::vector<float>(14400, 0.0f)),
            tone(1.0, [b](double) { return b; })));
  ASSERT_EQ(hops.size(), 28u);
  const double before = hops[14].shown;
  for (size_t i = 15; i < 18; ++i) {
    EXPECT_EQ(hops[i].state, RG_LIVE_SILENCE) << i;
    EXPECT_EQ(hops[i].tone, 0) << i;
    EXPECT_EQ(hops[i].had_note, 1) << i;
    EXPECT_EQ(hops[i].newest, 0.0) << i;
    EXPECT_EQ(hops[i].shown, before) << i;  // the value is kept
  }
  // The next note's first value stands alone and shows at once, though it
  // lies only 20 cents from the last one.
  const Hop& next = hops[19];
  EXPECT_EQ(next.tone, 1);
  EXPECT_EQ(next.average, next.latest);
  EXPECT_EQ(next.spread, 0.0);
  EXPECT_EQ(next.shown, next.latest);
  for (size_t i = 19; i < hops.size(); ++i) EXPECT_NEAR(rg_cents(hops[i].average, b), 0.0, 0.05) << i;
}

TEST_F(Sustained, BadInputNeverGivesANumberThatIsNot) {
  struct Case {
    const char* name;
    std::vector<float> signal;
    std::function<void(const std::vector<Hop>&, const rg_app&)> check;
  };
  auto count = [](const std::vector<Hop>& h, int state) {
    return std::count_if(h.begin(), h.end(), [state](const Hop& x) { return x.state == state; });
  };
  std::vector<float> clipped = tone(
      3.0, [](double) { return kA4; }, 2.0);
  for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
  const Case cases[] = {
      {"silence", std::vector<float>(144000, 0.0f),
       [&](const std::vector<Hop>& h, const rg_app&) {
         EXPECT_EQ(count(h, RG_LIVE_SILENCE), static_cast<long>(h.size()));
         EXPECT_EQ(h.back().had_note, 0);
       }},
      {"noise", rg_test::white_noise(144000, kLevel, 7),
       [&](const std::vector<Hop>& h, const rg_app&) { EXPECT_GE(count(h, RG_LIVE_NO_TONE), 25); }},
      {"clipping", clipped,
       [&](const std::vector<Hop>& h, const rg_app& a) {
         EXPECT_EQ(a.clipping, 1);
         // Said as an overload, not as sound without a clear tone.
         EXPECT_EQ(count(h, RG_LIVE_OVERLOAD), static_cast<long>(h.size()) - 1);
         EXPECT_EQ(h.back().had_note, 0);
       }},
      {"a note that stops mid-hop", then(tone(1.23, [](double) { return kA4; }), std::vector<float>(96000, 0.0f)),
       [&](const std::vector<Hop>& h, const rg_app&) {
         // Hop 13 still heard the note; from hop 14 on it is silence, and the
         // value stays as held.
         EXPECT_EQ(h[12].tone, 1);
         EXPECT_EQ(h[13].state, RG_LIVE_SILENCE);
         EXPECT_EQ(h[13].tone, 0);
         EXPECT_EQ(h.back().had_note, 1);
         EXPECT_NEAR(rg_cents(h.back().shown, kA4), 0.0, 0.05);
       }},
      {"a glide of an octave in 16 s", tone(17.6, [](double t) { return 220.0 * std::exp2(std::min(t / 16.0, 1.0)); }),
       [&](const std::vector<Hop>& h, const rg_app&) {
         // Followed all the way up, about a quarter second (the middle of
         // the half second analysed) behind.
         for (size_t i = 1; i < 160; ++i) {
           const double now = 220.0 * std::exp2((i + 1) * 0.1 / 16.0);
           EXPECT_EQ(h[i].tone, 1) << i;
           EXPECT_LT(rg_cents(h[i].latest, now), 0.0) << i;
           EXPECT_GT(rg_cents(h[i].latest, now), -30.0) << i;
         }
         EXPECT_NEAR(rg_cents(h.back().shown, 440.0), 0.0, 0.5);
       }},
      {"a glide of an octave in 3 s", tone(4.0, [](double t) { return 220.0 * std::exp2(std::min(t / 3.0, 1.0)); }),
       [&](const std::vector<Hop>& h, const rg_app&) {
         // A glide is one tone over a short enough stretch: followed all
         // the way up, and the note it comes to rest on is read.
         EXPECT_GE(count(h, RG_LIVE_TONE), static_cast<long>(h.size()) - 2);
         EXPECT_EQ(h.back().tone, 1);
         EXPECT_NEAR(rg_cents(h.back().shown, 440.0), 0.0, 0.5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restart());
    feed(c.signal);
    ASSERT_GE(hops.size(), 28u);
    for (const Hop& h : hops) {
      for (double v : {h.newest, h.latest, h.average, h.shown, h.spread}) ASSERT_TRUE(std::isfinite(v));
      for (double v : h.history) ASSERT_TRUE(std::isfinite(v) && v >= 0);
    }
    c.check(hops, app);
  }
}

TEST_F(Sustained, ClearForgetsTheNoteAndDropsAResultOnItsWay) {
  feed(tone(1.0, [](double) { return kA4; }));
  ASSERT_EQ(app.live.had_note, 1);
  rg_job late = job_of(500.0);

  const int serial = app.live.serial;
  rg_app_live_clear(&app);
  const rg_live& l = app.live;
  EXPECT_EQ(l.serial, serial + 1);
  EXPECT_TRUE(std::all_of(std::begin(l.history), std::end(l.history), [](double v) { return v == 0; }));
  EXPECT_EQ(l.state, RG_LIVE_SILENCE);
  EXPECT_EQ(l.tone + l.had_note + l.display_count, 0);
  EXPECT_EQ(l.average_hz + l.shown_hz + l.latest_hz + l.latest_quality + l.spread, 0.0);

  rg_app_work_done(&app, &late);
  EXPECT_EQ(l.serial, serial + 1);
  EXPECT_EQ(l.history[RG_LIVE_HISTORY - 1], 0.0);
  EXPECT_EQ(l.shown_hz, 0.0);
}

TEST_F(Sustained, ResultAfterTheSoundEndedOnlyCounts) {
  deliver(kA4);
  app.live.held = 0;
  rg_job job = job_of(600.0);
  const int serial = app.live.serial;
  rg_app_work_done(&app, &job);
  EXPECT_EQ(app.live.serial, serial + 1);
  EXPECT_EQ(app.live.history[RG_LIVE_HISTORY - 1], kA4);
  EXPECT_EQ(app.live.shown_hz, kA4);
}

TEST_F(Sustained, PoorFitIsSoundWithoutAClearTone) {
  deliver(kA4);
  deliver(kA4, 0.49f);
  EXPECT_EQ(app.live.state, RG_LIVE_NO_TONE);
  EXPECT_EQ(app.live.tone, 0);
  EXPECT_EQ(app.live.history[RG_LIVE_HISTORY - 1], 0.0);
  EXPECT_EQ(app.live.shown_hz, kA4);  // still held
  // A fit of 0.5 is a tone, but one that fits only fairly counts once the
  // next hop hears the same note: heard once, it may be noise.
  deliver(kA4, 0.5f);
  EXPECT_EQ(app.live.state, RG_LIVE_HEARD_ONCE);
  EXPECT_EQ(app.live.tone, 0);
  EXPECT_EQ(app.live.history[RG_LIVE_HISTORY - 1], 0.0);
  deliver(up(kA4, 40.0), 0.5f);
  EXPECT_EQ(app.live.state, RG_LIVE_TONE);
  EXPECT_EQ(app.live.history[RG_LIVE_HISTORY - 1], up(kA4, 40.0));
  // Another note heard once waits again; a tone that fits well shows at once.
  deliver(up(kA4, 200.0), 0.89f);
  EXPECT_EQ(app.live.state, RG_LIVE_HEARD_ONCE);
  deliver(up(kA4, 400.0), 0.9f);
  EXPECT_EQ(app.live.state, RG_LIVE_TONE);
}

TEST_F(Sustained, OtherViewsLeaveTheFollowerAlone) {
  app.settings.view = RG_VIEW_SINGLE;
  rg_app_apply_settings(&app);
  const int hop_serial = app.live.hop_serial, serial = app.live.serial;
  feed(tone(1.0, [](double) { return kA4; }));
  EXPECT_EQ(app.live.ring, nullptr);
  EXPECT_EQ(app.live.hop_serial, hop_serial);
  deliver(kA4);  // a single-tone job outside Sustained tune is dropped
  EXPECT_EQ(app.live.serial, serial);
  EXPECT_EQ(app.live.shown_hz, 0.0);
}

TEST_F(Sustained, TapsAreNotReadings) {
  rg_test::tap_shape shape;
  shape.sound_s = 1.5;
  const int reading_serial = app.reading_serial, message_serial = app.message_serial;
  feed(rg_test::make_tap({{kA4, 0.5, 0.4}}, shape));
  feed(std::vector<float>(48000, 0.0f));
  EXPECT_EQ(app.reading_serial, reading_serial);
  EXPECT_EQ(app.message_serial, message_serial);
  EXPECT_EQ(app.live.had_note, 1);  // the follower read the ringing tone
  EXPECT_NEAR(rg_cents(app.live.shown_hz, kA4), 0.0, 0.1);
}

TEST_F(Sustained, RateChangeFreesTheRingAndDropsOldJobs) {
  feed(tone(0.5, [](double) { return kA4; }));
  ASSERT_NE(app.live.ring, nullptr);
  EXPECT_EQ(app.live.ring_len, 24000);
  rg_job old = job_of(500.0);

  rg_app_set_fs(&app, 44100.0);
  EXPECT_EQ(app.live.ring, nullptr);
  EXPECT_EQ(app.live.copy, nullptr);
  EXPECT_EQ(app.live.write + app.live.fill, 0);
  const int serial = app.live.serial;
  rg_app_work_done(&app, &old);
  EXPECT_EQ(app.live.serial, serial);

  // Made again at the new rate on the next samples: a hop is 4410 samples.
  std::vector<float> x = rg_test::held_tone(
      44100.0, 1.0, [](double) { return 523.25; }, [](double) { return kLevel; });
  const int hops_before = app.live.hop_serial;
  for (size_t at = 0; at < x.size(); at += 441) rg_app_audio(&app, x.data() + at, 441);
  EXPECT_EQ(app.live.ring_len, 22050);
  EXPECT_EQ(app.live.hop_serial - hops_before, 10);
  EXPECT_NEAR(rg_cents(app.live.shown_hz, 523.25), 0.0, 0.05);
}

TEST_F(Sustained, ClockCorrectionReachesTheAnalysis) {
  rg_app_set_clock(&app, 1, 5.0);  // the input runs 5 cents fast
  feed(tone(1.0, [](double) { return kA4; }));
  EXPECT_NEAR(rg_cents(app.live.shown_hz, kA4), 5.0, 0.05);
}

}  // namespace
