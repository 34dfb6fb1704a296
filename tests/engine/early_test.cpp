// The early value of a tap: half a second after the onset (or at the tap's
// end, if sooner) the view's analysis of what has been captured stands on
// screen while the bar still rings; the full analysis replaces it, or the
// rule that refuses the tap withdraws it. Everything through rg_app_audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/modes.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/readings.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;

// What a run of the engine showed for its taps, in samples from the start.
struct Shown {
  std::vector<rg_early> early;      // each early value as it was made
  std::vector<rg_analysis> finals;  // each analysed tap
  std::vector<int64_t> onsets;      // the onset of each analysed tap
  std::vector<int64_t> withdrawn;   // the sample count at which a shown value went
  std::vector<std::string> messages;
  int reading_serials = 0;
};

struct Early : ::testing::Test {
  rg_app app;
  Shown shown;
  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, kRate), 1);
    app.message_hook = [](void* user, const char* text) { static_cast<Shown*>(user)->messages.emplace_back(text); };
    app.message_user = &shown;
  }
  void TearDown() override { rg_app_free(&app); }
  void view(int v) {
    app.settings.view = v;
    rg_app_apply_settings(&app);
    rg_app_reset_block(&app);
  }
  // Feeds x in blocks of `block`, noting what changed after each.
  void feed(const std::vector<float>& x, int block = 480) {
    int early_serial = app.early_serial, reading_serial = app.reading_serial;
    bool was_shown = app.early.shown != 0;
    for (size_t i = 0; i < x.size(); i += size_t(block)) {
      const int n = int(std::min<size_t>(size_t(block), x.size() - i));
      rg_app_audio(&app, &x[i], n);
      if (app.early_serial != early_serial) {
        early_serial = app.early_serial;
        if (app.early.made && (shown.early.empty() || shown.early.back().at != app.early.at))
          shown.early.push_back(app.early);
        if (was_shown && !app.early.shown) shown.withdrawn.push_back(app.samples_seen);
      }
      was_shown = app.early.shown != 0;
      if (app.reading_serial != reading_serial) {
        reading_serial = app.reading_serial;
        ++shown.reading_serials;
        shown.finals.push_back(app.last_result);
        shown.onsets.push_back(app.last_tap_onset);
      }
    }
  }
  // A struck tone after 0.2 s of quiet, then a second of silence.
  static std::vector<float> strike(std::vector<rg_test::partial> p, double seconds = 4.0, std::uint32_t seed = 3) {
    return rg_test::struck_then_silence(p, seconds, seed, kRate);
  }
};

// Clean rings from τ 0.1 to 1.0 s in each view that reads taps: the early
// value is shown 0.5 s after the onset, lies within 0.002 c of the final
// one, and each is exactly the view's analysis of the samples it saw, so the
// completed reading is the one the whole tap makes.
TEST_F(Early, CleanRingsShowTheirValueAtHalfASecond) {
  struct Case {
    int view;
    double hz;
  };
  const Case cases[] = {{RG_VIEW_SINGLE, 440.0},    {RG_VIEW_SINGLE, 1318.5}, {RG_VIEW_MULTI, 523.25},
                        {RG_VIEW_RESONATOR, 349.2}, {RG_VIEW_SINGLE, 196.0},  {RG_VIEW_DRUM, 180.0}};
  const double taus[] = {0.1, 0.2, 0.3, 0.5, 0.8, 1.0};
  for (const Case& c : cases) {
    for (double tau : taus) {
      SCOPED_TRACE(testing::Message() << "view " << c.view << " " << c.hz << " Hz, tau " << tau);
      TearDown();
      shown = Shown{};
      SetUp();
      view(c.view);
      std::vector<rg_test::partial> p = {{c.hz, 0.5, tau}};
      if (c.view == RG_VIEW_MULTI) p.push_back({c.hz * 3.93, 0.2, tau * 0.6});
      feed(strike(p, 4.0, 7));
      ASSERT_EQ(shown.finals.size(), 1u) << app.message;
      ASSERT_EQ(shown.early.size(), 1u);
      const rg_early& e = shown.early[0];
      const int64_t onset = shown.onsets[0];
      EXPECT_EQ(e.onset, onset);
      // A ring of 0.1 s has fallen below the threshold by then: the tap
      // ends sooner and shows its full value at once.
      const bool ended_sooner = tau < 0.15;
      EXPECT_EQ(e.shown, ended_sooner ? 0 : 1);
      if (ended_sooner) {
        EXPECT_LT(e.at - onset, int64_t(0.5 * kRate));
        EXPECT_EQ(e.result.freq_hz, app.last_result.freq_hz);
      } else {
        EXPECT_EQ(e.at - onset, int64_t(0.5 * kRate));
      }
      ASSERT_EQ(app.reading.complete, 1) << app.message;
      EXPECT_NEAR(rg_cents(e.result.freq_hz, app.reading.reading_hz), 0.0, 0.002);
      EXPECT_EQ(app.early.shown, 0);  // replaced by the full analysis

      // Bit for bit the analyses of the samples each saw: the saved tap
      // whole, and its first half second.
      rg_analysis_params prm = app.params;
      prm.band_lo_hz = app.drum.lug_band_hz[0];
      prm.band_hi_hz = app.drum.lug_band_hz[1];
      const int half = app.detector.preroll + int(0.5 * kRate);
      rg_analysis whole{}, first{};
      if (c.view == RG_VIEW_MULTI) {
        prm.target_hz = 0.0;
        prm.max_hz = 16000.0f;
        prm.mode_rule = app.multi_select;
        prm.expect2_semis = app.expect_mode2_semis;
        prm.expect3_semis = app.expect_mode3_semis;
        rg_analysis m[3];
        ASSERT_GE(rg_analyze_modes(app.last_tap, app.last_tap_len, &prm, m, 3, kRate), 1);
        whole = m[0];
        if (!ended_sooner) {
          ASSERT_GE(rg_analyze_modes(app.last_tap, half, &prm, m, 3, kRate), 1);
          first = m[0];
        }
        EXPECT_GE(e.mode_count, 2);
      } else {
        rg_analyze(app.last_tap, app.last_tap_len, &prm, &whole, kRate);
        if (!ended_sooner) rg_analyze(app.last_tap, half, &prm, &first, kRate);
      }
      EXPECT_EQ(whole.freq_hz, app.last_result.freq_hz);
      EXPECT_EQ(whole.decay_ms, app.last_result.decay_ms);
      if (!ended_sooner) {
        EXPECT_EQ(first.freq_hz, e.result.freq_hz);
        EXPECT_EQ(first.fit_quality, e.result.fit_quality);
      }
    }
  }
}

// The early value is made on the same sample, and is the same value, however
// the main loop cuts the input into blocks.
TEST_F(Early, BlocksDoNotMoveIt) {
  const auto x = strike({{440.0, 0.5, 0.4}}, 3.0, 11);
  rg_early first{};
  for (int block : {480, 4096, 37, 10000}) {
    SCOPED_TRACE(block);
    TearDown();
    shown = Shown{};
    SetUp();
    feed(x, block);
    ASSERT_EQ(shown.early.size(), 1u);
    if (block == 480) first = shown.early[0];
    EXPECT_EQ(shown.early[0].at, first.at);
    EXPECT_EQ(shown.early[0].result.freq_hz, first.result.freq_hz);
    ASSERT_EQ(shown.finals.size(), 1u);
  }
}

// The early value never enters the reading: no tap is collected, counted or
// saved for it (the reading serial, which saves taps, does not move), and
// with three taps per reading each tap adds one slot only when it ends.
TEST_F(Early, NeverEntersTheReading) {
  app.settings.taps_per_reading = 3;
  rg_app_apply_settings(&app);
  const auto x = strike({{440.0, 0.5, 0.5}}, 4.0, 5);
  const int half = int(0.2 * kRate + 0.5 * kRate) + 480;
  for (int tap = 0; tap < 3; ++tap) {
    const int serial = app.reading_serial;
    std::vector<float> head(x.begin(), x.begin() + half), rest(x.begin() + half, x.end());
    feed(head);
    ASSERT_EQ(app.early.shown, 1);
    EXPECT_EQ(app.reading_serial, serial);
    EXPECT_EQ(app.reading.taps_collected, tap);
    rg_reading r{};
    EXPECT_EQ(rg_app_early_reading(&app, &r), tap);
    EXPECT_EQ(r.taps_collected, tap + 1);
    EXPECT_EQ(r.complete, 0);
    EXPECT_EQ(r.taps[tap].hz, app.early.result.freq_hz);
    feed(rest);
    EXPECT_EQ(app.early.shown, 0);
    EXPECT_EQ(app.reading.taps_collected, tap + 1);
  }
  EXPECT_EQ(app.reading.complete, 1);
  // After a complete reading the next tap's early value begins a new one.
  std::vector<float> head(x.begin(), x.begin() + half);
  feed(head);
  rg_reading r{};
  EXPECT_EQ(rg_app_early_reading(&app, &r), 0);
  EXPECT_EQ(r.taps_collected, 1);
  EXPECT_EQ(app.reading.taps_collected, 3);
}

// A tap that ends before half a second shows its full value at its end, and
// that is its early value too.
TEST_F(Early, AShortTapShowsItsValueAtItsEnd) {
  feed(strike({{660.0, 0.5, 0.05}}, 1.0, 9));
  ASSERT_EQ(shown.finals.size(), 1u);
  ASSERT_EQ(shown.early.size(), 1u);
  const rg_early& e = shown.early[0];
  EXPECT_EQ(e.shown, 0);
  EXPECT_EQ(e.counts, 1);
  EXPECT_EQ(e.result.freq_hz, shown.finals[0].freq_hz);
  EXPECT_LT(e.at - e.onset, int64_t(0.5 * kRate));
  EXPECT_GE(e.at - e.onset, int64_t(0.4 * kRate));
}

// Every rule still holds at the end. A sound that turns out too long: its
// early value goes as soon as it has sounded longer than a tap may, and the
// rule's message comes when it ends, as before; nothing is counted.
TEST_F(Early, ATooLongSoundWithdrawsIt) {
  const auto x = strike({{440.0, 0.5, 0.0}}, 4.2);
  feed(x);
  ASSERT_EQ(shown.early.size(), 1u);
  EXPECT_EQ(shown.early[0].shown, 1);
  ASSERT_EQ(shown.withdrawn.size(), 1u);
  const int64_t onset = shown.early[0].onset;
  // Withdrawn within a block of the 4 s limit, long before the tap ends.
  EXPECT_LE(shown.withdrawn[0] - onset, int64_t(4.0 * kRate) + 480 + 1);
  EXPECT_GT(shown.withdrawn[0] - onset, int64_t(4.0 * kRate));
  EXPECT_EQ(app.early.shown, 0);
  EXPECT_EQ(shown.reading_serials, 0);
  EXPECT_EQ(app.reading.taps_collected, 0);
  ASSERT_FALSE(shown.messages.empty());
  EXPECT_EQ(shown.messages.back(), "Sound too long to be a tap (machine noise?) \xE2\x80\x94 not counted");
}

// A tap that clips where too little of it is left to measure (here at the end
// of a long-sustaining bar's 1.5 s): the early value from its clean first
// half second goes, with the overload message, and nothing is counted.
TEST_F(Early, AClippedTapWithdrawsIt) {
  app.settings.bar_long_sustain = 1;
  rg_app_apply_settings(&app);
  auto x = strike({{440.0, 0.9, 3.0}}, 2.0);
  x[size_t(0.2 * kRate + 1.495 * kRate)] = 1.0f;  // one sample at full scale, 5 ms before the capture ends
  feed(x);
  ASSERT_EQ(shown.early.size(), 1u);
  EXPECT_EQ(shown.early[0].shown, 1);
  ASSERT_EQ(shown.withdrawn.size(), 1u);
  ASSERT_EQ(shown.finals.size(), 1u);
  EXPECT_EQ(shown.finals[0].error, RG_ERR_CLIPPED);
  EXPECT_EQ(app.last_tap_counted, 0);
  EXPECT_EQ(app.reading.taps_collected, 0);
  EXPECT_EQ(std::string(app.message), "Input overloaded on that tap \xE2\x80\x94 not counted. Lower the input level");
}

// A restrike during the ring is a new tap: the first is measured in full at
// the strike, the second shows its own early value half a second after it.
TEST_F(Early, ARestrikeIsANewTap) {
  rg_test::tap_shape shape;
  shape.preroll_s = 0.2;
  shape.sound_s = 3.0;
  shape.noise_db = -90;
  std::vector<float> x = rg_test::make_tap({{440.0, 0.2, 0.3}}, shape);
  const int second = int(0.2 * kRate + 0.8 * kRate);
  std::vector<float> again(x.size() - size_t(second), 0.0f);
  rg_test::add_partials(again, {{660.0, 0.5, 0.3}}, kRate);
  for (size_t i = 0; i < again.size(); ++i) x[size_t(second) + i] += again[i];
  x.resize(x.size() + size_t(kRate), 0.0f);
  feed(x);
  ASSERT_EQ(shown.finals.size(), 2u) << app.message;
  ASSERT_EQ(shown.early.size(), 2u);
  EXPECT_EQ(shown.early[1].onset, shown.onsets[1]);
  EXPECT_EQ(shown.early[1].at - shown.onsets[1], int64_t(0.5 * kRate));
  EXPECT_NEAR(rg_cents(shown.early[0].result.freq_hz, 440.0), 0.0, 0.01);
  EXPECT_NEAR(rg_cents(shown.early[1].result.freq_hz, 660.0), 0.0, 0.01);
  EXPECT_NEAR(shown.onsets[1] - shown.onsets[0], 0.8 * kRate, 48);
}

// The views that keep their own timing make no early value (the struck
// metals make theirs in engine/metal.cpp).
TEST_F(Early, OnlyTheTapViews) {
  for (int v : {RG_VIEW_SUSTAINED, RG_VIEW_TIMPANI}) {
    SCOPED_TRACE(v);
    view(v);
    feed(strike({{440.0, 0.5, 0.5}}, 3.0));
    EXPECT_EQ(app.early.made, 0);
  }
}

}  // namespace
