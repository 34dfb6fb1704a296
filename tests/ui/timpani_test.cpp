// Timpani tune, read from the widget tree of the whole screen in the view,
// struck through the engine as the main loop feeds it.
#include <cmath>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/pipeline.h"
#include "engine/timpani.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"
#include "ui/palette.h"
#include "ui/timpani.h"
#include "ui/trace_graph.h"
#include "fit.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

// The macros end their own literals, which matters before text such as "F3": F is a hex digit and
// would be drawn into the escape if the two were written as one.
#define DOT "\xC2\xB7"
#define DASH "\xE2\x80\x93"

// D3 is MIDI note 50, 19 semitones below A4: 440 × 2^(−19 / 12).
constexpr double kD3 = 146.8323839587038;

// Tests get a reading in one of two ways: strike_at() and feed_to() send sound through the engine,
// while reading() writes the engine's record directly when only the drawing is under test. Both
// run a pass, so the widgets can be read straight after.
class Timpani : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    build();
    ui_switch_view(ui(), RG_VIEW_TIMPANI);
    pass();
  }
  ui_timpani& v() { return ui().timpani; }
  ui_readout& rd() { return ui().readout; }
  const rg_timp& t() { return app->timp; }

  // Feeds the samples as the main loop does, a block and a pass at a time.
  std::vector<float> x;
  // The place reached in x, kept between calls of feed_to() so that a test can stop, look at the
  // screen and go on with the same strike.
  std::size_t at = 0;
  // Only prepares the samples: a faint noise floor with the strike mixed in at start_s. Nothing
  // reaches the engine until feed_to() is called.
  void strike_at(double start_s, const rg_test::timpani_shape& s, double length_s) {
    x = rg_test::white_noise(int(length_s * 48000), 3e-4, 5);
    at = 0;
    rg_test::add_timpani(x, int(start_s * 48000), s, 48000);
  }
  void feed_to(double until_s) {
    // until_s counts from the start of x, not from the last call: feed_to(0.5) and then
    // feed_to(1.1) feeds 0.6 s more. The end is held to the length of x, so a later time just
    // stops at the last whole block.
    const std::size_t end = std::min(x.size(), std::size_t(until_s * 48000));
    for (; at + 480 <= end; at += 480) {
      rg_app_audio(app.get(), x.data() + at, 480);
      pass();
    }
  }
  // A reading made by hand: the strike reading, attack and middle at these
  // cents above D3, and the sustain when given.
  void reading(double strike_c, double attack_c, double middle_c, double sustain_c = NAN) {
    // Leaves attack_clipped and attack_unclear as they are, so a test can set either before
    // calling this.
    rg_timp& tp = app->timp;
    tp.timp_have_reading = 1;
    tp.timp_display = RG_TIMP_SHOW_READING;
    tp.timp_state = RG_TIMP_FOLLOWING;
    tp.strike_reading_hz = kD3 * std::exp2(strike_c / 1200);
    tp.timp_reading.attack_hz = kD3 * std::exp2(attack_c / 1200);
    tp.middle_hz = kD3 * std::exp2(middle_c / 1200);
    tp.followed_hz = tp.middle_hz;
    // A missing sustain is passed as NAN but stored as the pending state with 0 Hz, so no NAN gets
    // into the record.
    tp.sustain_state = std::isnan(sustain_c) ? RG_TIMP_SUSTAIN_PENDING : RG_TIMP_SUSTAIN_MEASURED;
    tp.sustain_late_hz = std::isnan(sustain_c) ? 0.0 : kD3 * std::exp2(sustain_c / 1200);
    // The shares of attack, middle and sustain add up to 1. They are 0.3², 2 × 0.3 × 0.7 and 0.7²,
    // in keeping with the 30% weighting the view starts with.
    tp.timp_shares[0] = 0.09, tp.timp_shares[1] = 0.42, tp.timp_shares[2] = 0.49;
    tp.timp_reading.principal_hz = kD3;
    tp.timp_reading.partners = 2;
    tp.timp_reading.ratios[0] = 1.5f, tp.timp_reading.ratios[1] = 1.98f;
    // Raised once the fields are filled and before the pass, so the screen meets a complete
    // reading under a new serial.
    tp.timp_serial++;
    pass();
  }
  // The centre of a marker's letter, and the marker's x.
  int label_centre(int k) {
    ui_timpani::marker& m = v().markers[k];
    // Uses the width of the text itself and not of the label's box.
    return m.label->x() + kit::text_width(rg_font_label, m.label->text()) / 2;
  }
};

rg_test::timpani_shape d3() {
  rg_test::timpani_shape s;
  s.f0_hz = kD3;
  return s;
}

}  // namespace

// The strike's note and the followed ring keep whole and apart for the
// widest values either side (and a note with an accidental), with the
// sustain measured and not.
TEST_F(Timpani, ReadoutsStayWholeForTheWidestValues) {
  for (double c : {-44.4, 44.4, -48.8, 48.8, -0.04, 99.0}) {
    for (double sustain : {double(NAN), -44.4}) {
      reading(c, c, c, sustain);
      for (kit::Obj* p : {ui().reading_panel, ui().side_panel}) {
        EXPECT_EQ(ui_test::fit_faults(*p), "") << c;
        EXPECT_EQ(ui_test::crowded(*p, 4), "") << c;
      }
    }
  }
}

TEST_F(Timpani, AStrikeThroughItsLife) {
  // Entered: nothing heard yet.
  EXPECT_EQ(text_of(rd().caption), "LISTENING");
  EXPECT_FALSE(rd().dots[0]->visible());
  EXPECT_EQ(text_of(rd().mode), "TIMPANI " DOT " ANY DRUM");
  EXPECT_EQ(text_of(rd().status), "Strike the drum");
  EXPECT_TRUE(v().ring->is_hidden());
  for (auto& m : v().markers) EXPECT_TRUE(m.bar->is_hidden());
  EXPECT_TRUE(rd().needle->is_hidden());
  for (auto& p : v().parts) EXPECT_EQ(text_of(p.value), DASH);
  EXPECT_EQ(text_of(ui().side_caption), "SINCE STRIKE");
  EXPECT_EQ(text_of(v().weighting), "WEIGHTING 30%");
  EXPECT_EQ(text_of(ui().detail_caption), "STRIKE");
  EXPECT_EQ(text_of(ui().detail_line), DASH);
  EXPECT_FALSE(ui().trace.marks[0]->is_hidden());
  // Trace points are 3 px apart, so a time is turned into a point index first and then into
  // pixels.
  EXPECT_EQ(ui().trace.marks[0]->x(), 5 + 3 * rg_timp_curve_index(0.1));
  EXPECT_EQ(ui().trace.marks[1]->x(), 5 + 3 * rg_timp_curve_index(1.0));

  strike_at(0.3, d3(), 2.0);
  // 0.2 s after the strike, too early for a reading.
  feed_to(0.5);
  EXPECT_EQ(text_of(rd().caption), "MEASURING");
  EXPECT_TRUE(rd().dots[0]->visible());
  EXPECT_EQ(rd().dots[0]->resolved_bg(), RG_COL_ORANGE);
  EXPECT_EQ(text_of(rd().status), "Measuring\xE2\x80\xA6");

  feed_to(1.1);  // measured, the ring followed, the sustain still to come
  ASSERT_EQ(t().timp_have_reading, 1);
  EXPECT_EQ(text_of(rd().caption), "STRIKE READING");
  EXPECT_TRUE(rd().dots[0]->visible());
  EXPECT_FALSE(v().ring->is_hidden());
  EXPECT_EQ(text_of(v().strike.letter), "D");
  EXPECT_EQ(text_of(v().strike.oct), "3");
  EXPECT_EQ(text_of(v().strike.cents), "0.0");
  EXPECT_EQ(v().strike.cents->resolved_text(), RG_COL_GREEN);
  EXPECT_EQ(v().strike.letter->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(rd().letter), "");  // the single readout's own letters stay empty
  EXPECT_EQ(text_of(rd().cents), "");
  EXPECT_FALSE(rd().needle->is_hidden());
  // The scale runs 50 cents to each side at 5.44 px a cent, so 0 cents lies 272 px from its left
  // end. The 1 px allowed is about 0.2 cents.
  EXPECT_NEAR(rd().needle->x(), 33 + 272, 1);  // 0 c, give or take a hundredth
  EXPECT_EQ(text_of(rd().status), "");
  EXPECT_EQ(text_of(v().ring_note.letter), "D");
  EXPECT_EQ(text_of(v().ring_note.cents), "0.0");
  EXPECT_FALSE(v().live_dot->is_hidden());
  EXPECT_EQ(v().ring_caption->resolved_text(), RG_COL_TEXT2);
  EXPECT_FALSE(v().markers[0].bar->is_hidden());
  EXPECT_FALSE(v().markers[1].bar->is_hidden());
  EXPECT_TRUE(v().markers[2].bar->is_hidden());  // no sustain yet
  EXPECT_EQ(text_of(v().parts[0].value), "0.0 c");
  EXPECT_EQ(text_of(v().parts[0].share), "9%");
  // While the sustain is pending the middle carries its share too: 42 + 49 = 91%.
  EXPECT_EQ(text_of(v().parts[1].share), "91%");
  EXPECT_EQ(text_of(v().parts[2].value), "\xE2\x80\xA6");
  EXPECT_EQ(text_of(v().info), "146.83 Hz middle\n3 overtones found");
  // The thump (at half the note) is found to within the thump spectrum's 2 Hz bins.
  EXPECT_EQ(text_of(ui().detail_line)
                .rfind("146.83 Hz   overtones \xC3\x97"
                       "1.50 \xC3\x97"
                       "1.98 \xC3\x97"
                       "2.44   thump 7",
                       0),
            0u)
      << text_of(ui().detail_line);
  EXPECT_EQ(text_of(rd().sec_value), "D3  0.0");
  int points = 0;
  for (kit::Obj* p : ui().trace.points) points += !p->is_hidden();
  EXPECT_GT(points, 15);

  feed_to(1.6);  // the sustain is read
  EXPECT_EQ(t().sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  // The dot goes out once the sustain is in, as nothing of this strike is left to measure.
  EXPECT_FALSE(rd().dots[0]->visible());
  EXPECT_FALSE(v().markers[2].bar->is_hidden());
  EXPECT_EQ(text_of(v().parts[2].value), "0.0 c");
  // The sustain now has its own 49%, and the info line below names its frequency in place of the
  // middle's.
  EXPECT_EQ(text_of(v().parts[2].share), "49%");
  EXPECT_EQ(text_of(v().info), "146.83 Hz sustain\n3 overtones found");
  // A missing value that slipped into the arithmetic would show up as "nan" in one of these texts.
  for (kit::Label* l : {v().strike.cents, v().ring_note.cents, v().parts[0].value, v().info, ui().detail_line})
    EXPECT_EQ(text_of(l).find("nan"), std::string::npos);
}

TEST_F(Timpani, MarkerLettersMoveApartWhenTheMarkersAreClose) {
  // Attack 4 c and middle 2 c above the note: 11 px apart on the scale.
  reading(2.0, 4.0, 2.0);
  const int xa = v().markers[0].bar->x(), xm = v().markers[1].bar->x();
  // A marker stands at 35 + trunc((cents + 50) × 5.44). 4 cents gives trunc(293.76) = 293 and 2
  // cents trunc(282.88) = 282, hence the 11 px between them.
  EXPECT_EQ(xa, 35 + int(54 * 5.44));
  EXPECT_EQ(xa - xm, 11);
  // The 1 px leads from the bar's left edge to the point its letter is centred on. The 7 px push
  // each letter outwards, so the centres end up 25 px apart.
  EXPECT_EQ(label_centre(0), xa + 1 + 7);
  EXPECT_EQ(label_centre(1), xm + 1 - 7);
  EXPECT_EQ(v().markers[0].label->y(), 240 - 19);
  // Far apart, every letter stays over its marker.
  reading(0.0, 30.0, 0.0, -20.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(label_centre(k), v().markers[k].bar->x() + 1) << k;
  // Beyond the scale a marker and its letter are hidden.
  reading(0.0, 60.0, 0.0);
  EXPECT_TRUE(v().markers[0].bar->is_hidden());
  EXPECT_TRUE(v().markers[0].label->is_hidden());
}

// Calls the offset function directly, with no screen: it needs just the cents and which markers
// are present.
TEST(TimpaniLabels, OffsetsOfEachClosePair) {
  struct Case {
    bool a, m, s;
    double ca, cm, cs;
    ui_timpani_offsets want;
  };
  // Of a close pair the right letter moves 7 px right and the left one 7 px left. On a tie A goes
  // right of M and S, and M right of S. Cents of an absent marker must have no effect: in the A
  // and S row M has the same cents as A, yet changes nothing.
  const Case cases[] = {
      {true, true, false, 4, 2, 0, {7, -7, 0}},     // M left of A
      {true, true, false, 2, 4, 0, {-7, 7, 0}},     // M right of A
      {true, true, false, 3, 3, 0, {7, -7, 0}},     // on A: A goes right
      {true, true, true, 0, 10, -10, {0, 0, 0}},    // all apart
      {true, false, true, 1, 1, 0, {7, 0, -7}},     // A and S
      {false, true, true, 0, 1, 0, {0, 7, -7}},     // M and S
      {true, true, true, 0, 0, 0, {14, 0, -14}},    // all three on one place
      {false, true, false, 0, 0, 0, {0, 0, 0}},     // alone
      {true, true, false, 10, 7.5, 0, {7, -7, 0}},  // 13.6 px: still close
  };
  for (const Case& c : cases) {
    // Here each flag is followed by its own cents, unlike the table, which lists the flags first.
    const ui_timpani_offsets o = ui_timpani_label_offsets(c.a, c.ca, c.m, c.cm, c.s, c.cs);
    EXPECT_EQ(o.a, c.want.a) << c.ca << " " << c.cm << " " << c.cs;
    EXPECT_EQ(o.m, c.want.m) << c.ca << " " << c.cm << " " << c.cs;
    EXPECT_EQ(o.s, c.want.s) << c.ca << " " << c.cm << " " << c.cs;
  }
}

TEST_F(Timpani, AnAttackThatClippedShowsOverloadAndNoMarker) {
  // Set before reading(), whose pass then draws the attack as clipped although it has a frequency.
  app->timp.timp_reading.attack_clipped = 1;
  reading(1.0, 3.0, 1.0);
  EXPECT_EQ(text_of(v().parts[0].value), "overload");
  EXPECT_EQ(v().parts[0].value->resolved_text(), RG_COL_RED);
  EXPECT_EQ(text_of(v().parts[0].share), "");
  EXPECT_TRUE(v().markers[0].bar->is_hidden());
  EXPECT_FALSE(v().markers[1].bar->is_hidden());
  EXPECT_EQ(text_of(v().parts[1].value), "+1.0 c");
  // The screen prints the shares in the record, here those written by reading(), so the middle has
  // 42% even with the sustain pending.
  EXPECT_EQ(text_of(v().parts[1].share), "42%");
  // Cleared so that the unclear attack is tested by itself.
  app->timp.timp_reading.attack_clipped = 0;
  app->timp.timp_reading.attack_unclear = 1;
  reading(1.0, 3.0, 1.0);
  EXPECT_EQ(text_of(v().parts[0].value), "unclear");
  EXPECT_EQ(v().parts[0].value->resolved_text(), RG_COL_ORANGE);
  EXPECT_TRUE(v().markers[0].bar->is_hidden());
}

TEST_F(Timpani, AReadingNoLongerLiveIsGrey) {
  reading(-3.0, 0.0, -3.0, -4.0);
  EXPECT_EQ(v().strike.cents->resolved_text(), RG_COL_ORANGE);  // flat, live
  // Only the display state changes. The reading stays in the record, so its values remain on the
  // screen and just lose their colour.
  app->timp.timp_display = RG_TIMP_SHOW_MEASURING;              // the next strike is being measured
  app->timp.timp_serial++;
  pass();
  EXPECT_EQ(text_of(rd().caption), "MEASURING");
  for (kit::Label* l : {v().strike.cents, v().strike.letter, v().ring_note.cents, v().parts[1].value, rd().sec_value})
    EXPECT_EQ(l->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(rd().needle->resolved_bg(), RG_COL_CAPTION);
  EXPECT_TRUE(v().live_dot->is_hidden());
  for (kit::Obj* p : ui().trace.points)
    if (!p->is_hidden()) {
      EXPECT_EQ(p->resolved_bg(), RG_COL_CAPTION);
    }
}

TEST_F(Timpani, ALockedNoteHidesTheDrumAndNamesTheNote) {
  EXPECT_FALSE(v().g_drum->is_hidden());
  settings().lock = 1;
  settings().lock_midi = 50;
  // The lock was written straight into the settings, so the screen has to be told, as no button
  // was clicked.
  ui_settings_changed(ui(), false);
  pass();
  EXPECT_TRUE(v().g_drum->is_hidden());
  EXPECT_EQ(text_of(rd().mode), "TIMPANI " DOT " LOCKED " DOT " D3");
  EXPECT_EQ(rd().mode->resolved_text(), RG_COL_ORANGE);
  click(*v().note.auto_button);
  EXPECT_EQ(settings().lock, 0);
  EXPECT_FALSE(v().g_drum->is_hidden());
}

TEST_F(Timpani, LockTakesTheStrikeReadingsNote) {
  reading(12.0, 12.0, 12.0);
  click(*v().note.lock);
  EXPECT_EQ(settings().lock, 1);
  // 12 cents sharp is still nearest to D3, so the lock takes the whole note, MIDI 50, and drops
  // the cents.
  EXPECT_EQ(settings().lock_midi, 50);
}

// Lock with no reading starts from the chosen drum's notes, not from a note
// no drum gives (C6 by default), and steps stop at the drum's ends.
TEST_F(Timpani, TheLockStaysAmongTheDrumsNotes) {
  ASSERT_GT(settings().lock_midi, 60);  // the default lies above every drum
  click(*v().note.lock);
  EXPECT_EQ(settings().lock, 1);
  EXPECT_EQ(settings().lock_midi, 60);  // C4, the top of "Any drum"
  click(*v().note.plus);
  EXPECT_EQ(settings().lock_midi, 60);
  EXPECT_EQ(text_of(rd().mode), "TIMPANI " DOT " LOCKED " DOT " C4");
  click(*v().note.auto_button);
  choose(*v().drum, 1);  // 32": D2 to A2
  EXPECT_EQ(settings().lock_midi, 45);
  click(*v().note.lock);
  for (int i = 0; i < 10; ++i) click(*v().note.minus);
  EXPECT_EQ(settings().lock_midi, 38);
  EXPECT_EQ(text_of(v().note.value), "D2");
}

TEST_F(Timpani, ChoosingADrumSaysWhereTheNoteIsLookedFor) {
  EXPECT_EQ(v().drum->option_count(), 6);
  EXPECT_STREQ(v().drum->option(3),
               "26\"  G\xE2\x99\xAF"
               "2" DASH "F3");
  const int saved = host.settings_saved;
  choose(*v().drum, 3);
  // The entry's index is the value stored, with 0 for any drum.
  EXPECT_EQ(settings().timp_drum, 3);
  EXPECT_STREQ(app->message,
               "26\" drum: the note is looked for in G\xE2\x99\xAF"
               "2" DASH "F3, 3 semitones either side");
  EXPECT_EQ(text_of(rd().mode), "TIMPANI " DOT " 26\" DRUM");
  EXPECT_GT(host.settings_saved, saved);
  choose(*v().drum, 0);
  EXPECT_STREQ(app->message,
               "Any drum: the note is looked for from A1 to D\xE2\x99\xAF"
               "4");
  EXPECT_EQ(text_of(rd().mode), "TIMPANI " DOT " ANY DRUM");
}

TEST_F(Timpani, TheWeightingSliderReweighsWhileItMovesAndSavesWhenLetGo) {
  strike_at(
      0.3,
      [] {
        rg_test::timpani_shape s = d3();
        s.glide_cents = 30;
        return s;
      }(),
      2.0);
  feed_to(1.1);
  ASSERT_EQ(t().timp_have_reading, 1);
  const double at30 = t().strike_reading_hz;
  const int saved = host.settings_saved;
  kit::Area s = v().weight->coords();
  down(s.x2 + 5, (s.y1 + s.y2) / 2);
  run(50);
  EXPECT_EQ(settings().timp_weight, 100);
  EXPECT_NEAR(t().strike_reading_hz, t().timp_reading.attack_hz, 1e-9);
  EXPECT_GT(rg_cents(t().strike_reading_hz, at30), 5.0);
  EXPECT_EQ(text_of(v().weight_value), "100%");
  EXPECT_EQ(text_of(v().weighting), "WEIGHTING 100%");
  EXPECT_EQ(text_of(v().parts[0].share), "100%");
  EXPECT_EQ(ui().settings.weight->value(), 100);  // the settings panel follows
  EXPECT_EQ(host.settings_saved, saved);
  up();
  run(50);
  EXPECT_GT(host.settings_saved, saved);
}

TEST_F(Timpani, ClearAndAFailedStrike) {
  reading(0.0, 0.0, 0.0);
  click(*ui().side_clear);
  EXPECT_EQ(t().timp_have_reading, 0);
  EXPECT_EQ(text_of(rd().caption), "LISTENING");
  EXPECT_TRUE(v().ring->is_hidden());
  // A knock with no note in it.
  x = rg_test::white_noise(int(1.5 * 48000), 3e-4, 5);
  at = 0;
  const std::vector<float> knock = rg_test::white_noise(200, 0.2, 9);
  // Mixes about 4 ms of noise into the floor at 0.3 s: loud enough to count as a strike, but with
  // no overtones to build a note from.
  for (int i = 0; i < 200; ++i) x[std::size_t(0.3 * 48000) + std::size_t(i)] += knock[std::size_t(i)];
  feed_to(1.5);
  EXPECT_EQ(text_of(rd().caption), "NO NOTE");
  EXPECT_EQ(text_of(rd().status), "No timpani note found");
  EXPECT_EQ(text_of(ui().message_line), "No timpani note found (its overtones are missing) \xE2\x80\x94 strike again");
  for (auto& p : v().parts) EXPECT_EQ(text_of(p.value), DASH);
  EXPECT_TRUE(rd().sec_value->is_hidden());
}

TEST_F(Timpani, EnteringTheViewForgetsTheStrikesBefore) {
  reading(0.0, 0.0, 0.0);
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_TRUE(v().box->is_hidden());
  // The view's own groups must leave the screen with it, or they would lie over the next view.
  EXPECT_TRUE(v().g_weight->is_hidden());
  ui_switch_view(ui(), RG_VIEW_TIMPANI);
  pass();
  EXPECT_EQ(t().timp_have_reading, 0);
  EXPECT_FALSE(v().box->is_hidden());
  EXPECT_EQ(text_of(rd().caption), "LISTENING");
  EXPECT_STREQ(app->message, "Timpani tune: strike the drum");
}
