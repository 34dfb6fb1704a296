/*
 * Drives an rg_app through its calls and reads the results straight from its fields, with no audio
 * passed in. The fixture starts a new engine at 48 kHz for each of its tests and frees it
 * afterwards, so nothing carries over between them. Most tests write to app.settings and then look
 * at what follows. Some calls read the settings directly, the detector and analysis parameters
 * change when rg_app_apply_settings runs, and the working limits wait for rg_app_refresh_limits.
 * Expected sample counts are worked out from the sample rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/app.h"
#include "engine/notes.h"

namespace {

struct App : ::testing::Test {
  rg_app app;
  // A failed start is fatal here, so the test body does not run on a dead engine. TearDown still
  // runs.
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }
};

TEST_F(App, InitStartsQuietAndUncorrected) {
  EXPECT_EQ(app.fs, 48000.0);
  EXPECT_FLOAT_EQ(app.level_db, -120);
  EXPECT_FLOAT_EQ(app.tone.out_level_db, -100);
  EXPECT_EQ(app.clock_ratio, 1.0);
  EXPECT_EQ(app.clock_state, 0);
  EXPECT_EQ(app.long_sound_ms, 4000);
  EXPECT_EQ(app.reso_long_sound_ms, 4000);
  EXPECT_EQ(app.expect_mode2_semis, 24);
  EXPECT_EQ(app.expect_mode3_semis, 40);
  EXPECT_EQ(app.reading_serial, 1);
  EXPECT_NE(app.work, nullptr);
}

// A rate the detector cannot take leaves no engine, not a deaf one that
// says it started.
TEST(AppInit, FailsWithoutADetector) {
  // Zero, negative, not a number and absurdly high. NaN needs its own case because every ordered
  // comparison with it is false, so a plain "fs <= 0" test would let it through.
  for (double fs : {0.0, -48000.0, std::nan(""), 1e12}) {
    rg_app app;
    EXPECT_EQ(rg_app_init(&app, fs), 0) << fs;
    EXPECT_EQ(app.work, nullptr) << fs;
    EXPECT_EQ(app.detector.capture, nullptr) << fs;
    rg_app_free(&app);  // and freeing it again is safe
  }
}

TEST_F(App, MessageKeeps127Bytes) {
  int serial = app.message_serial;
  std::string longer(300, 'x');
  rg_app_message(&app, longer.c_str());
  // The 300 characters are cut to 127, and the cut message still counts as one new message in the
  // serial.
  EXPECT_EQ(std::string(app.message), std::string(127, 'x'));
  EXPECT_EQ(app.message_serial, serial + 1);
  rg_app_message(&app, nullptr);
  EXPECT_STREQ(app.message, "");
}

// job_serial moves only when the rate differs from the current one. The fixture already set 48000,
// so the first call leaves it alone, the change to 44100 adds one and repeating 44100 adds
// nothing.
TEST_F(App, SameRateTwiceChangesNothing) {
  int serial = app.job_serial;
  rg_app_set_fs(&app, 48000.0);
  EXPECT_EQ(app.job_serial, serial);
  rg_app_set_fs(&app, 44100.0);
  EXPECT_EQ(app.job_serial, serial + 1);
  rg_app_set_fs(&app, 44100.0);
  EXPECT_EQ(app.job_serial, serial + 1);
}

// The steps depend on their order, as each starts from the state the last one left. State 0 is
// off, 1 is correcting, and 2 is on with an estimate beyond 10 cents, where the ratio stays 1.
// Switching off between steps returns the state to 0, which lets the next good estimate be
// reported again.
TEST_F(App, ClockCorrectionAndItsMessages) {
  struct Step {
    int on;
    double cents;
    int state;
    double ratio_cents;
    const char* message;
  };
  // The first estimate within 10 cents is reported once; later changes are silent.
  const Step steps[] = {
      {1, 12.0, 2, 0.0, ""},
      {1, 4.0, 1, 4.0, ""},  // state was 2, not 0: no message
      {0, 0.0, 0, 0.0, ""},
      {1, -3.25, 1, -3.25, "Input clock checked: 3.2 c slow \xE2\x80\x94 readings are corrected for it"},
      {0, 0.0, 0, 0.0, ""},
      {1, 0.04, 1, 0.04, "Input clock checked: exact"},
      {0, 0.0, 0, 0.0, ""},
      {1, 9.99, 1, 9.99, "Input clock checked: 10.0 c fast \xE2\x80\x94 readings are corrected for it"},
      {0, 0.0, 0, 0.0, ""},
      {1, 10.01, 2, 0.0, ""},
  };
  for (const Step& s : steps) {
    // Cleared before each step, so an empty message afterwards means the call was silent and not
    // that an older text was compared.
    rg_app_message(&app, "");
    rg_app_set_clock(&app, s.on, s.cents);
    EXPECT_EQ(app.clock_state, s.state) << s.cents;
    // The correction uses the unrounded estimate even where the message rounds it: 0.04 reads as
    // "exact" and 9.99 as 10.0, yet both are applied as given.
    EXPECT_NEAR(app.clock_ratio, std::exp2(s.ratio_cents / 1200.0), 1e-15) << s.cents;
    EXPECT_STREQ(app.message, s.message) << s.cents;
  }
}

TEST_F(App, PerReadingFollowsTheView) {
  app.settings.taps_per_reading = 3;
  app.settings.reso_per_reading = 2;
  app.settings.metal_per_reading = 4;
  app.settings.drum_per_reading = 0;  // a stored 0 counts as 1
  // Timpani has no count of its own here and shares the 3 of the bar views.
  const std::pair<int, int> cases[] = {{RG_VIEW_SINGLE, 3}, {RG_VIEW_MULTI, 3}, {RG_VIEW_RESONATOR, 2},
                                       {RG_VIEW_METALS, 4}, {RG_VIEW_DRUM, 1},  {RG_VIEW_TIMPANI, 3}};
  for (auto [view, n] : cases) {
    app.settings.view = view;
    EXPECT_EQ(rg_app_per_reading(&app), n) << view;
  }
  app.settings.view = RG_VIEW_RESONATOR;
  // The pointer leads into the settings themselves, so writing through it changes the count of the
  // current view.
  EXPECT_EQ(rg_app_per_reading_ptr(&app), &app.settings.reso_per_reading);
}

TEST_F(App, LongBarsOnlyInBarTune) {
  app.settings.bar_long_sustain = 1;
  for (int v = 0; v < RG_VIEW_COUNT; ++v) {
    app.settings.view = v;
    EXPECT_EQ(rg_app_long_bars(&app), v == RG_VIEW_SINGLE || v == RG_VIEW_MULTI) << v;
  }
  app.settings.bar_long_sustain = 0;
  app.settings.view = RG_VIEW_SINGLE;
  EXPECT_EQ(rg_app_long_bars(&app), 0);
}

TEST_F(App, ResetBlockEmptiesTheReading) {
  app.reading.taps_collected = 3;
  app.reading.complete = 1;
  app.reading.reading_hz = 440;
  // The view is set before the reset because the reset takes the reading's multi flag from it.
  app.settings.view = RG_VIEW_MULTI;
  rg_app_reset_block(&app);
  EXPECT_EQ(app.reading.taps_collected, 0);
  EXPECT_EQ(app.reading.complete, 0);
  EXPECT_EQ(app.reading.reading_hz, 0);
  EXPECT_EQ(app.reading.multi, 1);
}

TEST_F(App, TargetUsesStretchOnlyWhereItApplies) {
  EXPECT_DOUBLE_EQ(rg_app_target_hz(&app, 69), 440.0);
  app.stretch[69] = 3;
  // Notes 11 and 133 get a large stretch of 20 cents so that using it by mistake would show
  // clearly. Their targets must stay unstretched even with the stretch on.
  app.stretch[11] = 20;
  app.stretch[133] = 20;
  EXPECT_DOUBLE_EQ(rg_app_target_hz(&app, 69), 440.0);  // stretch off
  app.settings.stretch_on = 1;
  // Three cents on 440 Hz gives about 440.76 Hz.
  EXPECT_DOUBLE_EQ(rg_app_target_hz(&app, 69), 440.0 * std::exp2(3.0 / 1200.0));
  EXPECT_DOUBLE_EQ(rg_app_target_hz(&app, 11), rg_freq_from_midi(11, 440.0));
  EXPECT_DOUBLE_EQ(rg_app_target_hz(&app, 133), rg_freq_from_midi(133, 440.0));
  EXPECT_DOUBLE_EQ(rg_freq_from_midi(81, 440.0), 880.0);
  EXPECT_DOUBLE_EQ(rg_freq_from_midi(60, 440.0), 440.0 * std::exp2(-9.0 / 12.0));
}

}  // namespace

namespace {

TEST_F(App, RateBuildsTheDetectorOnce) {
  // A tenth of a second at 48 kHz. The onset parameter has to equal the preroll, and both must
  // follow a change of rate.
  EXPECT_EQ(app.detector.preroll, 4800);
  EXPECT_EQ(app.params.onset, 4800);
  float* capture = app.detector.capture;
  rg_app_set_fs(&app, 48000.0);
  // The same address shows that the buffer was kept.
  EXPECT_EQ(app.detector.capture, capture);  // unchanged rate: not rebuilt
  rg_app_set_fs(&app, 44100.0);
  EXPECT_EQ(app.detector.preroll, 4410);
  EXPECT_EQ(app.params.onset, 4410);
  // 0.1 s of preroll and 4 s of sound at 44.1 kHz.
  EXPECT_EQ(app.detector.capacity, 4410 + 176400);
}

TEST_F(App, SettingsReachTheDetectorAndParameters) {
  rg_settings& s = app.settings;
  s.threshold_db = -30;
  s.lock = 1;
  s.lock_midi = 69;
  s.auto_pick = 1;
  rg_app_apply_settings(&app);
  // -30 dB is an amplitude of about 0.0316.
  EXPECT_NEAR(app.detector.threshold, std::pow(10.0, -30 / 20.0), 1e-6);
  EXPECT_DOUBLE_EQ(app.params.target_hz, 440.0);
  EXPECT_EQ(app.params.prefer_ringing, 0);
  EXPECT_EQ(app.params.check_close, 1);
  EXPECT_EQ(app.params.skip_contact, 1);
  EXPECT_FLOAT_EQ(app.params.min_hz, 50);
  EXPECT_FLOAT_EQ(app.params.max_hz, 5000);
  EXPECT_EQ(app.detector.capture_limit, 0);

  struct Case {
    int view, kind, long_sustain;
    int limit;
    int check_close, strength, fundamental;
    float lo, hi;
  };
  // Limits are in samples and include the 4800 of preroll: 1.5 s gives 72000 + 4800 = 76800. Long
  // sustain is on for the resonator too, yet its limit stays 0, as it counts only for the bar
  // views.
  const Case cases[] = {
      {RG_VIEW_SINGLE, 0, 1, 72000 + 4800, 1, 0, 0, 50, 5000},
      {RG_VIEW_MULTI, 0, 1, 72000 + 4800, 1, 0, 0, 50, 5000},
      {RG_VIEW_RESONATOR, 0, 1, 0, 1, 1, 0, 50, 5000},
      {RG_VIEW_DRUM, 0, 0, 0, 0, 0, 1, 30, 2000},
      {RG_VIEW_METALS, RG_METAL_PLATE, 0, 72000 + 4800, 0, 0, 0, 50, 5000},  // 1500 ms
      {RG_VIEW_METALS, RG_METAL_TUBE, 0, 48000 * 3 + 4800, 0, 0, 0, 50, 5000},
  };
  // Set before the loop, so the plate case also proves that plates ignore it and keep 1500 ms,
  // while the tube gets 3 s.
  s.metal_bell_listen_ms = 3000;
  for (const Case& c : cases) {
    s.view = c.view;
    s.metal_kind = c.kind;
    s.bar_long_sustain = c.long_sustain;
    rg_app_apply_settings(&app);
    EXPECT_EQ(app.detector.capture_limit, c.limit) << c.view;
    EXPECT_EQ(app.params.check_close, c.check_close) << c.view;
    EXPECT_EQ(app.params.strength_only, c.strength) << c.view;
    EXPECT_EQ(app.params.prefer_fundamental, c.fundamental) << c.view;
    EXPECT_FLOAT_EQ(app.params.min_hz, c.lo) << c.view;
    EXPECT_FLOAT_EQ(app.params.max_hz, c.hi) << c.view;
    // The lock on note 69 is still set from above, so the drum view must drop the target itself.
    if (c.view == RG_VIEW_DRUM) {
      EXPECT_EQ(app.params.target_hz, 0.0);
    }
  }
}

TEST_F(App, LockedTargetFollowsTheStretch) {
  app.settings.lock = 1;
  app.settings.lock_midi = 72;
  app.settings.stretch_on = 1;
  app.stretch[72] = 5;
  rg_app_apply_settings(&app);
  // Note 72 is about 523.25 Hz, and 5 cents more makes about 524.76 Hz.
  EXPECT_DOUBLE_EQ(app.params.target_hz, rg_freq_from_midi(72, 440.0) * std::exp2(5 / 1200.0));
}

}  // namespace

namespace {

TEST_F(App, WorkingLimitsFollowTheSettingsWhenRefreshed) {
  app.settings.long_sound_s = 7;
  app.settings.reso_long_sound_s = 2;
  app.settings.multi_select = 2;
  app.settings.expect_mode2_semis = 19;
  app.settings.expect_mode3_semis = 31;
  rg_app_apply_settings(&app);
  EXPECT_EQ(app.long_sound_ms, 4000);  // applying alone leaves them
  // Only this call copies the limits, turning seconds into milliseconds: 7 becomes 7000 and 2
  // becomes 2000.
  rg_app_refresh_limits(&app);
  EXPECT_EQ(app.long_sound_ms, 7000);
  EXPECT_EQ(app.reso_long_sound_ms, 2000);
  EXPECT_EQ(app.multi_select, 2);
  EXPECT_EQ(app.expect_mode2_semis, 19);
  EXPECT_EQ(app.expect_mode3_semis, 31);
}

}  // namespace
