/*
 * Checks how tap results become a reading: which frequencies agree, how the verdict is worded, and
 * how a run of taps fills, completes or restarts the reading held in rg_app. The agreement tests
 * call rg_agree and rg_agree_text directly on plain numbers. The others build analysis results by
 * hand and pass them to rg_app_tap_analysed, so no audio is involved and each frequency, quality
 * and decay is exact. What they check is left in app.reading, app.message and app.reading_serial,
 * which carry over from one tap to the next within a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/readings.h"

namespace {

// Moves f by an interval in cents, 1200 to the octave: up(1200) is 880 Hz, and a negative value
// goes down.
double up(double cents, double f = 440.0) { return f * std::exp2(cents / 1200.0); }

TEST(Agreement, Rule) {
  struct Case {
    const char* what;
    std::vector<double> hz;
    int expect;
    std::vector<int> used;
  };
  // The best group must outnumber a rival among the remaining values, not hold more than half of
  // them. 440, +1, +300, +600, +900 gives 2 because the others stand alone, while 0, +40, +80,
  // +120, +400 gives 0: the pair 0, +40 is matched by the pair +80, +120.
  const Case cases[] = {
      {"one valid tap", {440}, 1, {1}},
      {"one invalid tap", {0}, 0, {0}},
      {"two within 50", {440, up(49.9)}, 2, {1, 1}},
      {"two 60 apart", {440, up(60)}, 0, {0, 0}},
      {"0, +10, +80", {440, up(10), up(80)}, 2, {1, 1, 0}},
      {"two pairs 200 apart: no majority", {440, up(5), up(200), up(205)}, 0, {0, 0, 0, 0}},
      {"0, 30, 60: earlier group of equal span", {440, up(30), up(60)}, 2, {1, 1, 0}},
      {"0, 30, 55: tighter later group wins", {440, up(30), up(55)}, 2, {0, 1, 1}},
      {"equal values", {440, 440, 440}, 3, {1, 1, 1}},
      {"values beyond the fifth ignored",
       {440, up(1), up(300), up(301), up(302), up(303), up(304)},
       3,
       {0, 0, 1, 1, 1, 0, 0}},
      {"sixth value cannot help", {440, up(1), up(300), up(600), up(900), up(2), up(3)}, 2, {1, 1, 0, 0, 0, 0, 0}},
      {"non-positive values skipped", {0, -440, 440, up(3)}, 2, {0, 0, 1, 1}},
      {"unsorted input", {up(80), up(10), 440}, 2, {0, 1, 1}},
      {"three groups, largest is majority", {440, up(2), up(4), up(300), up(600)}, 3, {1, 1, 1, 0, 0}},
      {"other group bounded by the best", {440, up(40), up(80), up(120), up(400)}, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The 7 is neither of the two valid marks, so an entry rg_agree fails to write shows up, also
    // for values past the fifth.
    std::vector<int> used(c.hz.size(), 7);
    EXPECT_EQ(rg_agree(c.hz.data(), static_cast<int>(c.hz.size()), used.data()), c.expect) << c.what;
    EXPECT_EQ(used, c.used) << c.what;
  }
  EXPECT_EQ(rg_agree(nullptr, 0, nullptr), 0);
}

TEST(Agreement, Wording) {
  char out[160];
  EXPECT_EQ(rg_agree_text(out, sizeof out, 2, 3, "taps", 50), 1);
  // The three escaped bytes are a dash in UTF-8. A hex escape takes in every hex digit that
  // follows, so the space after it must stay.
  EXPECT_STREQ(out, "2 of 3 taps used: 1 rejected \xE2\x80\x94 more than 50 cents from the others");
  EXPECT_EQ(rg_agree_text(out, sizeof out, 0, 2, "strikes", 50), 1);
  EXPECT_STREQ(out, "The strikes disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again");
  // With every tap used there is nothing to say: the result is 0 and the buffer, still holding the
  // previous sentence, must be emptied.
  EXPECT_EQ(rg_agree_text(out, sizeof out, 3, 3, "taps", 50), 0);
  EXPECT_STREQ(out, "");
}

struct Readings : ::testing::Test {
  rg_app app;
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }
  // The defaults pass as a clear, long-ringing tone, so a test names only the value it is about.
  // Zero-initialising leaves the error and clipped fields at 0.
  static rg_analysis tone(double hz, float quality = 0.99f, float decay = 500) {
    rg_analysis r{};
    r.valid = 1;
    r.freq_hz = hz;
    r.fit_quality = quality;
    r.decay_ms = decay;
    return r;
  }
  static rg_analysis failed(int error) {
    rg_analysis r{};
    r.error = error;
    return r;
  }
  void tap(const rg_analysis& r) { rg_app_tap_analysed(&app, &r, nullptr, 0, 0); }
  // The first frequency also serves as the main result, and an empty list stands for a tap in
  // which no tone was found. The final 1 marks the tap as a multi-tone one, where tap() passes 0.
  void multi_tap(std::vector<double> modes_hz) {
    std::vector<rg_analysis> m;
    for (double f : modes_hz) m.push_back(tone(f));
    rg_analysis main = m.empty() ? failed(RG_ERR_NO_TONE) : m[0];
    rg_app_tap_analysed(&app, &main, m.data(), static_cast<int>(m.size()), 1);
  }
};

TEST_F(Readings, OneTapIsACompleteReading) {
  int serial = app.reading_serial;
  tap(tone(up(3.0)));
  EXPECT_EQ(app.reading_serial, serial + 1);
  EXPECT_EQ(app.reading.complete, 1);
  EXPECT_NEAR(app.reading.reading_hz, up(3.0), 1e-9);
  EXPECT_EQ(app.reading.spread, 0.0);
  EXPECT_EQ(app.reading.reading_note.midi, 69);
  EXPECT_NEAR(app.reading.reading_note.cents, 3.0, 1e-9);
  EXPECT_STREQ(app.message, "");
}

TEST_F(Readings, ThreeTapsWithAnOutlier) {
  app.settings.taps_per_reading = 3;
  tap(tone(440));
  tap(tone(up(10)));
  EXPECT_EQ(app.reading.complete, 0);
  EXPECT_EQ(app.reading.taps_collected, 2);
  tap(tone(up(80)));
  EXPECT_EQ(app.reading.complete, 1);
  EXPECT_STREQ(app.message, "2 of 3 taps used: 1 rejected \xE2\x80\x94 more than 50 cents from the others");
  EXPECT_NEAR(app.reading.reading_hz, up(5), 1e-9);  // geometric mean of the two
  // The kept taps at 0 and +10 each lie 5 cents from their mean at +5; the rejected one at +80
  // must not widen the spread.
  EXPECT_NEAR(app.reading.spread, 5.0, 1e-9);
  EXPECT_EQ(app.reading.rejected_count, 1);
  EXPECT_EQ(app.reading.taps[2].rejected, 1);
  // The next counting tap starts a new reading.
  tap(tone(500));
  EXPECT_EQ(app.reading.taps_collected, 1);
  EXPECT_EQ(app.reading.complete, 0);
}

TEST_F(Readings, DisagreeingTapsGiveNoReading) {
  app.settings.taps_per_reading = 2;
  tap(tone(440));
  tap(tone(up(60)));
  EXPECT_EQ(app.reading.no_reading, 1);
  EXPECT_EQ(app.reading.reading_hz, 0.0);
  EXPECT_STREQ(app.message, "The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again");
}

TEST_F(Readings, TapsThatDoNotCount) {
  struct Case {
    rg_analysis r;
    int view;
    const char* message;
  };
  const Case cases[] = {
      {tone(440, 0.49f), RG_VIEW_SINGLE, "Not a clear tone (noise?) \xE2\x80\x94 tap not counted"},
      {failed(RG_ERR_BRIEF), RG_VIEW_SINGLE, "Tone too short to measure \xE2\x80\x94 tap not counted"},
      {failed(RG_ERR_CLIPPED), RG_VIEW_RESONATOR,
       "Input overloaded on that tap \xE2\x80\x94 not counted. Lower the input level"},
      {failed(RG_ERR_NO_TONE), RG_VIEW_SINGLE, "No tone found \xE2\x80\x94 tap not counted"},
      {failed(RG_ERR_NOTHING), RG_VIEW_DRUM, "No tone found \xE2\x80\x94 tap not counted"},
      {tone(200, 0.9f, 24.9f), RG_VIEW_DRUM,
       "Ignored a knock (it died in 25 ms; a lug tap rings longer) - the tuning key?"},
  };
  for (const Case& c : cases) {
    app.settings.view = c.view;
    rg_app_reset_block(&app);
    tap(c.r);
    EXPECT_STREQ(app.message, c.message);
    EXPECT_EQ(app.reading.taps_collected, 0) << c.message;
  }
  // The loop ends in the drum view, and the lug checks below run in it, so a drum case has to stay
  // last in the table. The band edges are named as notes: G2 is 98.0 Hz, which puts 100 Hz 35
  // cents above it, and 200 Hz lies as far above G3.
  app.drum.lug_band_hz[0] = 100;
  app.drum.lug_band_hz[1] = 200;
  tap(failed(RG_ERR_NO_LUG));
  EXPECT_STREQ(app.message, "Ignored: no lug tone from G2 +35 c to G3 +35 c");
  // Exactly 25 ms is a lug tap.
  tap(tone(200, 0.9f, 25.0f));
  EXPECT_EQ(app.reading.taps_collected, 1);
}

TEST_F(Readings, NotCountedTapLeavesTheReadingAlone) {
  app.settings.taps_per_reading = 2;
  tap(tone(440));
  tap(tone(440, 0.49f));
  EXPECT_EQ(app.reading.taps_collected, 1);
  // The refused tap still replaces last_result, so the latest measurement can be poor while the
  // reading keeps its one good tap.
  EXPECT_EQ(app.last_has_tone, 0);
  EXPECT_NEAR(app.last_result.fit_quality, 0.49f, 1e-6);
}

TEST_F(Readings, ClippedStrikeIsMeasuredAndSaidSo) {
  rg_analysis r = tone(440);
  // Unlike a tap that failed with RG_ERR_CLIPPED, this one has a valid result, so it counts and
  // the message is only a warning.
  r.clipped = 1;
  tap(r);
  EXPECT_STREQ(
      app.message,
      "Input overloaded at the strike \xE2\x80\x94 measured the clean ringing after it. Lower the input level");
  EXPECT_EQ(app.reading.complete, 1);
}

TEST_F(Readings, TapOfTheOtherModeIsIgnored) {
  int serial = app.reading_serial;
  multi_tap({440, 1700});  // Single tone view: a Multi-tone tap does not belong
  EXPECT_EQ(app.reading_serial, serial);
  EXPECT_EQ(app.reading.taps_collected, 0);
}

TEST_F(Readings, MultiToneModes) {
  app.settings.view = RG_VIEW_MULTI;
  app.settings.taps_per_reading = 3;
  rg_app_apply_settings(&app);
  rg_app_reset_block(&app);
  multi_tap({440, up(2370), up(3840)});
  multi_tap({up(4), up(2374), up(3844)});
  multi_tap({up(-2), up(2368)});
  EXPECT_EQ(app.reading.complete, 1);
  ASSERT_EQ(app.reading.mode_count, 3);
  // The first mode was heard at 0, +4 and -2 cents, mean 2/3. The third was heard in two taps
  // only, at +3840 and +3844, so its mean is +3842 and its spread 2.
  EXPECT_NEAR(app.reading.modes[0].hz, up(2.0 / 3), 1e-6);
  EXPECT_EQ(app.reading.modes[0].taps, 3);
  EXPECT_EQ(app.reading.modes[2].taps, 2);
  EXPECT_NEAR(app.reading.modes[2].hz, up(3842), 1e-6);
  EXPECT_NEAR(app.reading.modes[2].spread, 2.0, 1e-6);
  EXPECT_NEAR(app.reading.reading_hz, app.reading.modes[0].hz, 1e-9);
  EXPECT_NEAR(app.reading.spread, app.reading.modes[0].spread, 1e-9);

  multi_tap({});  // nothing found
  EXPECT_STREQ(app.message, "No clear ringing tones (noise?) \xE2\x80\x94 tap not counted");
}

TEST_F(Readings, PreferExpectedOutcomePlacesColumns) {
  app.settings.view = RG_VIEW_MULTI;
  rg_app_apply_settings(&app);
  app.multi_select = 2;
  // Expected places are in semitones above the fundamental: 40 semitones are 4000 cents, so the
  // mode at +3990 misses its place by 10 cents.
  app.expect_mode2_semis = 24;
  app.expect_mode3_semis = 40;
  // A fundamental and a mode near 40 semitones only: the third column is
  // filled and the second is a mode not heard.
  multi_tap({440, up(3990)});
  ASSERT_EQ(app.reading.mode_count, 3);
  EXPECT_NEAR(app.reading.modes[0].hz, 440, 1e-9);
  EXPECT_EQ(app.reading.modes[1].taps, 0);
  EXPECT_NEAR(app.reading.modes[2].hz, up(3990), 1e-6);
  // A mode far from either place fills the first empty column.
  multi_tap({440, up(1000)});
  ASSERT_EQ(app.reading.mode_count, 2);
  EXPECT_NEAR(app.reading.modes[1].hz, up(1000), 1e-6);
}

TEST_F(Readings, ModeChangeAndFewerTapsStartAnew) {
  app.settings.taps_per_reading = 3;
  tap(tone(440));
  tap(tone(440));
  app.settings.taps_per_reading = 2;  // now already full
  rg_app_apply_settings(&app);
  // Two taps already meet the lowered count, but they are dropped instead of being turned into a
  // reading.
  EXPECT_EQ(app.reading.taps_collected, 0);
  tap(tone(440));
  app.settings.view = RG_VIEW_MULTI;
  rg_app_apply_settings(&app);
  EXPECT_EQ(app.reading.taps_collected, 0);
  EXPECT_EQ(app.reading.multi, 1);
}

}  // namespace
