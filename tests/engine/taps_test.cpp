// Taps through the whole engine: synthetic sound in blocks of 480, as the
// main loop hands it over, to readings and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"

namespace {

struct Taps : ::testing::Test {
  rg_app app;
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }
  void feed(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); i += 480) {
      int n = static_cast<int>(std::min<size_t>(480, x.size() - i));
      rg_app_audio(&app, &x[i], n);
    }
  }
  // A struck tone followed by silence long enough for the tap to end.
  static std::vector<float> strike(std::vector<rg_test::partial> p, double seconds = 2.0, std::uint32_t seed = 3) {
    rg_test::tap_shape shape;
    shape.preroll_s = 0.2;
    shape.sound_s = seconds;
    shape.noise_db = -90;
    shape.seed = seed;
    std::vector<float> x = rg_test::make_tap(p, shape);
    x.resize(x.size() + 48000, 0.0f);  // a second of silence ends the tap
    return x;
  }
};

TEST_F(Taps, SingleToneReadingOfThreeTaps) {
  app.settings.taps_per_reading = 3;
  rg_app_apply_settings(&app);
  const double f = 523.2511306011972 * std::exp2(3.0 / 1200.0);  // C5 +3 c
  for (int i = 0; i < 3; ++i) feed(strike({{f, 0.5, 0.5}}, 2.0, 10 + i));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, f), 0.0, 0.01);
  EXPECT_EQ(app.reading.reading_note.midi, 72);
  EXPECT_NEAR(app.reading.reading_note.cents, 3.0, 0.01);
  EXPECT_LT(app.reading.spread, 0.01);
  EXPECT_EQ(app.last_tap_kind, 0);
  EXPECT_GT(app.last_tap_len, 4800);
}

TEST_F(Taps, ClockCorrectionMovesTheReading) {
  const double f = 440.0;
  rg_app_set_clock(&app, 1, 5.0);  // the device runs 5 c fast
  feed(strike({{f, 0.5, 0.5}}));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, f), 5.0, 0.01);
}

TEST_F(Taps, LongSoundIsNotATap) {
  // 4.2 s above the threshold with a limit of 4 s.
  auto x = strike({{440, 0.5, 0}}, 4.2);
  feed(x);
  EXPECT_STREQ(app.message, "Sound too long to be a tap (machine noise?) \xE2\x80\x94 not counted");
  EXPECT_EQ(app.reading.taps_collected, 0);

  // Long-sustaining bars: captured for 1.5 s and analysed.
  app.settings.bar_long_sustain = 1;
  rg_app_apply_settings(&app);
  feed(x);
  EXPECT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440), 0.0, 0.05);
}

TEST_F(Taps, ResonatorUsesItsOwnLimit) {
  app.settings.view = RG_VIEW_RESONATOR;
  rg_app_apply_settings(&app);
  app.reso_long_sound_ms = 1000;
  auto x = strike({{300, 0.5, 0}}, 1.3);
  feed(x);
  EXPECT_STREQ(app.message, "Sound too long to be a tap (machine noise?) \xE2\x80\x94 not counted");
}

TEST_F(Taps, MultiToneBarGivesItsModes) {
  app.settings.view = RG_VIEW_MULTI;
  app.settings.multi_select = 2;
  rg_app_apply_settings(&app);
  app.multi_select = 2;
  const double f = 349.2282314330039;  // F4
  feed(strike({{f, 0.5, 0.8}, {f * 3.93, 0.25, 0.3}, {f * 9.2, 0.12, 0.12}}));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  ASSERT_EQ(app.reading.mode_count, 3);
  EXPECT_NEAR(rg_cents(app.reading.modes[0].hz, f), 0.0, 0.05);
  EXPECT_NEAR(rg_cents(app.reading.modes[1].hz, f * 3.93), 0.0, 0.05);
  EXPECT_NEAR(rg_cents(app.reading.modes[2].hz, f * 9.2), 0.0, 0.05);
  EXPECT_EQ(app.last_mode_count, 3);
}

TEST_F(Taps, ViewsWithoutTapsIgnoreThem) {
  for (int view : {RG_VIEW_SUSTAINED, RG_VIEW_TIMPANI}) {
    app.settings.view = view;
    rg_app_apply_settings(&app);
    feed(strike({{440, 0.5, 0.5}}));
    EXPECT_EQ(app.reading.taps_collected, 0) << view;
    EXPECT_EQ(app.last_result.valid, 0) << view;
  }
}

}  // namespace

namespace {

TEST_F(Taps, ReadingsOfSeveralTaps) {
  struct Case {
    const char* what;
    std::vector<double> cents;
    bool reading;
    double expect_cents;  // of the reading from 440 Hz
    const char* message;
  };
  const Case cases[] = {
      {"outlier rejected",
       {0, 10, 80},
       true,
       5.0,
       "2 of 3 taps used: 1 rejected \xE2\x80\x94 more than 50 cents from the others"},
      {"two taps 60 c apart",
       {0, 60},
       false,
       0,
       "The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again"},
      {"two pairs 200 c apart",
       {0, 5, 200, 205},
       false,
       0,
       "The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again"},
  };
  for (const Case& c : cases) {
    app.settings.taps_per_reading = static_cast<int>(c.cents.size());
    rg_app_apply_settings(&app);
    rg_app_reset_block(&app);
    for (size_t i = 0; i < c.cents.size(); ++i)
      feed(strike({{440.0 * std::exp2(c.cents[i] / 1200.0), 0.5, 0.5}}, 2.0, 20 + static_cast<int>(i)));
    ASSERT_EQ(app.reading.complete, 1) << c.what;
    EXPECT_STREQ(app.message, c.message) << c.what;
    if (c.reading) {
      EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440.0), c.expect_cents, 0.01) << c.what;
    } else {
      EXPECT_EQ(app.reading.reading_hz, 0.0) << c.what;
      EXPECT_EQ(app.reading.no_reading, 1) << c.what;
    }
  }
}

TEST_F(Taps, ClippedStrikeIsMeasuredAfterTheClipping) {
  auto x = strike({{440, 1.6, 0.5}}, 2.0);  // the first part of the ring is over full scale
  for (float& v : x) v = std::fmax(-1.0f, std::fmin(1.0f, v));
  feed(x);
  EXPECT_EQ(app.last_result.clipped, 1);
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440.0), 0.0, 0.02);
  EXPECT_STREQ(
      app.message,
      "Input overloaded at the strike \xE2\x80\x94 measured the clean ringing after it. Lower the input level");
}

}  // namespace
