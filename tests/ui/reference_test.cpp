// The Reference tones view on the whole screen, headless: where its parts
// sit, what they show for the note, the stretch and the play state, and what
// its buttons do to the settings, the play flags and the strikes.
#include <gtest/gtest.h>

#include <string>

#include "engine/notes.h"
#include "engine/tone.h"
#include "ui/reference.h"
#include "ui_test.h"

namespace {

using ui_test::text_of;

const std::string kMinus = "\xE2\x88\x92";
const std::string kSharp = "\xE2\x99\xAF";
const std::string kDot = "\xC2\xB7";
const std::string kDash = "\xE2\x80\x93";

class Reference : public ui_test::Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    settings().view = RG_VIEW_REFERENCE;
    rg_app_apply_settings(app.get());
    build();
    pass();
  }
  ui_reference& r() { return ui().reference; }
  // A press held for about 100 ms, the tone's state read while it is held.
  template <class F>
  void holding(kit::Obj& o, F while_held) {
    kit::Area a = o.coords();
    down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    run(100);
    while_held();
    up();
    run(100);
  }
};

TEST_F(Reference, PartsSitWhereTheViewPlacesThem) {
  ASSERT_TRUE(r().panel);
  const kit::Area panel = at(*ui().reading_panel), ref = at(*r().panel);
  EXPECT_EQ(ref.x1 - panel.x1, 2);  // (1, 44) inside the 1 px border
  EXPECT_EQ(ref.y1 - panel.y1, 45);
  EXPECT_EQ(ref.w(), 612);
  EXPECT_EQ(ref.h(), 314);
  auto in_panel = [&](kit::Obj& o) { return kit::Point{at(o).x1 - ref.x1, at(o).y1 - ref.y1}; };
  EXPECT_EQ(in_panel(*r().play).x, 414);
  EXPECT_EQ(in_panel(*r().play).y, 20);
  EXPECT_EQ(at(*r().play).w(), 178);
  EXPECT_EQ(at(*r().hold).h(), 72);
  EXPECT_EQ(in_panel(*r().oct_minus).y, 128);
  for (int k = 0; k < UI_NOTES; ++k) {
    EXPECT_EQ(in_panel(*r().notes[k]).x, 22 + 48 * k);
    EXPECT_EQ(in_panel(*r().notes[k]).y, 256);
  }
  // A natural note's octave at y 88, right of the letter.
  const int w = kit::text_width(rg_font_note, "A");
  EXPECT_EQ(in_panel(*r().octave).x, w + 36);
  EXPECT_EQ(in_panel(*r().octave).y, 88);
  const kit::Area side = at(*ui().side_panel);
  for (int j = 0; j < UI_TIMBRES; ++j) EXPECT_EQ(at(*r().timbres[j]).y1 - side.y1, 1 + 44 + 2 + 77 * j);
  EXPECT_EQ(at(*r().cover).x1 - at(*ui().strip).x1, 2);
  // The stretch group stays usable right of the cover.
  ASSERT_TRUE(r().stretch.group);
  EXPECT_TRUE(r().stretch.pair.on->visible());
  EXPECT_GE(at(*r().stretch.pair.off).x1, at(*r().cover).x2);
  EXPECT_FALSE(ui().side_clear->visible()) << "nothing is collected here";
  // Every other view hides it all.
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  for (kit::Obj* o : {r().panel, r().side, r().cover, r().stretch.group}) EXPECT_FALSE(o->visible());
  EXPECT_TRUE(ui().side_clear->visible());
}

TEST_F(Reference, ShowsTheNoteTheStandardAndTheStretch) {
  EXPECT_EQ(text_of(ui().readout.caption), "REFERENCE TONE");
  EXPECT_EQ(ui().readout.caption->resolved_text(), RG_COL_CAPTION);
  for (kit::Obj* dot : ui().readout.dots) EXPECT_FALSE(dot->visible());
  EXPECT_EQ(text_of(ui().readout.mode), "SINE TONE");
  EXPECT_EQ(text_of(r().letter), "A");
  EXPECT_EQ(text_of(r().sharp), "");
  EXPECT_EQ(text_of(r().octave), "4");
  EXPECT_EQ(text_of(r().freq), "440.00 Hz");
  EXPECT_EQ(text_of(r().standard), "A4 = 440.0 HZ  " + kDot + "  EQUAL TEMPERAMENT");
  EXPECT_EQ(text_of(r().stretch_status), "STRETCH OFF");
  EXPECT_EQ(r().stretch_status->resolved_text(), RG_COL_RED);
  EXPECT_EQ(text_of(r().et_value), "440.00 Hz");
  EXPECT_EQ(text_of(r().with_value), kDash);
  EXPECT_EQ(r().with_caption->resolved_text(), RG_COL_CAPTION);  // readable, over the dash
  EXPECT_EQ(text_of(r().oct_value), "4");
  EXPECT_TRUE(r().notes[9]->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(r().notes[0]->has_state(kit::ST_CHECKED));
  EXPECT_TRUE(r().timbres[0]->has_state(kit::ST_CHECKED));
  EXPECT_EQ(r().descriptions[0]->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(r().descriptions[1]->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(ui().side_caption), "TONE");
  EXPECT_EQ(text_of(ui().detail_caption), "TONE");
  EXPECT_EQ(text_of(ui().detail_line), "A4  " + kDot + "  440.00 Hz  " + kDot + "  Sine  " + kDot + "  stopped");

  struct Case {
    int stretch_cents;  // for E5, with the stretch on
    std::string standard, status;
  };
  const Case cases[] = {
      {0, "EQUAL TEMPERAMENT", "STRETCH ON  " + kDot + "  0 CENTS"},
      {3, "STRETCHED", "STRETCH ON  " + kDot + "  +3 CENTS"},
      {-2, "STRETCHED", "STRETCH ON  " + kDot + "  " + kMinus + "2 CENTS"},
  };
  settings().a4_hz = 442.0;
  click(*r().stretch.pair.on);  // the strip's stretch switch, in this view too
  ASSERT_EQ(settings().stretch_on, 1);
  EXPECT_TRUE(r().stretch.pair.on->has_state(kit::ST_CHECKED));
  click(*r().notes[4]);
  click(*r().oct_plus);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch_cents);
    app->stretch[rg_app_ref_midi(app.get())] = static_cast<int8_t>(c.stretch_cents);
    ui().views_current = false;
    pass();
    EXPECT_EQ(text_of(r().standard), "A4 = 442.0 HZ  " + kDot + "  " + c.standard);
    EXPECT_EQ(text_of(r().stretch_status), c.status);
    EXPECT_EQ(r().stretch_status->resolved_text(), RG_COL_GREEN);
    char hz[32];
    std::snprintf(hz, sizeof hz, "%.2f Hz", rg_app_ref_hz(app.get()));
    EXPECT_EQ(text_of(r().freq), hz);
    EXPECT_EQ(text_of(r().with_value), hz);
    EXPECT_EQ(r().with_caption->resolved_text(), RG_COL_CAPTION);
    std::snprintf(hz, sizeof hz, "%.2f Hz", rg_freq_from_midi(76, 442.0));
    EXPECT_EQ(text_of(r().et_value), hz);
  }
}

TEST_F(Reference, OctaveNoteAndTimbreButtonsSetAndKeepTheChoice) {
  int saved = host.settings_saved, strikes = app->tone.strikes;
  click(*r().oct_minus);
  EXPECT_EQ(settings().ref_oct, 3);
  EXPECT_EQ(text_of(r().oct_value), "3");
  EXPECT_EQ(host.settings_saved, saved + 1);
  EXPECT_EQ(app->tone.strikes, strikes) << "a sine is not struck by a new octave";
  settings().ref_oct = 9;
  ui().views_current = false;
  pass();
  saved = host.settings_saved;
  click(*r().oct_plus);
  EXPECT_EQ(settings().ref_oct, 9) << "nothing past octave 9";
  EXPECT_EQ(host.settings_saved, saved) << "and nothing saved";

  // A sharp note: its sharp after the letter and its octave lower.
  EXPECT_EQ(r().notes[1]->label().resolved_text(), RG_COL_TEXT2);
  EXPECT_EQ(r().notes[2]->label().resolved_text(), RG_COL_TEXT);
  click(*r().notes[1]);
  EXPECT_EQ(settings().ref_note, 1);
  EXPECT_TRUE(r().notes[1]->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(r().notes[9]->has_state(kit::ST_CHECKED));
  EXPECT_EQ(text_of(r().sharp), kSharp);
  const int w = kit::text_width(rg_font_note, "C");
  EXPECT_EQ(r().sharp->x(), w + 32);
  EXPECT_EQ(r().octave->y(), 98);
  EXPECT_EQ(text_of(ui().detail_line).rfind("C" + kSharp + "9  " + kDot, 0), 0u);

  // A timbre always strikes; then a struck tone is struck by a new note or octave too.
  strikes = app->tone.strikes;
  click(*r().timbres[3]);
  EXPECT_EQ(settings().ref_tone, RG_TONE_STRUCK);
  EXPECT_EQ(app->tone.strikes, strikes + 1);
  EXPECT_EQ(text_of(ui().readout.mode), "STRUCK TONE");
  EXPECT_TRUE(r().timbres[3]->has_state(kit::ST_CHECKED));
  EXPECT_EQ(r().descriptions[3]->resolved_text(), RG_COL_TEXT);
  click(*r().notes[5]);
  click(*r().oct_minus);
  EXPECT_EQ(app->tone.strikes, strikes + 3);
}

TEST_F(Reference, PlayLatchesAndHoldPlaysWhileHeld) {
  // Play at volume 0 latches, says why nothing is heard, and saves nothing.
  settings().out_volume = 0;
  const int saved = host.settings_saved, strikes = app->tone.strikes;
  click(*r().play);
  EXPECT_EQ(app->tone.on, 1);
  EXPECT_EQ(app->tone.strikes, strikes + 1);
  EXPECT_STREQ(app->message, "The volume is at 0 - raise it at the left");
  EXPECT_EQ(text_of(ui().message_line), "The volume is at 0 - raise it at the left");
  EXPECT_EQ(text_of(&r().play->label()), "Stop");
  EXPECT_TRUE(r().play->has_state(kit::ST_CHECKED));
  EXPECT_EQ(text_of(ui().readout.caption), "PLAYING");
  EXPECT_EQ(ui().readout.caption->resolved_text(), RG_COL_GREEN);
  EXPECT_EQ(text_of(ui().detail_line).substr(text_of(ui().detail_line).size() - 7), "playing");
  click(*r().play);
  EXPECT_EQ(app->tone.on, 0);
  EXPECT_EQ(text_of(&r().play->label()), "Play");
  EXPECT_EQ(host.settings_saved, saved);

  // Hold to play sounds while held and stops when let go.
  holding(*r().hold, [&] {
    EXPECT_EQ(app->tone.hold, 1);
    EXPECT_EQ(app->tone.strikes, strikes + 2);
    EXPECT_EQ(r().hold->resolved_bg(), RG_COL_GREEN_FILL);
    EXPECT_EQ(text_of(ui().readout.caption), "PLAYING");
    const std::string d = text_of(ui().detail_line);
    EXPECT_EQ(d.substr(d.size() - 14), "playing (held)");
  });
  EXPECT_EQ(app->tone.hold, 0);
  EXPECT_EQ(text_of(ui().readout.caption), "REFERENCE TONE");
  const std::string d = text_of(ui().detail_line);
  EXPECT_EQ(d.substr(d.size() - 7), "stopped");

  // Leaving the view stops the tone; the other views' caption is grey again.
  click(*r().play);
  ASSERT_EQ(app->tone.on, 1);
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_EQ(app->tone.on, 0);
  EXPECT_EQ(rg_app_tone_sounding(app.get()), 0);
  EXPECT_EQ(text_of(ui().readout.caption), "READY");
  EXPECT_EQ(ui().readout.caption->resolved_text(), RG_COL_CAPTION);
}

TEST_F(Reference, AHoldTakenAwayStopsTheTone) {
  kit::Area a = at(*r().hold);
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(100);
  ASSERT_EQ(app->tone.hold, 1);
  r().hold->hidden(true);  // the press is lost with it
  run(100);
  EXPECT_EQ(app->tone.hold, 0);
  up();
  r().hold->hidden(false);
}

}  // namespace
