// The Drum head tune view on the whole screen built headless: the head and
// its lugs, the guidance of every step, the side panel's columns and the
// bottom strip, driven through the engine's drum workflow and through clicks.
// A scripted drum tuned through rg_app_audio shows every step; with
// RG_TEST_SHOT_DIR set each step's picture is written there as a PPM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/drum.h"
#include "engine/readings.h"
#include "tests/support/drum_walk.h"
#include "ui/drum.h"
#include "fit.h"
#include "ui_test.h"

namespace {

using ui_test::text_of;

double cents_up(double f, double cents) { return f * std::exp2(cents / 1200.0); }
const double kD3 = 440.0 * std::exp2(-19.0 / 12.0);  // the drum's note of every case
constexpr double kX = 250.0;                         // the batter lugs: B3 +21 c

class DrumView : public ui_test::Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    build();
    ui_switch_view(ui(), RG_VIEW_DRUM);
    pass();
  }
  ui_drum& dr() { return ui().drum; }
  rg_drum& d() { return app->drum; }
  void reading(double f) {
    rg_analysis r{};
    r.valid = 1;
    r.freq_hz = f;
    r.fit_quality = 0.99f;
    r.decay_ms = 300;
    rg_app_tap_analysed(app.get(), &r, nullptr, 0, 0);
    pass();
  }
  // A centre hit, then the eight batter lugs at hz(k).
  template <class F>
  void batter(double centre, F hz) {
    reading(centre);
    for (int k = 0; k < 8; ++k) reading(hz(k));
  }
  std::string guidance() { return text_of(dr().guidance); }
  // A point of an object on the screen, dx and dy from its top-left.
  uint32_t px_of(kit::Obj& o, int dx, int dy) {
    render();
    kit::Area a = at(o);
    return px(a.x1 + dx, a.y1 + dy);
  }
};

TEST(DrumLugs, PlacesOnTheHead) {
  struct Case {
    int k, n, x, y;
  };
  const Case cases[] = {
      {0, 8, 173, 63},                     // lug 1 at the top
      {2, 8, 289, 179},                    // lug 3 at the right
      {4, 8, 173, 295},                    // lug 5 at the bottom
      {6, 8, 57, 179},                     // lug 7 at the left
      {0, 5, 173, 63},  {1, 5, 283, 144},  // 72° on: trunc(116 cos −18°), trunc(116 sin −18°)
      {2, 5, 241, 272},                    // trunc(116 cos 54°) = 68, trunc(116 sin 54°) = 93
      {4, 5, 63, 144},                     // trunc(116 cos 198°) = −110
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    ui_drum_lug_pos(c.k, c.n, &x, &y);
    EXPECT_EQ(x, c.x) << c.k << " of " << c.n;
    EXPECT_EQ(y, c.y) << c.k << " of " << c.n;
  }
}

// Started in the view with the resonant head kept from the last run: the
// drum's first step is the centre hit on the batter head.
TEST_F(DrumView, StartingInTheViewEntersIt) {
  settings().drum_head = 1;
  rg_ui_create(nullptr, nullptr, nullptr);
  build();
  pass();
  EXPECT_EQ(settings().drum_head, 0);
  EXPECT_TRUE(dr().rings[0]->visible());
  EXPECT_EQ(text_of(dr().centre_caption), "HIT HERE");
}

TEST_F(DrumView, TheRingFollowsTheLugCount) {
  for (int n : {8, 5}) {
    settings().drum_lugs = n;
    ui().views_current = false;
    pass();
    for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k) {
      EXPECT_EQ(dr().lug[k]->visible(), k < n) << k;
      EXPECT_EQ(dr().lug_value[k]->visible(), k < n) << k;
    }
    int x = 0, y = 0;
    ui_drum_lug_pos(1, n, &x, &y);
    kit::Area a = at(*dr().lug[1]), panel = at(*ui().reading_panel);
    EXPECT_EQ(a.x1 - panel.x1 - 1, x);  // inside the panel's 1 px border
    EXPECT_EQ(a.y1 - panel.y1 - 1, y);
  }
}

// Lug values, targets and the side panel's note keep whole and apart with
// lugs far from their average and a note far from its name.
TEST_F(DrumView, ReadoutsStayWholeForTheWidestValues) {
  for (double off : {-44.4, 44.4}) {
    batter(98.0 * std::exp2(off / 1200), [&](int k) { return 98.0 * std::exp2((k % 2 ? -off : off) / 1200); });
    for (kit::Obj* p : {ui().reading_panel, ui().side_panel, ui().strip}) {
      EXPECT_EQ(ui_test::fit_faults(*p), "") << off;
      EXPECT_EQ(ui_test::crowded(*p, 3), "") << off;
    }
  }
}

TEST_F(DrumView, LugColoursAndValues) {
  struct Case {
    double dev;  // the lug's cents from the head's average
    const char* value;
    uint32_t colour;
  };
  const Case cases[] = {
      {-12, "-12 c", RG_COL_ORANGE},  // ASCII hyphen-minus, as the view writes it
      {-8, "-8 c", RG_COL_GREEN},
      {12, "+12 c", RG_COL_RED},
      {0.4, "+0 c", RG_COL_GREEN},
  };
  settings().drum_reso_preset = 2;  // the batter head stays in view once it is even
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    rg_app_drum_on_clear(app.get());
    // The lug's own reading is in the average: 8/7 of the wanted deviation
    // from the seven others puts it there.
    batter(kD3, [&](int k) { return k == 4 ? cents_up(kX, c.dev * 8 / 7) : kX; });
    EXPECT_NEAR(rg_app_drum_dev(app.get(), 0, 4), c.dev, 1e-6);
    EXPECT_EQ(text_of(dr().lug_value[4]), c.value);
    EXPECT_EQ(dr().lug_value[4]->resolved_text(), c.colour);
    EXPECT_EQ(dr().lug[4]->resolved_border_color(), c.colour);
    char row[32];
    std::snprintf(row, sizeof row, "5  B 3 %+5.0f c", c.dev == 0.4 ? 0.0 : c.dev);
    EXPECT_EQ(text_of(dr().columns[0].rows[4]), row);
  }
}

// One name for each thing and one step at a time: choosing the Resonant head
// while the batter is still mapped showed "MAP THE RESONANT" over "STEP 2 ·
// MAP BATTER HEAD"; the centre ring left "MAP THE" standing alone; the
// measured centre hit and the drum's set note were both "drum note".
TEST_F(DrumView, TheHeaderAndTheGuidanceNameTheSameStep) {
  reading(150);  // the drum's note: D3
  reading(kX);
  EXPECT_EQ(text_of(dr().centre_caption), "CENTRE HIT");
  EXPECT_EQ(text_of(dr().step_caption), "STEP 2 \xC2\xB7 MAP BATTER HEAD");
  click(*dr().resonant);
  ASSERT_EQ(app->settings.drum_head, 1);
  EXPECT_EQ(text_of(ui().readout.caption), "LUG 1  \xC2\xB7  MAP THE");
  EXPECT_EQ(text_of(dr().head_word), "RESONANT");
  EXPECT_EQ(text_of(dr().step_caption), "STEP 4 \xC2\xB7 MAP RESONANT");
  EXPECT_EQ(guidance().rfind("Turn the drum over and mute the batter head.", 0), 0u) << guidance();
  click(*dr().batter);
  EXPECT_EQ(text_of(dr().step_caption), "STEP 2 \xC2\xB7 MAP BATTER HEAD");
  click(*dr().rings[0]);
  ASSERT_EQ(d().centre_mode, 1);
  EXPECT_EQ(text_of(ui().readout.caption), "THE DRUM'S NOTE");
  EXPECT_FALSE(dr().head_word->visible());
}

// The message line beside the drum controls is 296 px: the messages that
// guide a step were cut ("Ignored: no lug tone in that soun…"). Each reads
// whole, and leaving the view gives the frame its own line back.
TEST_F(DrumView, MessagesThatGuideAStepReadWhole) {
  const char* const messages[] = {
      "Ignored: no lug tone from F\xE2\x99\xAF"
      "4 +44 c to G\xE2\x99\xAF"
      "5 \xE2\x88\x92"
      "12 c (1.15\xE2\x80\x93"
      "2.5 "
      "\xC3\x97 the centre hit)",
      "Ignored: no lug tone from C\xE2\x99\xAF"
      "4 \xE2\x88\x92"
      "48 c to G\xE2\x99\xAF"
      "4 \xE2\x88\x92"
      "48 c (\xC2\xB1"
      "350 c of the lugs read)",
      "The drum gives D\xE2\x99\xAF"
      "3 \xE2\x88\x92"
      "37 c now: its note is set to the nearest note - change it at the top right",
      "Ignored a sound at C\xE2\x99\xAF"
      "7 +48 c - far above lug 12's head (the tuning key?)",
      "Ignored a knock (it died in 12 ms; a lug tap rings longer) - the tuning key?",
      "Single-headed: there is no resonant head (choose Same or 5th up for one)",
  };
  for (const char* m : messages) {
    rg_app_message(app.get(), m);
    pass();
    kit::Label& line = *ui().message_line;
    EXPECT_EQ(line.shown(), m);
    EXPECT_LE(line.lines().size(), 2u) << m;
    EXPECT_LE(at(line).y2, at(*ui().strip).y1 + 72) << "above the taps group: " << m;
  }
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_EQ(static_cast<const kit::Obj*>(ui().message_line)->font(), &rg_font_text);
  EXPECT_TRUE(ui().strip_separator->visible());
}

TEST_F(DrumView, TheControls) {
  reading(150);  // the drum's note: D3
  EXPECT_EQ(text_of(dr().note), "D3");
  {
    SCOPED_TRACE("a lug picked by hand");
    click(*dr().lug[5]);
    EXPECT_EQ(d().sel_lug, 5);
    EXPECT_EQ(text_of(ui().readout.caption), "LUG 6  \xC2\xB7  MAP THE");
    EXPECT_EQ(dr().lug[5]->resolved_bg(), RG_COL_BLUE);
  }
  {
    SCOPED_TRACE("the centre ring");
    click(*dr().rings[0]);
    EXPECT_EQ(d().centre_mode, 1);
    EXPECT_EQ(text_of(dr().centre_caption), "HIT HERE");
    EXPECT_EQ(text_of(ui().message_line), "Hit the middle of the batter head: the next reading is the drum's note");
    EXPECT_EQ(dr().lug[5]->resolved_bg(), RG_COL_FIELD);  // no lug is next while the centre is
    click(*dr().rings[0]);
    EXPECT_EQ(d().centre_mode, 0);
  }
  {
    SCOPED_TRACE("the note steppers");
    click(*dr().note_step[2]);  // "− note"
    EXPECT_EQ(text_of(dr().note),
              "C\xE2\x99\xAF"
              "3");
    EXPECT_EQ(text_of(ui().message_line), "The drum's note changed: the lug targets follow - back to the lugs");
  }
  {
    SCOPED_TRACE("lug count, head, tolerance, preset, interval");
    const int saved = host.settings_saved;
    click(*dr().lugs_minus);
    EXPECT_EQ(settings().drum_lugs, 7);
    EXPECT_EQ(text_of(dr().lugs_value), "7");
    EXPECT_FALSE(dr().lug[7]->visible());
    click(*dr().resonant);
    EXPECT_EQ(settings().drum_head, 1);
    EXPECT_TRUE(dr().resonant->has_state(kit::ST_CHECKED));
    EXPECT_FALSE(dr().rings[0]->visible());  // no centre on the resonant head
    EXPECT_EQ(text_of(dr().head_corner), "RESONANT");
    click(*dr().batter);
    kit::Area s = at(*dr().green);
    click(s.x2, (s.y1 + s.y2) / 2);  // the slider's far end
    EXPECT_EQ(settings().drum_green_c, 40);
    EXPECT_EQ(text_of(dr().green_value), "40 c");
    click(*dr().preset[1]);
    EXPECT_EQ(settings().drum_reso_preset, 1);
    EXPECT_EQ(text_of(dr().semis), "+7");
    click(*dr().reso_up);
    EXPECT_EQ(text_of(dr().semis), "+8");
    EXPECT_EQ(dr().semis->resolved_text(), RG_COL_ORANGE);
    EXPECT_EQ(dr().preset[1]->resolved_opa(), 127);
    EXPECT_FALSE(dr().preset[1]->has_state(kit::ST_CHECKED));
    EXPECT_EQ(text_of(ui().message_line), "Resonant lugs: +8 semitones from the batter's");
    EXPECT_GE(host.settings_saved, saved + 6);
  }
  {
    SCOPED_TRACE("Resonant on a single-headed drum");
    click(*dr().preset[2]);
    EXPECT_EQ(text_of(dr().semis), "\xE2\x80\x93");
    EXPECT_EQ(text_of(dr().columns[1].kind), "none");
    EXPECT_EQ(text_of(dr().columns[1].target), "single-headed");
    click(*dr().resonant);
    EXPECT_EQ(settings().drum_head, 0);
    EXPECT_TRUE(dr().batter->has_state(kit::ST_CHECKED));
    EXPECT_EQ(text_of(ui().message_line), "Single-headed: there is no resonant head (choose Same or 5th up for one)");
  }
  {
    SCOPED_TRACE("Clear");
    click(*ui().side_clear);
    EXPECT_EQ(rg_app_drum_phase(app.get()), 0);
    EXPECT_EQ(text_of(ui().message_line), "Cleared \xE2\x80\x94 the next drum");
    EXPECT_EQ(text_of(dr().note), "\xE2\x80\x93");
    EXPECT_EQ(text_of(dr().note_cents), "hit the centre");
  }
}

TEST_F(DrumView, TheResonantHeadOffItsLevelAsksForTheSameTurnOnEveryLug) {
  settings().drum_green_c = 5;
  batter(kD3, [](int) { return kX; });
  for (int k = 0; k < 8; ++k) reading(cents_up(kX, -6));
  EXPECT_EQ(rg_app_drum_phase(app.get()), 4);
  EXPECT_EQ(guidance(),
            "The lugs are even, but 6 c below its level from the batter's. Give every lug the same small turn up, "
            "then tap round from lug 1.");
  EXPECT_EQ(text_of(dr().target_line), "to B3 +21 c: -6 c");
  EXPECT_EQ(text_of(dr().columns[1].kind), "lug level");
}

// The sentences of a single-headed drum's course: a lug below the others,
// its re-tap after a turn, the note off and back, done.
TEST_F(DrumView, TheGuidanceOfEachTurn) {
  settings().drum_reso_preset = 2;
  batter(kD3, [](int k) { return k == 7 ? cents_up(kX, -14) : kX; });
  EXPECT_EQ(guidance(), "Lug 8 is 12 c below the others: tighten it a little, then tap it again (same spot).");
  reading(cents_up(kX, -4));
  EXPECT_EQ(guidance(), "Lug 8 moved +10 c. Tap lug 1 (blue) first: its reading is from before the last turn.");
  for (int k = 0; k < 7; ++k) reading(kX);
  EXPECT_EQ(text_of(dr().step_caption), "STEP 4 \xC2\xB7 THE DRUM'S NOTE");
  EXPECT_EQ(guidance(), "The lugs are even. Hit the middle of the batter head (blue): is the drum D3?");
  reading(cents_up(kD3, 15));
  EXPECT_EQ(guidance(),
            "The drum is 15 c above D3. Give every lug the same small turn down (star pattern), then hit the middle "
            "again (blue).");
  reading(cents_up(kD3, 1));
  EXPECT_EQ(guidance(), "Every lug was turned: tap round once, turning nothing - lug 1 (blue) next.");
  for (int k = 0; k < 8; ++k) reading(d().lug_hz[0][k]);
  EXPECT_EQ(guidance(), "The drum is D3 within 10 cents, and the lugs are even. Clear for the next drum.");
  // A drum 1 c sharp aims its lugs 1.85 c low.
  EXPECT_EQ(text_of(dr().target_line), "lugs within 10 c, aimed -2 c (note)");
}

// A reading of two taps: the dots after the caption and the head, the taps
// so far in orange.
TEST_F(DrumView, TheDotsOfAReadingOfTwoTaps) {
  settings().drum_per_reading = 2;
  rg_app_apply_settings(app.get());
  reading(kD3);
  reading(kD3);  // the centre hit: a reading of two taps
  ASSERT_EQ(rg_app_drum_phase(app.get()), 1);
  reading(kX);
  kit::Obj& first = *ui().readout.dots[0];
  EXPECT_TRUE(first.visible());
  EXPECT_TRUE(ui().readout.dots[1]->visible());
  EXPECT_FALSE(ui().readout.dots[2]->visible());
  EXPECT_EQ(first.resolved_bg(), RG_COL_ORANGE);
  EXPECT_EQ(ui().readout.dots[1]->resolved_bg(), RG_COL_RULE);
  EXPECT_GT(at(first).x1, at(*dr().head_word).x2);
  reading(kX);
  EXPECT_EQ(first.resolved_bg(), RG_COL_RULE);   // the reading is complete
  EXPECT_EQ(text_of(dr().lug_value[0]), "0 c");  // one lug read
  EXPECT_EQ(text_of(ui().detail_line), "B3 +21.3 c");
}

// A drum tuned from its first centre hit to done through the audio, the
// view looked at in every step it passes.
TEST_F(DrumView, EveryStepOfAScriptedDrum) {
  const char* dir = std::getenv("RG_TEST_SHOT_DIR");
  rg_test::drum_walk walk(app.get(), rg_test::make_drum(8, 240, cents_up(240, 80), 20));
  struct Seen {
    const char* title;
    const char* guidance_starts;
  };
  const Seen seen[] = {
      {"STEP 1 \xC2\xB7 THE DRUM'S NOTE", "Bring both heads up evenly"},
      {"STEP 2 \xC2\xB7 MAP BATTER HEAD", "Set the drum's note at the top right (now D3, the nearest)."},
      {"STEP 3 \xC2\xB7 EVEN THE BATTER", ""},
      {"STEP 4 \xC2\xB7 MAP RESONANT", "Turn the drum over and mute the batter head."},
      {"STEP 5 \xC2\xB7 EVEN THE RESONANT", ""},
      {"STEP 6 \xC2\xB7 THE DRUM'S NOTE", ""},
      {"DONE", "The drum is D3 within 10 cents, and the lugs of both heads are even. Clear for the next drum."},
  };
  bool shot[7] = {};
  for (bool more = true; more;) {
    pass();
    const int p = rg_app_drum_phase(app.get());
    if (!shot[p]) {
      shot[p] = true;
      SCOPED_TRACE(seen[p].title);
      EXPECT_EQ(text_of(dr().step_caption), seen[p].title);
      EXPECT_EQ(guidance().rfind(seen[p].guidance_starts, 0), 0u) << guidance();
      const uint32_t caption = p == 6 ? RG_COL_GREEN : RG_COL_BLUE;
      EXPECT_EQ(dr().step_caption->resolved_text(), caption);
      // The lug to tap is blue on the head; in the centre's steps the centre is.
      const bool centre = d().centre_mode != 0;
      if (p != 6 && !centre) {
        EXPECT_EQ(px_of(*dr().lug[d().sel_lug], 4, 15), RG_COL_BLUE);
      }
      if (centre) {
        EXPECT_EQ(text_of(dr().centre_caption), "HIT HERE");
      }
      render();
      if (dir) write_ppm(std::string(dir) + "/drum-phase-" + std::to_string(p) + ".ppm");
    }
    more = walk.step();
  }
  for (int p = 0; p < 7; ++p) EXPECT_TRUE(shot[p]) << p;
  // Done: the drum's note green, every lug green on both heads, and the
  // centre lit green when the batter head is in view.
  EXPECT_EQ(dr().note->resolved_text(), RG_COL_GREEN);
  click(*dr().batter);
  EXPECT_TRUE(dr().rings[0]->visible());
  EXPECT_EQ(text_of(dr().centre_caption), "IN TUNE");
  EXPECT_EQ(dr().rings[0]->resolved_border_color(), RG_COL_GREEN);
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(dr().columns[h].rows[k]->resolved_text(), RG_COL_GREEN) << h << k;
}

}  // namespace
