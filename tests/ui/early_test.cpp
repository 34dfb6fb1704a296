// A tap's early value on the whole screen, headless: the sound goes through
// rg_app_audio as the main loop hands it over, and each check reads the
// widget tree while the tap still rings (its value shown, marked as in
// progress) and once it has ended (the full reading, as without it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "tests/support/signals.h"
#include "ui/bar_multi.h"
#include "ui/bar_single.h"
#include "ui/resonator.h"
#include "ui_test.h"

namespace {

using ui_test::text_of;

const std::string kDot = "\xC2\xB7";
const std::string kDash = "\xE2\x80\x93";
const std::string kMeasuring = "Measuring the reading\xE2\x80\xA6";

class Early : public ui_test::Screen {
 protected:
  std::vector<float> sound;
  size_t fed = 0;

  // The view, its taps per reading, and a struck A4 (τ 0.5 s) after 0.2 s of quiet.
  void start(int view, int per_reading = 1) {
    settings().view = view;
    *rg_app_per_reading_ptr(app.get()) = per_reading;
    settings().autosave = 1;
    rg_app_apply_settings(app.get());
    build();
    pass();
    rg_test::tap_shape shape;
    shape.preroll_s = 0.2;
    shape.sound_s = 4.0;
    shape.noise_db = -90;
    std::vector<rg_test::partial> p = {{440.0, 0.5, 0.5}};
    if (view == RG_VIEW_MULTI) p.push_back({440.0 * 3.93, 0.2, 0.3});
    sound = rg_test::make_tap(p, shape);
    sound.resize(sound.size() + 48000, 0.0f);
    fed = 0;
  }
  // Feeds the sound up to `seconds` after the onset in blocks of 480, a
  // pass of the main loop after each.
  void until(double seconds) {
    const size_t end = std::min(sound.size(), size_t((0.2 + seconds) * 48000));
    for (; fed < end; fed += 480) {
      rg_app_audio(app.get(), &sound[fed], int(std::min<size_t>(480, sound.size() - fed)));
      pass();
    }
  }
  void to_the_end() { until(1e9); }
  uint32_t dot(int i) { return ui().readout.dots[i]->resolved_bg(); }
  static uint32_t colour(kit::Label* l) { return l ? l->resolved_text() : 0xFFFFFFFF; }
};

// Single tone: the big note, cents and needle at once; the header counts the
// tap with an orange dot, its row is grey, the line under the note says what
// the reading waits for, nothing is averaged or saved. At the tap's end the
// full reading replaces it.
TEST_F(Early, SingleToneShowsTheRingingTapThenItsReading) {
  struct Case {
    int per_reading;
    const char* caption;
    std::string progress;
    const char* caption_after;
    uint32_t dot_after;
  };
  const Case cases[] = {
      {1, "READING  1 OF 1", kMeasuring, "READING  1 OF 1", RG_COL_TEXT},
      {3, "TAP 1 OF 3", "Tap again  " + kDot + "  2 more", "TAP 1 OF 3", RG_COL_ORANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.per_reading);
    TearDown();
    SetUp();
    host = ui_test::FakeHost{};
    start(RG_VIEW_SINGLE, c.per_reading);
    until(0.45);
    EXPECT_EQ(text_of(ui().readout.caption), "READY");
    EXPECT_EQ(text_of(ui().readout.letter), "");

    until(0.51);
    ASSERT_EQ(app->early.shown, 1);
    const ui_readout& rd = ui().readout;
    EXPECT_EQ(text_of(rd.caption), c.caption);
    EXPECT_EQ(dot(0), RG_COL_ORANGE);
    EXPECT_EQ(text_of(rd.letter), "A");
    EXPECT_EQ(text_of(rd.oct), "4");
    EXPECT_EQ(text_of(rd.cents), "0.0");
    EXPECT_EQ(colour(rd.cents), RG_COL_GREEN);
    EXPECT_TRUE(rd.needle->visible());
    EXPECT_EQ(text_of(rd.progress), c.progress);
    EXPECT_EQ(text_of(rd.status), "");
    const ui_single::tap_row& row = ui().single.rows[0];
    EXPECT_EQ(text_of(row.note), "A4");
    EXPECT_EQ(colour(row.note), RG_COL_CAPTION);
    EXPECT_EQ(colour(row.cents), RG_COL_CAPTION);
    EXPECT_EQ(text_of(ui().bar.avg_caption), "AVERAGE");
    EXPECT_EQ(text_of(ui().single.avg_value), kDash);
    EXPECT_EQ(host.taps_saved, 0);  // the early value is no tap of the reading

    to_the_end();
    EXPECT_EQ(app->early.shown, 0);
    EXPECT_EQ(host.taps_saved, 1);
    EXPECT_EQ(text_of(rd.caption), c.caption_after);
    EXPECT_EQ(dot(0), c.dot_after);
    EXPECT_EQ(text_of(rd.progress), "");
    EXPECT_EQ(colour(row.note), RG_COL_TEXT);
    if (c.per_reading == 1) {
      EXPECT_EQ(text_of(rd.letter), "A");
      EXPECT_EQ(text_of(ui().bar.avg_caption), "AVERAGE OF 1 TAP");
      EXPECT_EQ(text_of(ui().single.avg_value), "440.00 Hz");
    } else {
      // As before: the big note waits for the reading, the row holds the tap.
      EXPECT_EQ(text_of(rd.letter), "");
      EXPECT_EQ(text_of(rd.status), "Tap again  " + kDot + "  2 more");
    }
  }
}

// With one tap per reading, the next tap ringing does not take the last
// reading away: its average (in each view) and "Make this note 0 cents"
// stand until the new reading replaces them.
TEST_F(Early, TheLastReadingStandsWhileTheNextTapRings) {
  for (int view : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    SCOPED_TRACE(view);
    TearDown();
    SetUp();
    host = ui_test::FakeHost{};
    start(view, 1);
    to_the_end();
    fed = 0;  // the same tap again
    until(0.51);
    ASSERT_EQ(app->early.shown, 1);
    if (view == RG_VIEW_RESONATOR) {
      EXPECT_EQ(text_of(ui().resonator.avg_caption), "AVERAGE OF 1 TAP");
      EXPECT_EQ(text_of(ui().resonator.avg_value), "440.00 Hz");
      continue;
    }
    EXPECT_EQ(text_of(ui().bar.avg_caption), view == RG_VIEW_SINGLE ? "AVERAGE OF 1 TAP" : "AVERAGE OF 1 TAP (Hz)");
    if (view == RG_VIEW_SINGLE) {
      EXPECT_EQ(text_of(ui().single.avg_value), "440.00 Hz");
      EXPECT_FALSE(ui().single.zero->has_state(kit::ST_DISABLED));
    } else {
      EXPECT_EQ(text_of(ui().multi.avg_value[0]), "440.00");
    }
  }
}

// Multi-tone: the ringing tap's modes in the columns, its row of the table
// in grey; the reading's modes once it ends.
TEST_F(Early, MultiToneShowsTheRingingTapsModes) {
  start(RG_VIEW_MULTI);
  until(0.51);
  ASSERT_EQ(app->early.shown, 1);
  const ui_multi& m = ui().multi;
  EXPECT_EQ(text_of(ui().readout.caption), "READING  1 OF 1");
  EXPECT_EQ(dot(0), RG_COL_ORANGE);
  EXPECT_EQ(text_of(m.cols[0].letter), "A");
  EXPECT_EQ(text_of(m.cols[0].cents), "0.0");
  EXPECT_TRUE(m.cols[0].needle->visible());
  EXPECT_NE(text_of(m.cols[1].letter), "");
  EXPECT_EQ(text_of(m.status), "");
  EXPECT_EQ(text_of(m.cells[0][0].note), "A4");
  EXPECT_EQ(colour(m.cells[0][0].note), RG_COL_CAPTION);
  EXPECT_EQ(text_of(m.avg_value[0]), kDash);

  to_the_end();
  EXPECT_EQ(dot(0), RG_COL_TEXT);
  EXPECT_EQ(text_of(m.cols[0].letter), "A");
  EXPECT_EQ(colour(m.cells[0][0].note), RG_COL_TEXT);
  EXPECT_EQ(text_of(m.avg_value[0]), "440.00");
}

// Resonator tune: note, cents, frequency and Q of the ringing tap, the
// status below them; the reading's once it ends.
TEST_F(Early, ResonatorShowsTheRingingTap) {
  start(RG_VIEW_RESONATOR);
  until(0.51);
  ASSERT_EQ(app->early.shown, 1);
  ui_resonator& v = ui().resonator;
  EXPECT_EQ(text_of(v.letter), "A");
  EXPECT_EQ(text_of(v.freq), "440.00 Hz");
  EXPECT_EQ(text_of(v.q).rfind("Q 69", 0), 0u) << text_of(v.q);  // π × 440 × 0.5
  EXPECT_EQ(text_of(v.status), kMeasuring);
  EXPECT_EQ(colour(v.rows[0].note), RG_COL_CAPTION);
  EXPECT_EQ(text_of(v.avg_value), kDash);
  const int shown_y = v.status->coords().y1;

  to_the_end();
  EXPECT_EQ(text_of(v.status), "");
  EXPECT_LT(v.status->coords().y1, shown_y);  // back in its place
  EXPECT_EQ(text_of(v.letter), "A");
  EXPECT_EQ(text_of(v.avg_caption), "AVERAGE OF 1 TAP");
  EXPECT_EQ(colour(v.rows[0].note), RG_COL_TEXT);
}

// Drum head tune: the tap still ringing is the detail line's newest tap.
TEST_F(Early, DrumHeadShowsTheRingingTapInItsDetailLine) {
  start(RG_VIEW_DRUM);
  until(0.51);
  ASSERT_EQ(app->early.shown, 1);
  EXPECT_EQ(text_of(ui().detail_line).rfind("A4", 0), 0u) << text_of(ui().detail_line);
}

// A sound too long to be a tap: its value goes once it has sounded longer
// than a tap may, and the screen is as it was.
TEST_F(Early, ATooLongSoundLeavesTheScreenAsItWas) {
  start(RG_VIEW_SINGLE);
  std::vector<float> hum(size_t(0.2 * 48000), 0.0f);
  const std::vector<float> tone = rg_test::held_tone(
      48000, 4.3, [](double) { return 440.0; }, [](double) { return 0.3; });
  hum.insert(hum.end(), tone.begin(), tone.end());
  sound = hum;
  until(0.51);
  ASSERT_EQ(app->early.shown, 1);
  EXPECT_EQ(text_of(ui().readout.letter), "A");
  until(4.02);
  EXPECT_EQ(app->early.shown, 0);
  EXPECT_EQ(text_of(ui().readout.caption), "READY");
  EXPECT_EQ(text_of(ui().readout.letter), "");
  EXPECT_EQ(text_of(ui().readout.status), "Strike a bar");
  EXPECT_EQ(text_of(ui().readout.progress), "");
  EXPECT_EQ(dot(0), RG_COL_RULE);
}

}  // namespace
