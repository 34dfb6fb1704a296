// The screen's frame: view switching, the level panel, the selector row, the
// tuning-standard steppers, the message line, the settings panel and a
// picture of the frame, all read from the widget tree of a headless screen.
#include <cmath>
#include <cstring>

#include "ui/level_panel.h"
#include "ui/palette.h"
#include "ui/top_bar.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

// The colour expected of text on a dark or filled ground, such as the checked segment of the bar
// switch or the lit clip box.
constexpr uint32_t kWhite = 0xffffff;
// The true minus sign U+2212, three bytes in UTF-8. The screen prints this and not the ASCII
// hyphen, so a comparison with "-" would fail for each negative value.
const std::string kMinus = "\xE2\x88\x92";

// Starts each test from a screen that is already built, on top of what Screen::SetUp() prepares.
// Values that are read while the screen is built are therefore too late to set in a test body:
// such tests change the state first and then call build() again.
class UiScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    build();
  }
};

// --- view switching -------------------------------------------------------------

TEST_F(UiScreen, ViewDropDownEntriesMapToViewsAndPostTheirEntryMessages) {
  // One choice in the view drop-down and what must follow from it. Several entries share
  // RG_VIEW_METALS and differ in the kind alone, so an entry number is not a view number; a kind
  // of -1 means that the kind is not checked.
  struct Case {
    int entry;
    int view, kind;
    const char* message;
  };
  // In this order each choice changes the view or the kind.
  const Case cases[] = {
      {1, RG_VIEW_RESONATOR, -1, "Resonator tune: tap the tube's closed end"},
      {2, RG_VIEW_TIMPANI, -1, "Timpani tune: strike the drum"},
      {3, RG_VIEW_METALS, RG_METAL_TUBE, "Tubular bells: the strike note, an octave below mode 4, as it sounds"},
      {8, RG_VIEW_SUSTAINED, -1, "Sustained tune: play a note and hold it"},
      {4, RG_VIEW_METALS, RG_METAL_CHURCH,
       "Church bells: the strike note, an octave below the nominal; hum, prime and tierce against the ideal bell"},
      {9, RG_VIEW_DRUM, -1, "Drum head tune: tap about an inch in from each lug in turn"},
      {5, RG_VIEW_METALS, RG_METAL_CROTALE,
       "Crotales: the note is the (2,0) mode; the (3,0) should be an octave above it, the (4,0) 3.5 times"},
      {10, RG_VIEW_REFERENCE, -1, "Reference tones: choose a note and its octave, then Play or Hold to play"},
      {6, RG_VIEW_METALS, RG_METAL_PAN,
       "Steel/Hand Pan: strike a note area or a handbell - the note, its octave, and its twelfth or double octave"},
      {0, RG_VIEW_SINGLE, -1, "Single tone"},
      {7, RG_VIEW_METALS, RG_METAL_PLATE, "Metal (plates and other): strike the bar or plate; up to 5 modes are read"},
  };
  // The loop carries the screen over from one case to the next, so reordering the rows can make a
  // choice repeat the view in force. That posts no message and saves nothing, and the counts below
  // would then fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Taken anew for each case, because the host's counter runs on through the whole loop.
    int saved = host.settings_saved;
    app->reading.taps_collected = 2;  // a reading in progress starts again
    choose(*ui().view_dd, c.entry);
    EXPECT_EQ(settings().view, c.view);
    if (c.kind >= 0) {
      EXPECT_EQ(settings().metal_kind, c.kind);
    }
    EXPECT_STREQ(app->message, c.message);
    EXPECT_EQ(text_of(ui().message_line), c.message);
    EXPECT_EQ(app->reading.taps_collected, 0);
    EXPECT_EQ(host.settings_saved, saved + 1);
    EXPECT_EQ(ui().view_dd->selected(), c.entry);
    // The drop-down is wider in the metal views, 300 px against 228.
    EXPECT_EQ(at(*ui().view_dd).w(), c.view == RG_VIEW_METALS ? 300 : 228);
    EXPECT_TRUE(ui().views_current);
  }
}

// Every button that repeats while held took a press-and-hold record when
// the screen was built: none is left without one by a full pool.
TEST_F(UiScreen, EveryHoldButtonOfTheBuiltScreenHasItsRecord) {
  // A refused request would leave a button that works once per press but does not repeat, which is
  // hard to notice by hand. The lower bound on `used` keeps the test from passing on a screen
  // where no button asked for a record.
  EXPECT_EQ(ui().hold.refused, 0);
  EXPECT_LE(ui().hold.used, UI_HOLD_POOL);
  EXPECT_GT(ui().hold.used, 0);
}

// Entry 0 stands for two views, single and multi-tone, and the screen remembers which of them was
// shown last. Here multi-tone is left for the resonator view, and entry 0 must bring back
// multi-tone, not the single view the screen began with.
TEST_F(UiScreen, BarTuneEntryReturnsToTheLastBarTuneViewShown) {
  click(*ui().seg_multi);
  EXPECT_EQ(settings().view, RG_VIEW_MULTI);
  EXPECT_STREQ(app->message, "Multi-tone: every ringing mode of the bar, low to high");
  EXPECT_TRUE(ui().seg_multi->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(ui().seg_single->has_state(kit::ST_CHECKED));
  EXPECT_EQ(ui().seg_multi->label().resolved_text(), kWhite);
  EXPECT_EQ(ui().seg_single->label().resolved_text(), RG_COL_TOP_TEXT);

  choose(*ui().view_dd, 1);
  EXPECT_EQ(settings().view, RG_VIEW_RESONATOR);
  EXPECT_FALSE(ui().bar_switch->visible());

  choose(*ui().view_dd, 0);
  EXPECT_EQ(settings().view, RG_VIEW_MULTI);
  EXPECT_TRUE(ui().bar_switch->visible());
  EXPECT_EQ(ui().view_dd->selected(), 0);
}

// Both ways to the view in force are tried, the checked segment and the selected entry. The
// message serial is compared as well as the save count, since posting a message raises the serial
// and would wipe "before" from the line.
TEST_F(UiScreen, ChoosingTheViewInForceChangesNothing) {
  rg_app_message(app.get(), "before");
  int serial = app->message_serial, saved = host.settings_saved;
  click(*ui().seg_single);
  choose(*ui().view_dd, 0);
  EXPECT_EQ(settings().view, RG_VIEW_SINGLE);
  EXPECT_EQ(app->message_serial, serial);
  EXPECT_EQ(host.settings_saved, saved);
}

// Entries 3 and 5 lead to the same view, so a check on the view alone would take the second choice
// for one already in force. The change of kind must still count as a change: one new message, one
// save and the new entry selected.
TEST_F(UiScreen, AnotherMetalKindInTheMetalViewChangesOnlyTheKind) {
  choose(*ui().view_dd, 3);  // Tubular bells
  ASSERT_EQ(settings().view, RG_VIEW_METALS);
  int saved = host.settings_saved, serial = app->message_serial;
  choose(*ui().view_dd, 5);  // Crotales
  EXPECT_EQ(settings().view, RG_VIEW_METALS);
  EXPECT_EQ(settings().metal_kind, RG_METAL_CROTALE);
  EXPECT_EQ(app->message_serial, serial + 1);
  EXPECT_STREQ(app->message,
               "Crotales: the note is the (2,0) mode; the (3,0) should be an octave above it, the (4,0) 3.5 times");
  EXPECT_EQ(host.settings_saved, saved + 1);
  EXPECT_EQ(ui().view_dd->selected(), 5);
}

// Which parts of the frame stay in a given view. The main tuning standard is expected in all
// eight; the threshold marks and the clip box go together and are missing in the reference view,
// where the panel shows the output instead of the input.
TEST_F(UiScreen, FrameRowsFollowTheView) {
  struct Case {
    int view;
    bool bar_switch, secondary, threshold;
    const char *level, *gain;
    int message_w;
  };
  // In the drum view the message line and the separator shrink together from 804 to 296 px; a
  // change to one width has to be made to the other.
  const Case cases[] = {
      {RG_VIEW_SINGLE, true, true, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_MULTI, true, false, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_RESONATOR, false, false, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_SUSTAINED, false, true, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_TIMPANI, false, true, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_METALS, false, false, true, "LEVEL", "INPUT LEVEL", 804},
      {RG_VIEW_DRUM, false, false, true, "LEVEL", "INPUT LEVEL", 296},
      {RG_VIEW_REFERENCE, false, false, false, "OUTPUT", "VOLUME", 804},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    ui_switch_view(ui(), c.view);
    pass();
    EXPECT_EQ(ui().bar_switch->visible(), c.bar_switch);
    EXPECT_EQ(ui().secondary.caption->visible(), c.secondary);
    EXPECT_EQ(ui().secondary.plus->visible(), c.secondary);
    EXPECT_TRUE(ui().main_std.plus->visible());
    EXPECT_EQ(ui().thresh_tag->visible(), c.threshold);
    EXPECT_EQ(ui().threshold_line->visible(), c.threshold);
    EXPECT_EQ(ui().clip_box->visible(), c.threshold);
    EXPECT_EQ(text_of(ui().level_caption), c.level);
    EXPECT_EQ(text_of(ui().gain_caption), c.gain);
    EXPECT_EQ(at(*ui().message_line).w(), c.message_w);
    EXPECT_EQ(at(*ui().strip_separator).w(), c.message_w);
  }
}

// The caption changes with the view while the message line stays visible. Multi-tone comes last so
// that LAST TAP has to be put back after other captions have replaced it.
TEST_F(UiScreen, EachViewNamesItsDetailLine) {
  const std::pair<int, const char*> views[] = {
      {RG_VIEW_RESONATOR, "LAST TAP"}, {RG_VIEW_TIMPANI, "STRIKE"}, {RG_VIEW_SUSTAINED, "LIVE"},
      {RG_VIEW_REFERENCE, "TONE"},     {RG_VIEW_MULTI, "LAST TAP"},
  };
  for (const auto& [view, caption] : views) {
    ui_switch_view(ui(), view);
    pass();
    EXPECT_EQ(text_of(ui().detail_caption), caption) << view;
    EXPECT_TRUE(ui().message_line->visible());
  }
}

// --- level panel ------------------------------------------------------------------

// The meter's scale: each label's text ends inside the panel's border, and
// the tick on its row stops clearly short of its minus sign.
TEST_F(UiScreen, MeterScaleLabelsClearTheirTicksAndThePanelEdge) {
  kit::Obj& p = *ui().level_panel;
  const kit::Area panel = p.coords();
  // The ticks have no handle in ui_state, so they are recognised by shape and place: one pixel
  // high, at most 7 wide and starting 95 px from the panel's left edge. Moving the scale in the
  // panel means changing this 95 and the one in the label loop.
  std::vector<kit::Area> ticks;
  for (size_t i = 0; i < p.child_count(); ++i) {
    kit::Area a = p.child(i).coords();
    if (a.h() == 1 && a.w() <= 7 && a.x1 == panel.x1 + 95) ticks.push_back(a);
  }
  int labels = 0;
  for (size_t i = 0; i < p.child_count(); ++i) {
    auto* l = dynamic_cast<kit::Label*>(&p.child(i));
    if (!l) continue;
    const std::string t = l->text();
    // Keeps "0" and texts that begin with the minus sign; rfind with position 0 is a starts-with
    // test.
    if (t != "0" && t.rfind(kMinus, 0) != 0) continue;
    if (t.size() < 2 && t != "0") continue;
    const kit::Area a = l->coords();
    if (a.x1 < panel.x1 + 95) continue;  // the threshold and peak values left of the meter
    ++labels;
    SCOPED_TRACE(t);
    // The label's box may be wider than its text, so the left edge of the text is worked out from
    // the right edge of the box and the measured width. This takes the text to be right-aligned.
    const int32_t text_x1 = a.x2 - kit::text_width(rg_font_label, t.c_str());
    EXPECT_LE(a.x2, panel.x2 - 1) << "under the border";
    for (const kit::Area& k : ticks) {
      // A tick matters to a label only if its row falls within the label's height; ticks on other
      // rows cannot touch the text.
      if (k.y1 >= a.y1 && k.y1 < a.y2) {
        EXPECT_GE(text_x1 - k.x2, 3) << "tick touches the label";
      }
    }
  }
  // Guards the filters above: if they matched nothing, the loop would check nothing and the test
  // would pass without meaning.
  EXPECT_EQ(labels, 5);  // 0, −20, −40, −60, −80
}

// A press is taken from 8 px above the meter to 8 px below it, 154 to 500, and the value is held
// at the ends. Between them it is rounded to half decibels: y 324 gives e = 162/330 = 0.491, e ·
// −160 = −78.5, which rounds to −79 half steps, or −39.5 dB.
TEST_F(UiScreen, ThresholdDragOnTheMeterInHalfDecibelSteps) {
  struct Case {
    int y;
    float db;  // expected threshold; NAN: the press is not taken
  };
  // The meter spans screen y 162 … 492 (0 … −80 dB); the engine keeps the
  // threshold at −3 dB or below, so the top of the meter gives −3.
  const Case cases[] = {
      {150, NAN},   {153, NAN},    {154, -3.f},   {162, -3.f},  {500, -80.f},
      {501, NAN},   {492, -80.f},  {327, -40.f},  // e = 0.5
      {323, -39.f}, {324, -39.5f}, {325, -39.5f}, {326, -40.f}, {329, -40.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Put back before each press, so that a press that is not taken can be told from one that sets
    // a value.
    settings().threshold_db = -45.f;
    int saved = host.settings_saved;
    down(30, c.y);
    run(40);
    // NAN marks a press outside the reach of the meter; isnan is needed because NAN compares
    // unequal to everything, itself included.
    EXPECT_EQ(ui().threshold_drag, !std::isnan(c.db));
    if (std::isnan(c.db)) {
      EXPECT_EQ(settings().threshold_db, -45.f);
    } else {
      EXPECT_EQ(settings().threshold_db, c.db);
      // Twice a multiple of 0.5 is a whole number, so the remainder is zero exactly when the
      // threshold lies on the half-decibel grid.
      EXPECT_EQ(std::fmod(settings().threshold_db * 2.f, 1.f), 0.f);
    }
    up();
    run(40);
    EXPECT_FALSE(ui().threshold_drag);
    // One save on release for a press that was taken, none for one that was not.
    EXPECT_EQ(host.settings_saved, saved + (std::isnan(c.db) ? 0 : 1));
  }
}

// Once begun, a drag goes on outside the meter and even outside the panel, with the value held at
// the end of the scale. The settings are saved when the pointer is released and not during the
// moves, so a long drag costs one save.
TEST_F(UiScreen, ThresholdFollowsTheDragAndTheLineMovesWithIt) {
  down(30, 200);
  run(40);
  move(30, 420);  // past the meter's middle, then off the panel entirely
  run(40);
  // The same mapping as the screen's: (420 − 162) / 330 = 0.782, times −160 is −125.1, rounded to
  // −125 half steps, which is −62.5 dB.
  float e = (420.f - 162.f) / 330.f;
  EXPECT_EQ(settings().threshold_db, std::floor(e * -160.f + 0.5f) * 0.5f);
  move(600, 620);
  run(40);
  EXPECT_EQ(settings().threshold_db, -80.f);
  EXPECT_EQ(host.settings_saved, 0);
  up();
  run(40);
  EXPECT_EQ(host.settings_saved, 1);
  // The line at t + 43 and the handle at t + 38 of the panel.
  EXPECT_EQ(ui().threshold_line->y(), 330 + 43);
  EXPECT_EQ(ui().threshold_handle->y(), 330 + 38);
  EXPECT_EQ(text_of(ui().thresh_value), kMinus + "80.0");
}

// The same press in a tap view would set the threshold: y 300 is e = 138/330 = 0.418, or −33.5 dB.
// In the reference view the threshold has to keep its −45 dB.
TEST_F(UiScreen, NoThresholdDragInReferenceTones) {
  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  pass();
  down(30, 300);
  run(40);
  up();
  run(40);
  EXPECT_EQ(settings().threshold_db, -45.f);
}

// Sweeps the threshold over the scale with peaks up to 6 dB to either side, where the two tags
// would collide. Their tops must stay at least 34 px apart and between 32 and 348, whatever places
// the two values ask for.
TEST_F(UiScreen, ThreshAndPeakTagsNeverOverlapAndStayOnThePanel) {
  for (float thr = -3.f; thr >= -80.f; thr -= 2.5f) {
    for (float off = -6.f; off <= 6.f; off += 0.5f) {
      float peak = thr + off;
      // Peaks off the scale are left out, because the loop asserts that the peak tag is visible.
      if (peak > 0.f || peak < -79.f) continue;
      SCOPED_TRACE(testing::Message() << "threshold " << thr << " peak " << peak);
      settings().threshold_db = thr;
      // The maximum is kept until it is cleared, so without this reset a higher peak from an
      // earlier round would stand in for the one under test.
      ui().max_peak_db = -120.f;
      app->level_db = peak;
      pass();
      // The level drops away again, and the tag that is checked is the one the kept maximum leaves
      // behind.
      app->level_db = -120.f;
      pass();
      ASSERT_TRUE(ui().peak_tag->visible());
      int ty = ui().thresh_tag->y(), py = ui().peak_tag->y();
      EXPECT_GE(std::abs(ty - py), 34);
      EXPECT_GE(std::min(ty, py), 32);
      EXPECT_LE(std::max(ty, py), 348);
      EXPECT_EQ(ui().thresh_tag->x(), 5);
      EXPECT_EQ(ui().peak_tag->x(), 5);
      // They keep the order of their wanted places.
      int want_t = ui_meter_pos(thr) + 21, want_p = ui_meter_pos(peak) + 36;
      // The wanted places differ by their offsets, 21 and 36, so a peak a little above the
      // threshold can still want the lower place. Both may also come out equal: threshold −5.5 and
      // peak −2 give 23 + 21 and 8 + 36, both 44. In a tie the peak tag goes on top.
      if (want_p > want_t) {
        EXPECT_GT(py, ty);
      } else {
        EXPECT_LT(py, ty);
      }
    }
  }
}

// Tests the placing by itself, without a screen pass. Two tags closer than 34 px are moved apart
// equally: 200 and 210 lack 24 px, so each moves 12, to 188 and 222. At an end one tag is held at
// 32 or 348 and the other takes up the rest of the gap.
TEST_F(UiScreen, TagPlacesPushTheOtherTagAlongAtTheEnds) {
  struct Case {
    int want_t, want_p, t, p;
  };
  const Case cases[] = {
      {200, 100, 200, 100},                    // far apart: as wanted
      {200, 210, 188, 222},                    // close: each moves half way
      {210, 200, 222, 188}, {20, 30, 32, 66},  // above the top: both come down
      {21, 70, 32, 70},     {20, 60, 32, 66},  // the lower one is pushed only as far as the gap needs
      {360, 350, 348, 314},                    // below the bottom: both go up
      {340, 380, 314, 348},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.want_t << " " << c.want_p);
    int t = 0, p = 0;
    ui_tag_places(c.want_t, c.want_p, t, p);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(p, c.p);
  }
}

// With no peak tag shown, the threshold tag sits at its wanted place, the meter position plus 21,
// but is still held on the panel: −80 dB asks for 330 + 21 = 351 and gets 348.
TEST_F(UiScreen, ThreshTagAloneIsKeptWithinThePanel) {
  struct Case {
    float db;
    int y;
  };
  const Case cases[] = {{-3.f, 21 + 12}, {-45.f, 21 + 186}, {-80.f, 348}};  // p(−3) = 12, p(−45) = 186
  for (const Case& c : cases) {
    settings().threshold_db = c.db;
    pass();
    EXPECT_FALSE(ui().peak_tag->visible());
    EXPECT_EQ(ui().thresh_tag->y(), c.y);
  }
}

TEST_F(UiScreen, PeakHoldsForOneAndAHalfSecondsThenFallsEveryPass) {
  app->level_db = -20.f;
  pass();
  app->level_db = -60.f;
  int held_y = ui_meter_pos(-20.f);
  // Checked before the next pass, so these values come from the pass that saw −20 dB; the level of
  // −60 dB has not been read yet.
  EXPECT_EQ(ui().peak_hold_line->y(), held_y);
  EXPECT_TRUE(ui().peak_hold_line->visible());
  // The hold is timed by the display's clock, not by wall time, so the test runs the same on a
  // slow machine.
  uint32_t raised = disp->now();
  while (disp->now() - raised < 1200) {
    pass();
    ASSERT_EQ(ui().level_peak_db, -20.f) << disp->now() - raised << " ms";
  }
  // After the hold the mark drops 0.6 dB with each pass, whatever the level below it; ten passes
  // take it from −20 to −26 dB. The tolerance allows for the float sum.
  for (int k = 1; k <= 10; ++k) {
    pass();
    EXPECT_NEAR(ui().level_peak_db, -20.f - 0.6f * float(k), 1e-4);
  }
  render();
  EXPECT_EQ(ui().peak_hold_line->y(), ui_meter_pos(-26.f));
  // A new higher level raises it at once and holds again.
  app->level_db = -10.f;
  pass();
  EXPECT_EQ(ui().level_peak_db, -10.f);
  // It hides once below −79 dB.
  app->level_db = -120.f;
  // From −10 to −79 dB at 0.6 dB a pass is 115 passes, which the time after the hold has to cover.
  run(1300 + 120 * 4 * 2);
  EXPECT_FALSE(ui().peak_hold_line->visible());
}

// The bar hangs from its position in the 330 px well down to the bottom, so y and height always
// add up to 330. Levels off the scale are held at its ends: +6 dB gives 0 and −120 dB gives 330. A
// level equal to the threshold, −45 dB, already counts as above it.
TEST_F(UiScreen, MeterBarMapsDecibelsToTheWellAndColoursAboveThreshold) {
  struct Case {
    float db;
    int y;
    uint32_t colour;
  };
  const Case cases[] = {
      {0.f, 0, RG_COL_ORANGE},    {-40.f, 165, RG_COL_ORANGE}, {-45.f, 186, RG_COL_ORANGE}, {-45.5f, 188, RG_COL_LEVEL},
      {-80.f, 330, RG_COL_LEVEL}, {-120.f, 330, RG_COL_LEVEL}, {6.f, 0, RG_COL_ORANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    app->level_db = c.db;
    pass();
    EXPECT_EQ(ui().level_bar->y(), c.y);
    EXPECT_EQ(at(*ui().level_bar).h(), 330 - c.y);
    EXPECT_EQ(ui().level_bar->resolved_bg(), c.colour);
  }
  // In the reference view the meter reads the tone's output level instead, and its colours no
  // longer depend on the threshold: −12 dB is above −45 and yet green, while −0.5 dB, close to
  // full scale, is orange.
  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  app->tone.out_level_db = -0.5f;
  pass();
  EXPECT_EQ(ui().level_bar->resolved_bg(), RG_COL_ORANGE);
  app->tone.out_level_db = -12.f;
  pass();
  EXPECT_EQ(ui().level_bar->resolved_bg(), RG_COL_GREEN);
  EXPECT_EQ(ui().level_bar->y(), ui_meter_pos(-12.f));
}

TEST_F(UiScreen, MaximumPeakShowsUntilClearPeak) {
  app->level_db = -12.34f;
  pass();
  app->level_db = -50.f;
  run(100);
  EXPECT_TRUE(ui().max_peak_line->visible());
  EXPECT_TRUE(ui().peak_tag->visible());
  EXPECT_EQ(ui().max_peak_line->y(), ui_meter_pos(-12.34f) + 44);
  EXPECT_EQ(text_of(ui().peak_value), kMinus + "12.3");
  // Rounds to zero, and must then be shown without a minus sign.
  app->level_db = -0.04f;
  pass();
  EXPECT_EQ(text_of(ui().peak_value), "0.0");
  EXPECT_EQ(ui().max_peak_line->y(), 44);
  // The level has to go down before the click; otherwise the passes that run during the click
  // would raise the maximum again straight after it was cleared.
  app->level_db = -120.f;
  click(*ui().clear_peak);
  EXPECT_FALSE(ui().max_peak_line->visible());
  EXPECT_FALSE(ui().peak_tag->visible());
  EXPECT_EQ(ui().max_peak_db, -120.f);
  // The bottom of the meter puts the line at 372, not below the well.
  app->level_db = -78.f;
  pass();
  // −78 dB lies at 322, below the limit of 328, so the line is expected at 366; the limit itself
  // would give 328 + 44 = 372.
  EXPECT_EQ(ui().max_peak_line->y(), ui_meter_pos(-78.f) < 328 ? ui_meter_pos(-78.f) + 44 : 372);
}

TEST_F(UiScreen, GainSliderFollowsTheHostsGainControlOrOutputVolume) {
  // No gain control on the device.
  run(300);
  EXPECT_TRUE(ui().gain_slider->has_state(kit::ST_DISABLED));
  EXPECT_EQ(ui().gain_slider->value(), 0);
  EXPECT_EQ(text_of(ui().gain_value), "\xE2\x80\x93");
  EXPECT_EQ(ui().gain_value->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(ui().gain_note), "set on the device");

  // Gain and dB known: polled within 250 ms.
  host.gain_result = 2;
  host.gain = 0.5f;
  host.gain_db = -6.f;
  run(260);
  EXPECT_FALSE(ui().gain_slider->has_state(kit::ST_DISABLED));
  EXPECT_EQ(ui().gain_slider->value(), 50);
  EXPECT_EQ(text_of(ui().gain_value), "50");
  EXPECT_EQ(ui().gain_value->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(ui().gain_note), kMinus + "6.0 dB");
  // With a result of 1 the gain is known but not its value in decibels, so the note must be
  // emptied and not keep the −6.0 dB of the earlier poll. The gain of 0.734 is shown as a whole
  // percentage, 73.
  host.gain_result = 1;
  host.gain = 0.734f;
  run(260);
  EXPECT_EQ(text_of(ui().gain_value), "73");
  EXPECT_EQ(text_of(ui().gain_note), "");

  // Dragging it sets the device's gain.
  kit::Area a = at(*ui().gain_slider);
  // The press lands 5 px past the right end, which the slider still takes and which must give the
  // full value.
  down(a.x2 + 5, (a.y1 + a.y2) / 2);
  run(60);
  up();
  run(60);
  ASSERT_FALSE(host.gain_set.empty());
  EXPECT_FLOAT_EQ(host.gain_set.back(), 1.f);

  // In Reference tones it is the output volume.
  settings().out_volume = 100;
  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  run(8);
  EXPECT_FALSE(ui().gain_slider->has_state(kit::ST_DISABLED));
  EXPECT_EQ(ui().gain_slider->value(), 100);
  EXPECT_EQ(text_of(ui().gain_note), "0.0 dB");
  // Zero volume has no finite value in decibels, so the note says it in a word.
  settings().out_volume = 0;
  run(260);
  EXPECT_EQ(text_of(ui().gain_note), "silent");
  settings().out_volume = 75;
  run(260);
  EXPECT_EQ(text_of(ui().gain_value), "75");
  EXPECT_EQ(text_of(ui().gain_note), kMinus + "10.0 dB");
  int saved = host.settings_saved;
  // Uses the area read in the tap view, which relies on the slider keeping its place when the view
  // changes.
  down(a.x1 - 5, (a.y1 + a.y2) / 2);
  run(60);
  up();
  run(60);
  EXPECT_EQ(settings().out_volume, 0);
  EXPECT_EQ(host.settings_saved, saved + 1);

  // Back in a tap view the device's gain shows again.
  host.gain_result = 0;
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  run(8);
  EXPECT_TRUE(ui().gain_slider->has_state(kit::ST_DISABLED));
  EXPECT_EQ(text_of(ui().gain_note), "set on the device");
}

// While the input clips, the warning covers the message line but does not replace the message. One
// posted in the meantime is kept, and shows once the clipping ends.
TEST_F(UiScreen, ClipBoxLightsWhileClippingAndTheMessageLineSaysSo) {
  rg_app_message(app.get(), "Tap the bar");
  pass();
  EXPECT_EQ(text_of(ui().message_line), "Tap the bar");
  EXPECT_EQ(ui().clip_box->resolved_bg(), RG_COL_FIELD);
  app->clipping = 1;
  pass();
  EXPECT_EQ(text_of(ui().message_line), "Input is clipping \xE2\x80\x94 lower the input level");
  EXPECT_EQ(ui().clip_box->resolved_bg(), RG_COL_RED);
  EXPECT_EQ(ui().clip_label->resolved_text(), kWhite);
  rg_app_message(app.get(), "Taps disagree");
  pass();
  EXPECT_EQ(text_of(ui().message_line), "Input is clipping \xE2\x80\x94 lower the input level");
  app->clipping = 0;
  pass();
  EXPECT_EQ(text_of(ui().message_line), "Taps disagree");
  EXPECT_EQ(ui().clip_box->resolved_bg(), RG_COL_FIELD);
  EXPECT_EQ(ui().clip_label->resolved_text(), RG_COL_CAPTION);
}

// --- selector row -------------------------------------------------------------------

TEST(UiDeviceText, LongNamesAreShortenedAtACharacterBoundary) {
  // Names of up to 20 bytes stay whole. Longer ones are cut to 19 bytes, then lose a character
  // that was cut in two and any trailing spaces, and end in an ellipsis: 14 letters, 5 spaces and
  // more come down to the 14 letters.
  struct Case {
    std::string name, shown;
  };
  const std::string dots = "\xE2\x80\xA6";
  const Case cases[] = {
      {"System default input", "System default input"},  // exactly 20 bytes: whole
      {"USB Audio CODEC Input 12", "USB Audio CODEC Inp" + dots},
      {"ABCDEFGHIJKLMNOPQR XYZAB", "ABCDEFGHIJKLMNOPQR" + dots},        // trailing space dropped
      {"ABCDEFGHIJKLMNOPQR\xC3\xA9XYZA", "ABCDEFGHIJKLMNOPQR" + dots},  // é would be cut in two
      {"ABCDEFGHIJKLMN     XYZAB", "ABCDEFGHIJKLMN" + dots},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    ui_shorten_device(out, sizeof out, c.name.c_str());
    EXPECT_EQ(out, c.shown) << c.name;
  }
}

TEST_F(UiScreen, SelectorListsTheHostsInputsAndShowsTheShortCaption) {
  kit::Dropdown& dd = *ui().device_dd;
  EXPECT_EQ(dd.option_count(), 2);
  EXPECT_STREQ(dd.shown(), "System default input");
  // The host changed its selection by itself, so the list has to be told to read it again.
  host.input_cur = 1;
  rg_ui_refresh_inputs();
  EXPECT_STREQ(dd.shown(), "USB Audio CODEC Inp\xE2\x80\xA6");
  EXPECT_EQ(text_of(ui().input_caption), "INPUT");
  EXPECT_EQ(at(dd).x1, 72);
  EXPECT_EQ(at(dd).w(), 256);

  choose(dd, 0);
  ASSERT_EQ(host.input_selected.size(), 1u);
  EXPECT_EQ(host.input_selected[0], 0);
  EXPECT_STREQ(dd.shown(), "System default input");

  rg_ui_input_warning(1);
  EXPECT_EQ(dd.resolved_border_width(), 2);
  EXPECT_EQ(dd.resolved_border_color(), RG_COL_ORANGE);
  EXPECT_EQ(dd.resolved_text(), RG_COL_ORANGE);
  // Withdrawing the warning has to bring back the width, the border colour and the text colour
  // together.
  rg_ui_input_warning(0);
  EXPECT_EQ(dd.resolved_border_width(), 1);
  EXPECT_EQ(dd.resolved_border_color(), RG_COL_RULE);
  EXPECT_EQ(dd.resolved_text(), RG_COL_TEXT);
}

// One drop-down serves both lists. In the reference view it must show and choose outputs, and a
// choice there must not reach the input. The clock label and the warning concern the input: they
// are hidden meanwhile but not forgotten, and come back with the tap view.
TEST_F(UiScreen, ReferenceTonesTurnTheRowIntoTheOutputList) {
  kit::Dropdown& dd = *ui().device_dd;
  app->clock_state = 1;
  app->clock_cents = 2.0;
  rg_ui_input_warning(1);
  pass();
  EXPECT_TRUE(ui().clock_label->visible());

  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  pass();
  EXPECT_TRUE(ui().output_mode);
  EXPECT_EQ(text_of(ui().input_caption), "OUTPUT");
  EXPECT_EQ(at(dd).x1, 86);
  EXPECT_EQ(at(dd).w(), 242);
  EXPECT_EQ(dd.option_count(), 2);
  EXPECT_EQ(dd.selected(), 1);
  EXPECT_STREQ(dd.shown(), "Speakers");
  EXPECT_FALSE(ui().clock_label->visible());
  // Without the clock label beneath it the caption sits lower, at 84 instead of 76.
  EXPECT_EQ(ui().input_caption->y(), 84);
  EXPECT_EQ(dd.resolved_border_width(), 1);  // the warning is about the input

  choose(dd, 0);
  ASSERT_EQ(host.output_selected.size(), 1u);
  EXPECT_EQ(host.output_selected[0], 0);
  EXPECT_TRUE(host.input_selected.empty());

  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_EQ(text_of(ui().input_caption), "INPUT");
  EXPECT_TRUE(ui().clock_label->visible());
  EXPECT_EQ(dd.resolved_border_color(), RG_COL_ORANGE);
}

// Each use of the host has to cope with there being none: the lists fall back to a single line of
// text, the web address cannot be clicked, and choosing a device does nothing.
TEST_F(UiScreen, WithoutAHostTheScreenDoesWithout) {
  rg_ui_create(nullptr, nullptr, nullptr);
  build(false);
  EXPECT_EQ(ui().device_dd->option_count(), 1);
  EXPECT_STREQ(ui().device_dd->shown(), "No audio input found");
  EXPECT_FALSE(ui().web_label->is_clickable());
  kit::Area a = at(*ui().web_label);
  EXPECT_EQ(rg_ui_cursor_at(a.x1 + 2, a.y1 + 2), 0);
  run(300);
  EXPECT_EQ(text_of(ui().gain_note), "set on the device");
  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  pass();
  EXPECT_STREQ(ui().device_dd->shown(), "No audio output found");
  choose(*ui().device_dd, 0);  // nothing to call
  ui_switch_view(ui(), RG_VIEW_DRUM);
  pass();
  EXPECT_EQ(settings().view, RG_VIEW_DRUM);
}

TEST_F(UiScreen, DeviceListStopsBeforeTwoKilobytes) {
  host.inputs.clear();
  for (int i = 0; i < 40; ++i) host.inputs.push_back(std::string(99, char('a' + i % 26)));  // 100 bytes a line
  host.inputs.push_back("broken\nname");
  rg_ui_refresh_inputs();
  EXPECT_EQ(ui().device_dd->option_count(), 20);  // 20 · 100 − 1 bytes; a 21st would pass 2047
  // A line break separates the entries of the list, so one inside a name must not split it.
  // Otherwise there would be four entries, and index 2 would no longer be "three".
  host.inputs.assign({"one", "broken\nname", "three"});
  host.input_cur = 2;
  rg_ui_refresh_inputs();
  EXPECT_EQ(ui().device_dd->option_count(), 3);
  EXPECT_STREQ(ui().device_dd->shown(), "three");
}

TEST_F(UiScreen, ClockLabelTextsAndColours) {
  struct Case {
    int state;
    double cents;
    const char* text;  // nullptr: hidden
    uint32_t colour;
  };
  // Values that round to zero have no sign, and from 9.95 on the decimal is dropped, so "+10.0 c"
  // does not occur. The minus sign is a literal of its own because a hex escape swallows the hex
  // digits after it: "\x92" directly followed by 3.3 would be read as one longer escape.
  const Case cases[] = {
      {0, 3.0, nullptr, 0},
      {1, 0.04, "0.0 c", RG_COL_GREEN},
      {1, -0.04, "0.0 c", RG_COL_GREEN},
      {1, 3.26, "+3.3 c", RG_COL_GREEN},
      {2, -3.26,
       "\xE2\x88\x92"
       "3.3 c",
       RG_COL_ORANGE},
      {1, 9.94, "+9.9 c", RG_COL_GREEN},
      {1, 9.95, "+10 c", RG_COL_GREEN},
      {2, -12.4,
       "\xE2\x88\x92"
       "12 c",
       RG_COL_ORANGE},
      {0, 0.0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cents);
    app->clock_state = c.state;
    app->clock_cents = c.cents;
    pass();
    EXPECT_EQ(ui().clock_label->visible(), c.text != nullptr);
    // The caption moves up to make room when the label is shown, and back down when it is hidden.
    EXPECT_EQ(ui().input_caption->y(), c.text ? 76 : 84);
    if (c.text) {
      EXPECT_EQ(text_of(ui().clock_label), c.text);
      EXPECT_EQ(ui().clock_label->resolved_text(), c.colour);
    }
  }
}

// A step goes to the next multiple of 0.5 Hz in its direction and does not add 0.5: 440.3 goes up
// to 440.5 and down to 440.0, while 440.0, already on the grid, moves a full step. At the limits
// the value stays but the click still saves once.
TEST_F(UiScreen, TuningStandardsStepOnTheHalfHertzGrid) {
  struct Case {
    bool secondary, plus;
    double from, to;
  };
  const Case cases[] = {
      {false, true, 440.3, 440.5},  {false, false, 440.3, 440.0}, {false, true, 440.0, 440.5},
      {false, false, 440.0, 439.5}, {true, true, 415.25, 415.5},  {true, false, 415.5, 415.0},
      {false, true, 480.0, 480.0},  {true, false, 400.0, 400.0},  // the engine keeps 400 … 480
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.plus ? " +" : " -"));
    // A reference into the settings, so the value read after the click is the one the button has
    // changed.
    double& f = c.secondary ? settings().a4_secondary_hz : settings().a4_hz;
    f = c.from;
    ui_state::stepper& st = c.secondary ? ui().secondary : ui().main_std;
    int saved = host.settings_saved;
    click(c.plus ? *st.plus : *st.minus);  // held 100 ms: no repeat yet
    EXPECT_DOUBLE_EQ(f, c.to);
    EXPECT_EQ(host.settings_saved, saved + 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f Hz", c.to);
    EXPECT_EQ(text_of(st.value), text);
  }
}

TEST_F(UiScreen, TuningStandardRepeatsWhileHeld) {
  settings().a4_hz = 440.0;
  kit::Area a = at(*ui().main_std.plus);
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(40);
  EXPECT_DOUBLE_EQ(settings().a4_hz, 440.5);
  run(1000);  // the first repeat after 450 ms, then every 110 ms
  // By 1040 ms after the press, repeats are due at 450, 560 and so on up to 1000 ms, six in all:
  // 440.5 + 3.0 = 443.5 Hz. The bound leaves one repeat to spare.
  EXPECT_GE(settings().a4_hz, 443.0);
  // As with the threshold drag, the save waits for the release.
  EXPECT_EQ(host.settings_saved, 0);
  up();
  run(40);
  EXPECT_EQ(host.settings_saved, 1);
  double kept = settings().a4_hz;
  run(500);
  EXPECT_EQ(settings().a4_hz, kept);
}

// --- start, saving taps, pointer hooks, settings panel ---------------------------------

TEST_F(UiScreen, ResonatorTuneStartsMeasuringByTaps) {
  // The stored method is changed first and the screen built again, because it is the building that
  // sets it to 1.
  settings().reso_method = 0;
  rg_ui_create(nullptr, nullptr, nullptr);
  build();
  EXPECT_EQ(settings().reso_method, 1);
}

TEST_F(UiScreen, EveryTapIsSavedWhenAutosaveIsOn) {
  settings().autosave = 1;
  // A raised serial is how the engine reports a new tap; the screen compares it with the last one
  // it dealt with.
  ++app->tap_serial;
  pass();
  EXPECT_EQ(host.taps_saved, 1);
  EXPECT_EQ(ui().saved_tap_count, 1u);
  host.save_tap_result = 0;  // nothing written
  ++app->tap_serial;
  pass();
  EXPECT_EQ(host.taps_saved, 2);
  // The host was asked but reported nothing written, so the screen's own count stays. The pass
  // after it shows that the failed save is not tried again.
  EXPECT_EQ(ui().saved_tap_count, 1u);
  pass();
  EXPECT_EQ(host.taps_saved, 2);
  settings().autosave = 0;
  ++app->tap_serial;
  pass();
  EXPECT_EQ(host.taps_saved, 2);
}

TEST_F(UiScreen, NoTapIsSavedOnTheFirstPass) {
  settings().autosave = 1;
  // Taps already counted when the screen is built are the starting point, not news; otherwise a
  // rebuilt screen would save an old tap again.
  app->tap_serial = 7;
  rg_ui_create(nullptr, nullptr, nullptr);
  build();
  pass();
  EXPECT_EQ(host.taps_saved, 0);
}

TEST_F(UiScreen, ReadingSerialTriggersARebuild) {
  pass();
  ASSERT_TRUE(ui().views_current);
  // A false text serves as a probe: it survives as long as the pass rebuilds nothing, and is
  // overwritten by the first rebuild.
  ui().main_std.value->text("stale");
  pass();
  EXPECT_EQ(text_of(ui().main_std.value), "stale");  // nothing rebuilt while nothing changed
  ++app->reading_serial;
  pass();
  EXPECT_EQ(text_of(ui().main_std.value), "440.0 Hz");
}

TEST_F(UiScreen, WebAddressOpensTheMakersPageWithAHandCursor) {
  kit::Label& web = *ui().web_label;
  EXPECT_EQ(text_of(&web), "veldane-percussive.example");
  EXPECT_TRUE(web.is_clickable());
  kit::Area a = at(web);
  EXPECT_EQ(a.x1, 70);
  EXPECT_EQ(a.y1, 37);
  EXPECT_EQ(rg_ui_cursor_at(a.x1 + 3, a.y1 + 3), 1);
  // The cursor and the click must agree on the widened area, so that the hand shows wherever a
  // press opens the page.
  EXPECT_EQ(rg_ui_cursor_at(a.x1 - 5, a.y1 - 5), 1);  // 6 px of extra area
  EXPECT_EQ(rg_ui_cursor_at(a.x2 + 8, a.y1), 0);
  EXPECT_EQ(rg_ui_cursor_at(500, 300), 0);
  click(a.x1 - 4, a.y1 + 4);
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_EQ(host.urls[0], "https://veldane-percussive.example/ringora");
}

TEST_F(UiScreen, SettingsButtonOpensAndClosesThePanelAndTheWheelScrollsIt) {
  kit::Obj& panel = *ui().settings.panel;
  EXPECT_FALSE(panel.visible());
  ASSERT_NE(ui().settings_button, nullptr);
  // Something taller than the column, so that it scrolls.
  kit::obj(*ui().settings.column).size(900, 2000).clickable(false);
  rg_ui_wheel(1);
  run(400);
  EXPECT_EQ(ui().settings.column->scroll_y(), 0);  // closed: the wheel does nothing

  click(*ui().settings_button);
  EXPECT_TRUE(panel.visible());
  kit::Area a = at(panel);
  EXPECT_EQ(a.x1, 0);
  EXPECT_EQ(a.y1, 68);
  EXPECT_EQ(a.w(), 1024);
  EXPECT_EQ(a.h(), 566);
  // On top: a click over the views lands on the panel.
  kit::Obj* hit = disp->hit_test({30, 300});
  ASSERT_NE(hit, nullptr);
  bool in_panel = false;
  // Walks up from the object that was hit, since a child of the panel may be the one on top at
  // that point.
  for (kit::Obj* o = hit; o; o = o->parent()) in_panel |= o == &panel;
  EXPECT_TRUE(in_panel);
  settings().threshold_db = -45.f;
  // On an uncovered meter this press would set the threshold to −33.5 dB, so an unchanged value
  // shows that the panel keeps presses from what lies under it.
  click(30, 300);
  EXPECT_EQ(settings().threshold_db, -45.f);

  // The shell passes the wheel's step negated: towards the user is +1, and
  // the content moves up by 60 px a step.
  rg_ui_wheel(2);
  run(400);
  EXPECT_EQ(ui().settings.column->scroll_y(), 120);
  // Five steps back would be 300 px where only 120 were scrolled; the position has to stop at 0.
  rg_ui_wheel(-5);
  run(400);
  EXPECT_EQ(ui().settings.column->scroll_y(), 0);

  click(*ui().settings_button);
  EXPECT_FALSE(panel.visible());
  rg_ui_settings_toggle();
  EXPECT_TRUE(panel.visible());
  // The parts of the sum lead from the panel's top edge at 68 down into the button's row.
  click(930, 68 + 12 + 1 + 16 + 20);  // "Done"
  EXPECT_FALSE(panel.visible());
  rg_ui_settings_toggle();
  EXPECT_TRUE(panel.visible());
  rg_ui_settings_toggle();
  EXPECT_FALSE(panel.visible());
}

TEST_F(UiScreen, ANewScreenStartsFromAFreshState) {
  ui_switch_view(ui(), RG_VIEW_MULTI);
  ui_switch_view(ui(), RG_VIEW_REFERENCE);
  app->level_db = -10.f;
  pass();
  settings().view = RG_VIEW_SINGLE;
  // Keeps the earlier display alive while the new one is built, so that the two have different
  // addresses and a pointer left over from the first is found by the comparisons below.
  std::unique_ptr<kit::Display> old = std::move(disp);
  build();
  EXPECT_EQ(ui().display, disp.get());
  EXPECT_EQ(ui().bar_view, RG_VIEW_SINGLE);
  EXPECT_FALSE(ui().output_mode);
  EXPECT_EQ(ui().last_view, RG_VIEW_SINGLE);
  EXPECT_EQ(&ui().view_dd->display(), disp.get());
  EXPECT_EQ(text_of(ui().input_caption), "INPUT");
  // The earlier display goes while the new one is in use; the pass after it must not touch any
  // object that belonged to it.
  old.reset();
  pass();
}

// --- a picture of the frame -----------------------------------------------------------

TEST_F(UiScreen, FrameIsDrawnInThePalette) {
  app->level_db = -40.f;
  pass();
  render();
  EXPECT_EQ(px(300, 3), RG_COL_TOP);       // top bar
  EXPECT_EQ(px(340, 100), RG_COL_SCREEN);  // selector row on the screen
  EXPECT_EQ(px(300, 100), RG_COL_FIELD);   // the device drop-down
  EXPECT_EQ(px(150, 300), RG_COL_SCREEN);  // between the level panel and the reading panel
  EXPECT_EQ(px(80, 118), RG_COL_RULE);     // level panel's top border
  EXPECT_EQ(px(16, 300), RG_COL_RULE);     // and its left border
  EXPECT_EQ(px(30, 300), RG_COL_PANEL);    // inside the level panel
  EXPECT_EQ(px(400, 118), RG_COL_RULE);    // reading panel's border
  EXPECT_EQ(px(400, 300), RG_COL_PANEL);
  EXPECT_EQ(px(500, 490), RG_COL_RULE);           // bottom strip's border
  EXPECT_EQ(px(700, 490 + 1 + 62), RG_COL_RULE);  // the strip's separator
  // The meter well at panel (67, 44): above the level it is the well, below
  // it the bar, orange at −40 dB over the −45 dB threshold.
  int well_x = 16 + 1 + 67 + 1 + 12, top = 118 + 1 + 44 + 1;
  // At −40 dB the bar begins 165 px down the well, so 100 is above it and 250 inside it.
  EXPECT_EQ(px(well_x, top + 100), RG_COL_SCREEN);
  EXPECT_EQ(px(well_x, top + 250), RG_COL_ORANGE);
  app->level_db = -50.f;
  pass();
  render();
  EXPECT_EQ(px(well_x, top + 250), RG_COL_LEVEL);
  // The bar now begins at 206. Row 150 lies above it and also clear of row 165, where the −40 dB
  // peak was.
  EXPECT_EQ(px(well_x, top + 150), RG_COL_SCREEN);
  // Bar tune switch: the checked segment is dark.
  kit::Area seg = at(*ui().seg_single);
  EXPECT_EQ(px(seg.x1 + 8, seg.y1 + 15), RG_COL_TOP_TEXT);
  kit::Area other = at(*ui().seg_multi);
  EXPECT_EQ(px(other.x1 + 8, other.y1 + 15), RG_COL_LIST_PRESSED);
}

}  // namespace
