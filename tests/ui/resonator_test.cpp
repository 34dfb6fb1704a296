// The Resonator tune view on the whole screen, headless, driven through the
// engine's reading of analysed taps: what the reading panel, the tap rows,
// the average and the detail line show through a reading's life, where they
// sit, and what the strip's taps, note and stretch groups and Clear do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/notes.h"
#include "engine/readings.h"
#include "ui/resonator.h"
#include "ui_test.h"

namespace {

using ui_test::text_of;

const std::string kMinus = "\xE2\x88\x92";
const std::string kDot = "\xC2\xB7";
const std::string kDash = "\xE2\x80\x93";
const std::string kPlusMinus = "\xC2\xB1";

double at_cents(double base, double cents) { return base * std::exp2(cents / 1200.0); }

class Resonator : public ui_test::Screen {
 protected:
  // The view goes into the settings before build(), so the screen starts in it without
  // ui_switch_view(). The closing pass() matters because the first test reads the labels at once.
  void SetUp() override {
    Screen::SetUp();
    settings().view = RG_VIEW_RESONATOR;
    rg_app_apply_settings(app.get());
    build();
    pass();
  }
  ui_resonator& v() { return ui().resonator; }
  // Builds a finished analysis by hand; fields not set here stay zero. The fixed SNR and fit
  // values are the ones the detail line is later expected to print as "38 dB" and "0.991".
  static rg_analysis tone(double hz, float decay_ms) {
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = hz;
    a.coarse_hz = hz;
    a.decay_ms = decay_ms;
    a.snr_db = 38.4f;
    a.snr_known = 1;
    a.fit_quality = 0.991f;
    return a;
  }
  // Hands the engine an analysis directly, so no audio is needed, then runs a pass so that callers
  // can read the labels straight away.
  void tap(double hz, float decay_ms = 30.0f) {
    const rg_analysis a = tone(hz, decay_ms);
    rg_app_tap_analysed(app.get(), &a, nullptr, 0, 0);
    pass();
  }
  // Writes the setting without going through the TAPS buttons, so it has to apply the settings
  // itself and clear views_current to have the next pass redraw the view.
  void per_reading(int n) {
    settings().reso_per_reading = n;
    rg_app_apply_settings(app.get());
    ui().views_current = false;
    pass();
  }
  // Joins a row's four labels with bars so that one comparison covers the whole row: an unused row
  // reads "|||", and a row still waiting for its tap has just its number and a dot.
  std::string row(int j) {
    const ui_resonator::tap_row& r = v().rows[j];
    return text_of(r.number) + "|" + text_of(r.note) + "|" + text_of(r.cents) + "|" + text_of(r.q);
  }
};

TEST_F(Resonator, AOneTapReadingShowsItsNoteFrequencyAndQ) {
  EXPECT_EQ(text_of(ui().readout.caption), "READY");
  EXPECT_EQ(text_of(ui().readout.mode), "RESONATOR " + kDot + " TAP");
  EXPECT_EQ(text_of(v().status), "Tap the resonator");
  EXPECT_EQ(text_of(ui().side_caption), "THIS READING");
  EXPECT_EQ(text_of(ui().detail_line), kDash);

  // A tube at 523.2 Hz ringing 30 ms: Q = π × 523.2 × 0.030 ≈ 49.3.
  tap(523.2);
  rg_note n{};
  rg_app_note_for(app.get(), &n, 523.2);
  char cents[32];
  ui_cents_text(cents, sizeof cents, n.cents);
  EXPECT_EQ(text_of(ui().readout.caption), "READING  1 OF 1");
  EXPECT_EQ(text_of(v().letter), "C");
  EXPECT_EQ(text_of(v().acc), "");
  EXPECT_EQ(text_of(v().oct), "5");
  EXPECT_EQ(text_of(v().cents), cents);
  EXPECT_EQ(v().cents->resolved_text(), ui_in_tune_colour(n.cents));
  EXPECT_TRUE(v().unit->visible());
  EXPECT_EQ(text_of(v().stretch_line), "");
  EXPECT_EQ(text_of(v().freq), "523.20 Hz");
  EXPECT_EQ(text_of(v().q), "Q 49.3");
  EXPECT_EQ(text_of(v().status), "");
  EXPECT_EQ(row(0), std::string("1|C5|") + cents + "|Q 49");
  EXPECT_EQ(row(1), "|||");
  EXPECT_EQ(text_of(v().avg_caption), "AVERAGE OF 1 TAP");
  EXPECT_EQ(text_of(v().avg_value), "523.20 Hz");
  EXPECT_EQ(text_of(v().avg_line), "Q 49.3");
  EXPECT_EQ(text_of(ui().detail_line), "523.20 Hz   decay 30.0 ms   Q 49.3   fit 0.991   SNR 38 dB");

  // No noise before the onset to tell the ratio by: a dash, not 0 dB.
  rg_analysis quiet = tone(523.2, 30.0f);
  quiet.snr_db = 0.0f;
  quiet.snr_known = 0;
  rg_app_tap_analysed(app.get(), &quiet, nullptr, 0, 0);
  pass();
  EXPECT_EQ(text_of(ui().detail_line), "523.20 Hz   decay 30.0 ms   Q 49.3   fit 0.991   SNR " + kDash);
}

// The reading stands on the scale as in Bar tune: the needle at its cents in
// their colour, the centre mark lit within a cent, and over the scale the
// note aimed at with its frequency; with no reading all of it goes.
TEST_F(Resonator, TheScaleNeedleAndTarget) {
  EXPECT_FALSE(v().scale.needle->visible());
  EXPECT_EQ(text_of(v().target), "");
  struct {
    double hz;
    const char* target;
    uint32_t centre;
  } cases[] = {{530.0, "TARGET  C5  523.25 Hz", RG_COL_GREEN_FILL},
               {440.2, "TARGET  A4  440.00 Hz", RG_COL_GREEN},
               {410.0,
                "TARGET  G\xE2\x99\xAF"
                "4  415.30 Hz",
                RG_COL_GREEN_FILL}};
  for (const auto& c : cases) {
    tap(c.hz);
    rg_note n{};
    rg_app_note_for(app.get(), &n, c.hz);
    ASSERT_TRUE(v().scale.needle->visible()) << c.hz;
    EXPECT_EQ(v().scale.needle->x(), ui_needle_x(n.cents)) << c.hz;
    EXPECT_EQ(v().scale.needle->resolved_bg(), ui_in_tune_colour(n.cents)) << c.hz;
    EXPECT_EQ(v().scale.centre->resolved_bg(), c.centre) << c.hz;
    EXPECT_EQ(text_of(v().target), c.target);
  }
  click(*ui().side_clear);
  EXPECT_FALSE(v().scale.needle->visible());
  EXPECT_EQ(text_of(v().target), "");
}

// A tube's wall ring stands apart from the air resonance read, under its Q
// and inside the reading panel; a tap without one clears it.
TEST_F(Resonator, AWallRingIsASecondLineNotTheReading) {
  rg_analysis wall = tone(1733.0, 600.0f);  // Q 3267
  app->reso_wall = wall;
  tap(523.2);
  EXPECT_EQ(text_of(v().freq), "523.20 Hz");
  EXPECT_EQ(text_of(v().wall), "wall ring 1733 Hz, Q 3270");
  const kit::Area box = at(*v().box), line = at(*v().wall);
  EXPECT_GT(line.y1, at(*v().q).y2);
  EXPECT_LE(line.x2, box.x2);
  app->reso_wall = rg_analysis{};
  tap(523.2);
  EXPECT_EQ(text_of(v().wall), "");
}

// A beating pair the fit could not separate is no confident reading: the
// cents lose the in-tune colour and the status under the value says why,
// inside the panel and clear of the value; the next clear tap takes both off.
TEST_F(Resonator, AnUnresolvedPairIsShownOnTheReading) {
  rg_analysis pair = tone(441.45, 500.0f);  // between 440 and 443 Hz
  pair.fit_quality = 0.64f;
  pair.close_state = RG_CLOSE_UNCERTAIN;
  rg_app_tap_analysed(app.get(), &pair, nullptr, 0, 0);
  pass();
  EXPECT_EQ(text_of(v().freq), "441.45 Hz");
  EXPECT_EQ(text_of(v().status), "Close tones? Two tones beat, not resolved \xE2\x80\x94 damp one or tap again");
  EXPECT_EQ(v().status->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(v().cents->resolved_text(), RG_COL_ORANGE);
  const kit::Area box = at(*v().box), status = at(*v().status);
  EXPECT_GT(status.y1, at(*v().stretch_line).y1);
  EXPECT_LE(status.x2, box.x2);
  EXPECT_LE(status.y2, box.y2);
  // Taps still to come in a reading of three: the progress text, in its colour.
  per_reading(3);
  tap(441.45, 500.0f);
  EXPECT_NE(text_of(v().status), "");
  EXPECT_EQ(v().status->resolved_text(), RG_COL_CAPTION);

  per_reading(1);
  tap(441.45, 500.0f);
  rg_note n{};
  rg_app_note_for(app.get(), &n, 441.45);
  EXPECT_EQ(text_of(v().status), "");
  EXPECT_EQ(v().cents->resolved_text(), ui_in_tune_colour(n.cents));
  // A measured pair is resolved: the reading stands as it is.
  pair.close_state = RG_CLOSE_FOUND;
  pair.fit_quality = 0.99f;
  rg_app_tap_analysed(app.get(), &pair, nullptr, 0, 0);
  pass();
  EXPECT_EQ(text_of(v().status), "");
}

TEST_F(Resonator, PartsSitWhereTheViewPlacesThem) {
  tap(at_cents(554.365, 3));  // C♯5: the accidental and octave after the letter
  const kit::Area box = at(*v().box);
  auto in_box = [&](kit::Obj& o) { return kit::Point{at(o).x1 - box.x1, at(o).y1 - box.y1}; };
  EXPECT_EQ(in_box(*v().letter).x, 28);
  EXPECT_EQ(in_box(*v().letter).y, 50);
  const int w = kit::text_width(rg_font_mnote, "C");
  const int a = kit::text_width(rg_font_macc, "\xE2\x99\xAF") + 1;
  EXPECT_EQ(in_box(*v().acc).x, w + 29);
  EXPECT_EQ(in_box(*v().acc).y, 56);
  EXPECT_EQ(in_box(*v().oct).x, w + a + 31);
  EXPECT_EQ(in_box(*v().oct).y, 86);
  EXPECT_EQ(in_box(*v().cents).x, 196);
  EXPECT_EQ(at(*v().unit).x1, at(*v().cents).x2 + 8);
  EXPECT_EQ(at(*v().unit).y2, at(*v().cents).y2 - 8);
  EXPECT_EQ(in_box(*v().freq).x, 432);
  EXPECT_EQ(in_box(*v().q).y, 84);
  EXPECT_EQ(in_box(*v().status).y, 92);
  const kit::Area side = at(*v().side);
  for (int j = 0; j < RG_MAX_TAPS; ++j) {
    const int y = 12 + 28 * j;
    EXPECT_EQ(at(*v().rows[j].number).y1 - side.y1, y - 4);
    EXPECT_EQ(at(*v().rows[j].q).x1 - side.x1, 162);
    EXPECT_EQ(at(*v().rows[j].q).y1 - side.y1, y);
  }
  EXPECT_EQ(at(*ui().detail_line).x1 - at(*ui().strip).x1, 1 + 132);
  EXPECT_EQ(at(*ui().detail_line).x2 - at(*ui().strip).x1, 1 + 828);
  // The strip: TAPS, the note group at its own place, the stretch group.
  EXPECT_EQ(at(*v().note.auto_button).x1 - at(*ui().strip).x1, 1 + 152);
  EXPECT_TRUE(v().stretch.pair.on->visible());
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  for (kit::Obj* o : {v().box, v().side, v().g_taps, v().note.group, v().stretch.group}) EXPECT_FALSE(o->visible());
}

TEST_F(Resonator, TapsOfAReadingOfThree) {
  per_reading(3);
  tap(523.2);
  EXPECT_EQ(text_of(ui().readout.caption), "TAP 1 OF 3");
  EXPECT_EQ(text_of(v().status), "Tap again  " + kDot + "  2 more");
  EXPECT_EQ(text_of(v().letter), "");
  EXPECT_EQ(text_of(v().freq), "");
  EXPECT_EQ(text_of(v().q), "");
  EXPECT_FALSE(v().unit->visible());
  EXPECT_EQ(row(0).substr(0, 5), "1|C5|");
  EXPECT_EQ(row(1), "2|" + kDot + "||");
  EXPECT_EQ(row(2), "3|" + kDot + "||");
  EXPECT_EQ(row(3), "|||");
  EXPECT_EQ(v().rows[1].note->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(v().avg_caption), "AVERAGE");
  EXPECT_EQ(text_of(v().avg_value), kDash);
  EXPECT_EQ(text_of(v().avg_line), "");

  // Three taps, one 80 c away: left out in grey, the others averaged.
  tap(at_cents(523.2, 10), 40.0f);
  tap(at_cents(523.2, 80), 20.0f);
  EXPECT_EQ(text_of(ui().readout.caption), "READING  3 OF 3");
  EXPECT_EQ(v().rows[2].note->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(v().rows[2].cents->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(v().rows[0].note->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(v().avg_caption), "AVERAGE OF 2 TAPS");
  const rg_reading& r = app->reading;
  const double q = (M_PI * 523.2 * 0.030 + M_PI * at_cents(523.2, 10) * 0.040) / 2;
  char text[64];
  std::snprintf(text, sizeof text, "Q %.1f", q);
  EXPECT_EQ(text_of(v().q), text);
  std::snprintf(text, sizeof text, "%s%.2f cents  %s  Q %.1f", kPlusMinus.c_str(), r.spread, kDot.c_str(), q);
  EXPECT_EQ(text_of(v().avg_line), text);

  // Two taps 60 c apart disagree: no reading.
  per_reading(2);
  tap(523.2);
  tap(at_cents(523.2, 60));
  EXPECT_EQ(text_of(v().status), "Taps disagree " + kDot + " no reading");
  EXPECT_EQ(text_of(v().letter), "");
  EXPECT_EQ(text_of(v().avg_caption), "AVERAGE");
  EXPECT_EQ(text_of(v().avg_value), kDash);
}

TEST_F(Resonator, StretchLineShowsTheRawCents) {
  settings().stretch_on = 1;
  app->stretch[72] = 3;  // C5
  rg_app_apply_settings(app.get());
  tap(at_cents(523.2511306011972, 4));
  EXPECT_EQ(text_of(v().stretch_line), "+4.0 RAW  " + kDot + "  STRETCH +3");
  EXPECT_EQ(text_of(v().cents), "+1.0");
  app->stretch[72] = -2;
  ui().views_current = false;
  pass();
  EXPECT_EQ(text_of(v().stretch_line), "+4.0 RAW  " + kDot + "  STRETCH " + kMinus + "2");
}

TEST_F(Resonator, StripGroupsAndClear) {
  // TAPS steps the resonator's own taps per reading and starts a new reading.
  tap(523.2);
  int saved = host.settings_saved;
  click(v().g_taps->child(3));  // "+"
  EXPECT_EQ(settings().reso_per_reading, 2);
  EXPECT_EQ(settings().taps_per_reading, 1);
  EXPECT_EQ(text_of(v().taps_value), "2");
  EXPECT_EQ(host.settings_saved, saved + 1);
  EXPECT_EQ(app->reading.taps_collected, 0);
  EXPECT_EQ(text_of(ui().readout.caption), "READY");

  // NOTE + while on Auto only locks, at the note already set; the next step moves it.
  ASSERT_EQ(settings().lock, 0);
  ASSERT_EQ(settings().lock_midi, 84);
  click(*v().note.plus);
  EXPECT_EQ(settings().lock, 1);
  EXPECT_EQ(settings().lock_midi, 84);
  EXPECT_EQ(text_of(v().note.value), "C6");
  EXPECT_EQ(v().note.value->resolved_text(), RG_COL_TEXT);
  EXPECT_TRUE(v().note.lock->has_state(kit::ST_CHECKED));
  click(*v().note.plus);
  EXPECT_EQ(settings().lock_midi, 85);
  click(*v().note.auto_button);
  EXPECT_EQ(settings().lock, 0);
  EXPECT_TRUE(v().note.auto_button->has_state(kit::ST_CHECKED));

  // Lock from Auto takes the reading's note.
  per_reading(1);
  tap(523.2);
  click(*v().note.lock);
  EXPECT_EQ(settings().lock, 1);
  EXPECT_EQ(settings().lock_midi, 72);

  // Clear starts a new reading.
  click(*ui().side_clear);
  EXPECT_EQ(app->reading.taps_collected, 0);
  EXPECT_EQ(text_of(v().status), "Tap the resonator");
  EXPECT_EQ(row(0), "1|" + kDot + "||");
}

}  // namespace
