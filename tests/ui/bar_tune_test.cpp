// The Bar tune readouts, built headless inside a small stand-in for the
// screen frame and driven through the engine's reading of analysed taps;
// every check reads the widget tree (texts, colours, visibility, places).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/glyphs.h"
#include "engine/readings.h"
#include "ui/bar_multi.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui/stretch.h"
#include "ui_test.h"

namespace {

// UTF-8 bytes of U+2212, U+00B7 and U+2013, as literals that join their neighbours. A hex escape
// runs on through any hex digit after it, so a text with a digit straight after a sharp is split
// into two literals further down.
#define MINUS "\xE2\x88\x92"
#define DOT "\xC2\xB7"
#define DASH "\xE2\x80\x93"

// The table's user pointer is the count of settings saves.
int count_save(void* saves) { return ++*static_cast<int*>(saves); }

// 1200 cents double the frequency, so at_cents(440.0, 300) is three semitones up, about 523.25 Hz,
// which is C5.
double at_cents(double base, double cents) { return base * std::exp2(cents / 1200.0); }

// The frame's regions as the screen places them, each with its 1 px border,
// and the engine they read.
class Bar : public ui_test::Parts {
 protected:
  rg_app app{};
  rg_host_ops ops{};
  int settings_saves = 0;

  Bar() {
    rg_app_init(&app, 48000.0);
    rg_app_apply_settings(&app);
    ops.save_settings = count_save;
    ops.user = &settings_saves;
    kit::Obj& scr = disp->screen();
    ui.app = &app;
    ui.ops = &ops;
    ui.reading_panel = &ui_panel(scr, 156, 118, 616, 360, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
    ui.side_panel = &ui_panel(scr, 784, 118, 224, 360, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
    ui.strip = &ui_panel(scr, 156, 490, 852, 132, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
    ui.side_caption = &kit::label(*ui.side_panel, "").font(&rg_font_label).pos(18, 18);
    ui.side_clear = &ui_button(*ui.side_panel, 146, 11, 62, 28, "Clear");
    ui.detail_caption = &kit::label(*ui.strip, "LAST TAP").font(&rg_font_label).pos(24, 14);
    ui.detail_line = &kit::label(*ui.strip, "").font(&rg_font_text).pos(112, 11);
    ui.detail_line->size(716, rg_font_text.line_height).long_mode(kit::LongMode::Dots);
    ui.message_line = &kit::label(*ui.strip, "").font(&rg_font_text).pos(24, 36);
    ui_readout_create(ui);
    ui_bar_create(ui);
    ui_bar_show(ui, true);  // as the frame shows it for the view in force
    rebuild();
  }
  ~Bar() override { rg_app_free(&app); }

  // Clicks change the engine's state but not the texts, so a test calls this before it reads the
  // widgets again. Setting views_current stands for the frame having caught up; a handler that
  // changes something clears it, and that is how tests see that a redraw was asked for.
  void rebuild() {
    ui_bar_rebuild(ui);
    ui.views_current = true;
  }
  // The reading is reset before the new view is shown, so taps taken in one view do not turn up in
  // the other. It ends in a rebuild, so settings changed just before the call show as well.
  void view(int v) {
    app.settings.view = v;
    rg_app_apply_settings(&app);
    rg_app_reset_block(&app);
    ui_bar_show(ui, true);
    rebuild();
  }
  void per_reading(int n) {
    app.settings.taps_per_reading = n;
    rg_app_apply_settings(&app);
    rebuild();
  }

  // A countable tap with no close tone, as the zeroed close_state says. The other values are the
  // ones the detail line prints: decay 812 ms, fit 0.987 and 41.2 dB, shown as 41.
  static rg_analysis tone(double hz) {
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = hz;
    a.coarse_hz = hz;
    a.decay_ms = 812;
    a.snr_db = 41.2f;
    a.snr_known = 1;
    a.fit_quality = 0.987f;
    return a;
  }
  void tap(double hz) { tap(tone(hz)); }
  // A single tap passes one analysis with no list of modes. It rebuilds at once, so checks may
  // follow directly.
  void tap(const rg_analysis& a) {
    rg_app_tap_analysed(&app, &a, nullptr, 0, 0);
    rebuild();
  }
  void multi_tap(std::vector<double> modes) {
    std::vector<rg_analysis> m;
    for (double hz : modes) m.push_back(tone(hz));
    multi_tap_results(m);
  }
  // The first mode doubles as the tap's main analysis, so the list must hold at least one entry.
  void multi_tap_results(const std::vector<rg_analysis>& m) {
    rg_app_tap_analysed(&app, m.data(), m.data(), int(m.size()), 1);
    rebuild();
  }

  // Clicks at a point of a region's content area.
  void click(kit::Obj& region, int x, int y) {
    // Positions count from inside the 1 px border, as the widgets' own places do. With the strip
    // placed at 156, 490, a click at 400, 100 lands on screen pixel 557, 591.
    kit::Area a = region.coords();
    ptr.down(a.x1 + 1 + x, a.y1 + 1 + y);
    disp->read_pointer();
    ptr.up();
    disp->read_pointer();
  }
  // Sends one edge of a click, so that a test can look at the state while the button is still held
  // down.
  void press(kit::Obj& region, int x, int y, bool down) {
    kit::Area a = region.coords();
    if (down)
      ptr.down(a.x1 + 1 + x, a.y1 + 1 + y);
    else
      ptr.up(a.x1 + 1 + x, a.y1 + 1 + y);
    disp->read_pointer();
  }

  // Depth first, a parent before its children and those in index order. The finders below rely on
  // this for which match comes first.
  static void walk(kit::Obj& o, const std::function<void(kit::Obj&)>& f) {
    f(o);
    for (size_t i = 0; i < o.child_count(); ++i) walk(o.child(i), f);
  }
  // The shown label whose top-left is (x, y) of the region's content area.
  kit::Label* label_at(kit::Obj& region, int x, int y) {
    // The position must match to the pixel and the label must be visible, so finding one also
    // proves its place. If several labels share the spot, the first in tree order wins.
    kit::Area r = region.coords();
    kit::Label* found = nullptr;
    walk(region, [&](kit::Obj& o) {
      auto* l = dynamic_cast<kit::Label*>(&o);
      kit::Area a = o.coords();
      if (l && !found && o.visible() && a.x1 == r.x1 + 1 + x && a.y1 == r.y1 + 1 + y) found = l;
    });
    return found;
  }
  std::string text_at(kit::Obj& region, int x, int y) {
    kit::Label* l = label_at(region, x, y);
    return l ? l->text() : "<none>";
  }
  uint32_t colour_at(kit::Obj& region, int x, int y) {
    kit::Label* l = label_at(region, x, y);
    return l ? l->resolved_text() : 0xFFFFFFFF;
  }
  kit::Label* label_with(kit::Obj& region, const char* text) {
    kit::Label* found = nullptr;
    walk(region, [&](kit::Obj& o) {
      auto* l = dynamic_cast<kit::Label*>(&o);
      if (l && !found && o.visible() && std::strcmp(l->text(), text) == 0) found = l;
    });
    return found;
  }
  // Shown plain objects of a size in a region, in the order they were made.
  std::vector<kit::Obj*> boxes(kit::Obj& region, int w, int h, bool shown_only = true) {
    // Finds widgets that have no name or text of their own by their exact size: dots, needles,
    // ticks, rules, even buttons. A change of one pixel in a widget's size empties the result.
    // Pass false for shown_only to count hidden ones too.
    std::vector<kit::Obj*> out;
    walk(region, [&](kit::Obj& o) {
      if (&o != &region && !dynamic_cast<kit::Label*>(&o) && (!shown_only || o.visible()) && o.w() == w && o.h() == h)
        out.push_back(&o);
    });
    return out;
  }
  int x_in(kit::Obj& region, kit::Obj& o) { return o.coords().x1 - region.coords().x1 - 1; }

  kit::Obj& rp() { return *ui.reading_panel; }
  kit::Obj& sp() { return *ui.side_panel; }
  kit::Obj& st() { return *ui.strip; }
  // Single tone places (the side container starts at y 44 of the panel).
  std::string big_cents() { return text_at(rp(), 246, 84); }
  std::string row_note(int i) { return text_at(sp(), 48, 44 + 8 + 28 * i - 2); }
  std::string row_cents(int i) { return text_at(sp(), 110, 44 + 8 + 28 * i - 2); }
  std::string average_caption() { return text_at(sp(), 18, 206); }
  std::string average_value() { return text_at(sp(), 18, 44 + 208); }
  std::string spread() { return text_at(sp(), 18, 44 + 234); }
  kit::Obj* needle() {
    auto n = boxes(rp(), 6, 32);
    return n.empty() ? nullptr : n[0];
  }
  kit::Button* zero_button() {
    kit::Label* l = label_with(sp(), "Make this note 0 cents");
    return l ? static_cast<kit::Button*>(l->parent()) : nullptr;
  }
  std::string detail() { return ui.detail_line->text(); }
};

// --- header row -----------------------------------------------------------------

TEST_F(Bar, HeaderCaptionAndDotsFollowAReading) {
  per_reading(3);
  struct Step {
    int taps;  // taps given before the check
    const char* caption;
    int lit;
    uint32_t lit_colour;
    const char* status;
  };
  // The rows build on each other: every row adds its taps to the state the one before left, so
  // they cannot be reordered. With three taps per reading the fourth tap opens the next reading.
  const Step steps[] = {
      {0, "READY", 0, 0, "Strike a bar"},
      {1, "TAP 1 OF 3", 1, RG_COL_ORANGE, "Tap again  " DOT "  2 more"},
      {1, "TAP 2 OF 3", 2, RG_COL_ORANGE, "Tap again  " DOT "  1 more"},
      {1, "READING  3 OF 3", 3, RG_COL_TEXT, ""},
      {1, "TAP 1 OF 3", 1, RG_COL_ORANGE, "Tap again  " DOT "  2 more"},  // the next tap starts anew
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.taps; ++i) tap(440.0);
    SCOPED_TRACE(s.caption);
    EXPECT_EQ(text_at(rp(), 24, 18), s.caption);
    EXPECT_EQ(text_at(rp(), 28, 128), s.status);
    // Hidden dots are counted too, because five exist whatever the setting and the first three are
    // shown here.
    auto dots = boxes(rp(), 9, 9, false);
    ASSERT_EQ(dots.size(), 5u);
    // The caption starts at 24, so 36 leaves a 12 px gap after it. The dots shift with the
    // caption's width, and each next dot is 15 px further on.
    const int x0 = 36 + kit::text_width(rg_font_label, s.caption, std::strlen(s.caption), 2);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(dots[i]->visible(), i < 3) << i;
      if (i >= 3) continue;
      EXPECT_EQ(x_in(rp(), *dots[i]), x0 + 15 * i) << i;
      EXPECT_EQ(dots[i]->resolved_bg(), i < s.lit ? s.lit_colour : RG_COL_RULE) << i;
    }
  }
}

TEST_F(Bar, OneTapPerReadingIsAWholeReading) {
  // With one tap per reading nothing is left to compare, so the reading is complete at once and
  // the spread line says so in words in place of a figure.
  per_reading(1);
  tap(440.0);
  EXPECT_EQ(text_at(rp(), 24, 18), "READING  1 OF 1");
  auto dots = boxes(rp(), 9, 9);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0]->resolved_bg(), RG_COL_TEXT);
  EXPECT_EQ(average_caption(), "AVERAGE OF 1 TAP");
  EXPECT_EQ(spread(), "single tap");
  EXPECT_EQ(average_value(), "440.00 Hz");
}

TEST_F(Bar, ModeCaptionLongModeAndStretchLabels) {
  app.settings.bar_long_sustain = 1;
  app.settings.stretch_on = 1;
  rebuild();
  kit::Label* mode = label_with(rp(), "AUTO " DOT " RINGING");
  kit::Label* lm = label_with(rp(), "LONG MODE ON");
  kit::Label* sl = label_with(rp(), "STRETCH ON");
  ASSERT_TRUE(mode && lm && sl);
  EXPECT_EQ(lm->resolved_text(), RG_COL_BLUE);
  EXPECT_EQ(sl->resolved_text(), RG_COL_GREEN);
  // Right-aligned 24 px from the panel's right edge; each label 14 px left of the next.
  const kit::Area p = rp().coords(), m = mode->coords(), l = lm->coords(), s = sl->coords();
  EXPECT_EQ(m.x2, p.x2 - 1 - 24);
  EXPECT_EQ(m.y1, p.y1 + 1 + 17);
  EXPECT_EQ(l.x2, m.x1 - 14);
  EXPECT_EQ(s.x2, l.x1 - 14);

  app.settings.bar_long_sustain = 0;
  app.settings.stretch_on = 0;
  // No separate rebuild is needed for the two switches above, since view() ends in one. The same
  // labels are then looked up by their new texts in the other view.
  view(RG_VIEW_MULTI);
  ASSERT_TRUE(label_with(rp(), "MULTI-TONE"));
  ASSERT_TRUE(label_with(rp(), "LONG MODE OFF"));
  ASSERT_TRUE(label_with(rp(), "STRETCH OFF"));
  EXPECT_EQ(label_with(rp(), "STRETCH OFF")->resolved_text(), RG_COL_RED);
  EXPECT_EQ(label_with(rp(), "LONG MODE OFF")->resolved_text(), RG_COL_CAPTION);
}

// --- shared formats and the big readout --------------------------------------------

TEST(BarFormat, CentsTextAndColour) {
  struct Case {
    double c;
    const char* text;
    uint32_t colour;
  };
  // The sign and colour follow the rounded value, not the raw one: -0.04 prints as "0.0" without a
  // minus and stays green, while -0.06 rounds to 0.1 flat and turns orange. Sharp readings stay
  // green however far off, as +70.0 shows.
  const Case cases[] = {
      {0.0, "0.0", RG_COL_GREEN},          {-0.04, "0.0", RG_COL_GREEN},
      {-0.06, MINUS "0.1", RG_COL_ORANGE}, {0.04, "0.0", RG_COL_GREEN},
      {0.3, "+0.3", RG_COL_GREEN},         {-23.44, MINUS "23.4", RG_COL_ORANGE},
      {70.0, "+70.0", RG_COL_GREEN},       {0.049, "0.0", RG_COL_GREEN},
      {-0.05, MINUS "0.1", RG_COL_ORANGE},  // exactly at the line: flat
  };
  for (const Case& c : cases) {
    char out[32];
    ui_cents_text(out, sizeof out, c.c);
    EXPECT_STREQ(out, c.text) << c.c;
    EXPECT_EQ(ui_in_tune_colour(c.c), c.colour) << c.c;
  }
}

TEST_F(Bar, ReadingCentsColourAndCentreMarkOnTheScreen) {
  struct Case {
    double c;
    const char* text;
    uint32_t colour;
    bool centre_lit;
  };
  const Case cases[] = {
      {-0.04, "0.0", RG_COL_GREEN, true},
      {-0.06, MINUS "0.1", RG_COL_ORANGE, true},
      {-1.5, MINUS "1.5", RG_COL_ORANGE, false},
      {12.3, "+12.3", RG_COL_GREEN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tap(at_cents(440.0, c.c));
    EXPECT_EQ(big_cents(), c.text);
    EXPECT_EQ(colour_at(rp(), 246, 84), c.colour);
    EXPECT_EQ(text_at(rp(), 28, 34), "A");
    ASSERT_NE(needle(), nullptr);
    EXPECT_EQ(needle()->resolved_bg(), c.colour);
    auto centre = boxes(rp(), 12, 14);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_EQ(centre[0]->resolved_bg(), c.centre_lit ? RG_COL_GREEN : RG_COL_GREEN_FILL);
    // The side panel's row and average show the same value in the same colour.
    EXPECT_EQ(row_cents(0), c.text);
    EXPECT_EQ(text_at(sp(), 74, 44 + 180), c.text);
    EXPECT_EQ(colour_at(sp(), 74, 44 + 180), c.colour);
  }
}

TEST_F(Bar, NoteLetterAccidentalAndOctavePlaces) {
  tap(at_cents(440.0, 100));  // A♯4
  kit::Label* letter = label_at(rp(), 28, 34);
  ASSERT_NE(letter, nullptr);
  EXPECT_STREQ(letter->text(), "A");
  // The accidental and the octave are placed from the letter's measured width: 28 + w + 2 gives w
  // + 30, and 28 + w + 6 gives w + 34. Fixed places would break as soon as a wider or narrower
  // letter came up.
  const int w = letter->w();
  EXPECT_EQ(text_at(rp(), w + 30, 50), "\xE2\x99\xAF");
  EXPECT_EQ(text_at(rp(), w + 34, 152), "4");
  tap(at_cents(440.0, 300));  // C5: no accidental, the octave sits higher
  EXPECT_EQ(text_at(rp(), 28, 34), "C");
  EXPECT_EQ(text_at(rp(), label_at(rp(), 28, 34)->w() + 34, 130), "5");
  EXPECT_EQ(colour_at(rp(), label_at(rp(), 28, 34)->w() + 34, 130), RG_COL_TEXT2);
}

TEST_F(Bar, NeedleIsClampedToTheScale) {
  // Far stretch targets can leave a reading more than 50 cents off its note.
  app.settings.stretch_on = 1;
  // The table is indexed by MIDI note, and 69 is A4. Its target moves 50 cents down, so a tap 20
  // cents above plain A4 reads 20 + 50 = 70.
  app.stretch[69] = -50;
  rg_app_apply_settings(&app);
  tap(at_cents(440.0, 20));  // 70 c above A4's stretched target
  EXPECT_EQ(big_cents(), "+70.0");
  ASSERT_NE(needle(), nullptr);
  // The well spans 544 px from 36, so 50 cents are 272 px and 0 lies at 308. Held at +50 the
  // needle's centre is at 580, and its left edge is 3 px less, being 6 px wide. The text still
  // shows the true +70.0.
  EXPECT_EQ(x_in(rp(), *needle()), 577);
  // The raw cents and the stretch that was applied.
  kit::Label* line = label_with(rp(), "A4  +20.0 CENTS   " DOT "   STRETCH " MINUS "50 APPLIED");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->coords().x2, rp().coords().x2 - 1 - 24);

  app.settings.stretch_on = 0;
  rg_app_apply_settings(&app);
  tap(440.0);
  EXPECT_EQ(x_in(rp(), *needle()), 305);  // centred on the 0 tick
  EXPECT_EQ(label_with(rp(), "A4  +20.0 CENTS   " DOT "   STRETCH " MINUS "50 APPLIED"), nullptr);
}

TEST_F(Bar, ScaleTicksAndLabels) {
  // Ticks every 5 cents across the 544 px well: 9 px at the ends and 0.
  auto tall = boxes(rp(), 1, 9);
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(x_in(rp(), *tall[0]), 36);
  EXPECT_EQ(x_in(rp(), *tall[1]), 308);
  EXPECT_EQ(x_in(rp(), *tall[2]), 580);
  EXPECT_EQ(boxes(rp(), 1, 5).size(), 8u);
  EXPECT_EQ(boxes(rp(), 1, 3).size(), 10u);
  // Each label's left edge is 18 px before its tick, which centres it there. The last line places
  // +10 by the share of the well: 60 of 100 cents is 326 of 544 px, so the tick is at 362.
  EXPECT_EQ(text_at(rp(), 36 - 18, 272), MINUS "50");
  EXPECT_EQ(text_at(rp(), 308 - 18, 272), "0");
  EXPECT_EQ(text_at(rp(), 36 + 272 * 60 / 50 - 18, 272), "+10");
}

TEST_F(Bar, SecondaryReading) {
  app.settings.a4_secondary_hz = 442.0;
  rg_app_apply_settings(&app);
  EXPECT_EQ(label_at(rp(), 136, 308), nullptr);  // hidden without a reading
  tap(440.0);
  kit::Label* v = label_at(rp(), 136, 308);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->text(), "A4  " MINUS "7.9");  // 440 Hz is 7.85 c flat of 442
  EXPECT_EQ(v->resolved_text(), RG_COL_ORANGE);
  kit::Label* unit = nullptr;
  walk(rp(), [&](kit::Obj& o) {
    auto* l = dynamic_cast<kit::Label*>(&o);
    if (l && o.visible() && std::strcmp(l->text(), "cents") == 0 && o.coords().y1 > v->coords().y1 - 20) unit = l;
  });
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->coords().x1, v->coords().x2 + 8);
  EXPECT_EQ(unit->coords().y2, v->coords().y2 - 4);
  kit::Label* std_label = label_with(rp(), "at A4 442.0 Hz");
  ASSERT_NE(std_label, nullptr);
  EXPECT_EQ(std_label->coords().x1, unit->coords().x2 + 14);
}

// --- the side panel ------------------------------------------------------------------

TEST_F(Bar, ThreeTapsOneLeftOut) {
  // The taps lie at 0, +10 and +80 cents. The first two agree and the third is 70 from its nearest
  // neighbour, so the average is over two: +5 cents, give or take 5. The tap left out keeps its
  // row, named by its own nearest note as A sharp 20 flat, but in grey.
  per_reading(3);
  tap(440.0);
  tap(at_cents(440.0, 10));
  tap(at_cents(440.0, 80));  // A♯4 −20: too far from the others
  EXPECT_EQ(average_caption(), "AVERAGE OF 2 OF 3 TAPS");
  EXPECT_EQ(row_note(0), "A4");
  EXPECT_EQ(colour_at(sp(), 48, 44 + 6), RG_COL_TEXT);
  EXPECT_EQ(colour_at(sp(), 110, 44 + 6), RG_COL_GREEN);
  EXPECT_EQ(row_note(2),
            "A\xE2\x99\xAF"
            "4");
  EXPECT_EQ(row_cents(2), MINUS "20.0");
  EXPECT_EQ(colour_at(sp(), 48, 44 + 8 + 56 - 2), RG_COL_CAPTION);
  EXPECT_EQ(colour_at(sp(), 110, 44 + 8 + 56 - 2), RG_COL_CAPTION);
  char want[32];
  std::snprintf(want, sizeof want, "%.2f Hz", at_cents(440.0, 5));  // geometric mean of the two kept
  EXPECT_EQ(average_value(), want);
  EXPECT_EQ(spread(),
            "spread \xC2\xB1"
            "5.00 cents");
  EXPECT_EQ(big_cents(), "+5.0");
  ASSERT_NE(zero_button(), nullptr);
  EXPECT_FALSE(zero_button()->has_state(kit::ST_DISABLED));
  // Rows past the taps per reading stay empty.
  EXPECT_EQ(text_at(sp(), 18, 44 + 8 + 28 * 3), "");
}

TEST_F(Bar, RowsWaitingForTapsAndDisagreement) {
  per_reading(2);
  tap(440.0);
  // The row is numbered before its tap arrives and holds a dot in place of the note. The average
  // shows a dash, not the mean so far, until the reading is complete.
  EXPECT_EQ(text_at(sp(), 18, 44 + 36), "2");
  EXPECT_EQ(row_note(1), DOT);
  EXPECT_EQ(row_cents(1), "");
  EXPECT_EQ(average_caption(), "AVERAGE");
  EXPECT_EQ(average_value(), DASH);
  // Two taps 60 cents apart do not agree, so the reading is complete but has no value. Note,
  // cents, needle, secondary value and average must be blank, where a mean of 30 cents would look
  // like a real result.
  tap(at_cents(440.0, 60));
  EXPECT_EQ(text_at(rp(), 28, 128), "Taps disagree " DOT " no reading");
  EXPECT_EQ(average_caption(), "NO AGREEMENT");
  EXPECT_EQ(average_value(), DASH);
  EXPECT_EQ(spread(), "");
  EXPECT_EQ(big_cents(), "");
  EXPECT_EQ(text_at(rp(), 28, 34), "");
  EXPECT_EQ(needle(), nullptr);
  EXPECT_EQ(label_at(rp(), 136, 308), nullptr);
  ASSERT_NE(zero_button(), nullptr);
  EXPECT_TRUE(zero_button()->has_state(kit::ST_DISABLED));
  EXPECT_EQ(text_at(sp(), 74, 44 + 180), "");
}

TEST_F(Bar, ClearStartsANewReading) {
  per_reading(2);
  tap(440.0);
  // This lands on the "Clear" button, 62 by 28 px at 146, 11. The handler empties the reading and
  // marks the views stale; the texts follow at the next rebuild.
  click(sp(), 170, 25);
  EXPECT_EQ(app.reading.taps_collected, 0);
  EXPECT_FALSE(ui.views_current);
  rebuild();
  EXPECT_EQ(text_at(rp(), 24, 18), "READY");
  EXPECT_EQ(ui.side_caption->text(), std::string("THIS READING"));
}

// --- detail line ----------------------------------------------------------------------

TEST_F(Bar, DetailLineOfTheLastTap) {
  EXPECT_EQ(detail(), "no reading");
  struct Case {
    int valid, close_state;
    double close_cents;
    float close_db, fit;
    const char* text;
  };
  // With close_state 0 the line ends in decay and SNR. State 1 puts the close tone's distance and
  // level there in their place, in whole units: -6.2 cents and -12.4 dB print as 6 and 12 with a
  // minus. State 2 shows a question, with no figures.
  const Case cases[] = {
      {1, 0, 0, 0, 0.987f, "440.00 Hz   decay 812 ms   fit 0.987   SNR 41 dB"},
      {1, 1, -6.2, -12.4f, 0.987f, "440.00 Hz   fit 0.987   close tone " MINUS "6 c, " MINUS "12 dB"},
      {1, 1, 21.0, 3.0f, 0.987f, "440.00 Hz   fit 0.987   close tone +21 c, +3 dB"},
      {1, 2, 0, 0, 0.870f, "440.00 Hz   fit 0.870   close tones?"},
      // Not counted, but still measured: the line shows what was heard.
      {1, 0, 0, 0, 0.3f, "440.00 Hz   decay 812 ms   fit 0.300   SNR 41 dB"},
      {0, 0, 0, 0, 0, "no reading"},
  };
  for (const Case& c : cases) {
    rg_analysis a = tone(440.0);
    a.valid = c.valid;
    a.error = c.valid ? 0 : 4;
    a.fit_quality = c.fit;
    a.close_state = c.close_state;
    // The close tone is set as a frequency, so the printed cents prove the conversion back from
    // Hz, not a value passed straight through.
    a.close_hz = at_cents(440.0, c.close_cents);
    a.close_db = c.close_db;
    tap(a);
    EXPECT_EQ(detail(), c.text);
  }
  // No noise sample before the onset: the ratio is not known, not 0 dB.
  rg_analysis a = tone(440.0);
  a.snr_db = 0.0f;
  a.snr_known = 0;
  tap(a);
  EXPECT_EQ(detail(), "440.00 Hz   decay 812 ms   fit 0.987   SNR " RG_EN_DASH);
}

TEST_F(Bar, DetailLineMakesRoomForTheIgnoreContactGroup) {
  kit::Label* cap = label_with(st(), "IGNORE CONTACT SOUND");
  ASSERT_NE(cap, nullptr);
  // The caption ends at 748 and the detail line begins at 112. Its width of 620 less the caption's
  // own leaves about 16 px between the two, so a longer caption shortens the line and does not run
  // into it.
  EXPECT_EQ(cap->coords().x2, st().coords().x1 + 1 + 748);
  EXPECT_EQ(ui.detail_line->coords().x1, st().coords().x1 + 1 + 112);
  EXPECT_LT(ui.detail_line->coords().x2, cap->coords().x1);
  EXPECT_EQ(ui.detail_line->w(), 620 - cap->w());
}

// --- bottom-strip controls -------------------------------------------------------------

TEST_F(Bar, LockBeforeAnyTapKeepsTheLockedNote) {
  ASSERT_EQ(app.settings.lock_midi, 84);
  EXPECT_EQ(text_at(st(), 512, 95), DASH);
  click(st(), 400, 100);  // "Lock"
  EXPECT_EQ(app.settings.lock, 1);
  EXPECT_EQ(app.settings.lock_midi, 84);
  EXPECT_EQ(settings_saves, 1);
  rebuild();
  EXPECT_EQ(text_at(st(), 512, 95), "C6");
  EXPECT_EQ(colour_at(st(), 512, 95), RG_COL_TEXT);
  kit::Label* mode = label_with(rp(), "LOCKED " DOT " C6");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->resolved_text(), RG_COL_ORANGE);
}

TEST_F(Bar, LockTakesTheReadingOrElseTheNewestTap) {
  const double c5 = at_cents(440.0, 300), d5 = at_cents(440.0, 500);
  struct Case {
    int per;
    std::vector<double> taps;
    int midi;
  };
  // C5 is MIDI 72 and D5 is 74. In the second case the two taps near C5 agree and average 5 cents
  // above it, so C5 is locked although D5 came last. In the third the taps are 200 cents apart,
  // leaving no reading to prefer.
  const Case cases[] = {
      {2, {c5}, 72},                        // no reading yet: its only tap
      {3, {c5, at_cents(c5, 10), d5}, 72},  // the reading, not the left-out newest tap
      {2, {c5, d5}, 74},                    // the taps disagreed: the newest tap
  };
  for (const Case& c : cases) {
    // Unlocking first makes each case depend on its own click. The held note goes back to 84,
    // which none of the cases expects, so a click that failed to take a note would show.
    app.settings.lock = 0;
    app.settings.lock_midi = 84;
    per_reading(c.per);
    rg_app_reset_block(&app);
    for (double hz : c.taps) tap(hz);
    click(st(), 400, 100);
    EXPECT_EQ(app.settings.lock, 1);
    EXPECT_EQ(app.settings.lock_midi, c.midi) << c.taps.size();
  }
}

TEST_F(Bar, NoteDetectionButtonsAndCaption) {
  struct Case {
    int click_x;  // "Ringing", "Strongest", "Lock"
    int lock, auto_pick;
    const char* caption;
    uint32_t colour;
    bool ringing, strongest, locked;
  };
  const Case cases[] = {
      {320, 0, 1, "AUTO " DOT " STRONGEST", RG_COL_CAPTION, false, true, false},
      {400, 1, 1, "LOCKED " DOT " C6", RG_COL_ORANGE, false, false, true},
      {230, 0, 0, "AUTO " DOT " RINGING", RG_COL_CAPTION, true, false, false},
  };
  int saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    click(st(), c.click_x, 100);
    EXPECT_EQ(settings_saves, ++saves);
    EXPECT_EQ(app.settings.lock, c.lock);
    EXPECT_EQ(app.settings.auto_pick, c.auto_pick);
    rebuild();
    kit::Label* cap = label_with(rp(), c.caption);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->resolved_text(), c.colour);
    EXPECT_EQ(label_with(st(), "Ringing")->parent()->has_state(kit::ST_CHECKED), c.ringing);
    EXPECT_EQ(label_with(st(), "Strongest")->parent()->has_state(kit::ST_CHECKED), c.strongest);
    EXPECT_EQ(label_with(st(), "Lock")->parent()->has_state(kit::ST_CHECKED), c.locked);
    // The locked note's steppers work only while locked.
    auto steppers = boxes(st(), 36, 32);
    ASSERT_EQ(steppers.size(), 4u);  // taps per reading − +, locked note − +
    EXPECT_EQ(steppers[2]->has_state(kit::ST_DISABLED), !c.locked);
    EXPECT_EQ(steppers[3]->has_state(kit::ST_DISABLED), !c.locked);
  }
}

TEST_F(Bar, LockedNoteStepsWhileHeldAndSavesOnRelease) {
  click(st(), 400, 100);  // Lock at C6
  rebuild();
  const int saves = settings_saves;
  press(st(), 600, 100, true);  // "+"
  EXPECT_EQ(app.settings.lock_midi, 85);
  EXPECT_EQ(settings_saves, saves);
  press(st(), 600, 100, false);
  EXPECT_EQ(settings_saves, saves + 1);
  rebuild();
  EXPECT_EQ(text_at(st(), 512, 95),
            "C\xE2\x99\xAF"
            "6");
  app.settings.lock_midi = 132;
  rebuild();
  click(st(), 600, 100);
  EXPECT_EQ(app.settings.lock_midi, 132);  // the settings hold it at C10
}

TEST_F(Bar, TapsPerReadingSteps) {
  per_reading(2);
  tap(440.0);
  click(st(), 120, 100);  // "+"
  EXPECT_EQ(app.settings.taps_per_reading, 3);
  EXPECT_EQ(app.reading.taps_collected, 0);  // a new reading starts
  EXPECT_EQ(settings_saves, 1);
  rebuild();
  EXPECT_EQ(text_at(st(), 62, 95), "3");
  EXPECT_EQ(text_at(rp(), 24, 18), "READY");
  for (int i = 0; i < 4; ++i) click(st(), 120, 100);
  EXPECT_EQ(app.settings.taps_per_reading, 5);
  // At the end nothing changes, and the reading in hand is kept.
  tap(440.0);
  const int saves = settings_saves;
  click(st(), 120, 100);
  EXPECT_EQ(app.reading.taps_collected, 1);
  EXPECT_EQ(settings_saves, saves);
  for (int i = 0; i < 6; ++i) click(st(), 40, 100);  // "−"
  EXPECT_EQ(app.settings.taps_per_reading, 1);
}

TEST_F(Bar, IgnoreContactToggle) {
  per_reading(3);
  kit::Label* b = label_with(st(), "Auto");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->parent()->has_state(kit::ST_CHECKED));
  tap(440.0);
  click(st(), 790, 20);
  EXPECT_EQ(app.settings.ignore_contact, 0);
  EXPECT_EQ(app.reading.taps_collected, 0);  // taps of the two kinds are not mixed
  EXPECT_EQ(settings_saves, 1);
  rebuild();
  ASSERT_NE(label_with(st(), "OFF"), nullptr);
  EXPECT_FALSE(label_with(st(), "OFF")->parent()->has_state(kit::ST_CHECKED));
  // A complete reading stays when the switch changes.
  per_reading(1);
  tap(440.0);
  click(st(), 790, 20);
  EXPECT_EQ(app.settings.ignore_contact, 1);
  EXPECT_EQ(app.reading.complete, 1);
}

// --- stretch -----------------------------------------------------------------------------

TEST_F(Bar, StretchSwitchPostsOnlyChanges) {
  struct Step {
    int x;  // "Off" at 646, "On" at 700 of the strip
    int on;
    const char* message;
    int saves;
  };
  const Step steps[] = {
      {720, 1, "Stretch table on", 1},
      {720, 1, "Stretch table on", 1},  // already on: nothing posted, nothing saved
      {660, 0, "Stretch table off", 2},
  };
  for (const Step& s : steps) {
    const int serial = app.message_serial;
    ui.views_current = true;
    click(st(), s.x, 100);
    EXPECT_EQ(app.settings.stretch_on, s.on);
    EXPECT_STREQ(app.message, s.message);
    EXPECT_EQ(settings_saves, s.saves);
    const bool changed = app.message_serial != serial;
    EXPECT_EQ(ui.views_current, !changed);
    rebuild();
    EXPECT_EQ(label_with(st(), "On")->parent()->has_state(kit::ST_CHECKED), s.on == 1);
    EXPECT_EQ(label_with(st(), "Off")->parent()->has_state(kit::ST_CHECKED), s.on == 0);
  }
}

TEST(BarFormat, StretchFileNames) {
  struct Case {
    const char* path;
    int limit;
    const char* shown;
  };
  // The folder goes, with either kind of slash, and so does a .csv ending in any case, unless
  // nothing would be left. A longer name keeps at most limit - 1 bytes before the ellipsis: 13 of
  // them at limit 14. In the Glockenspiel case byte 13 is the first half of a two-byte letter, so
  // the cut moves back to 12.
  const Case cases[] = {
      {"/home/m/Ringora/Stretch tables/Xylo.csv", 14, "Xylo"},
      {"C:\\tables\\Xylo.CSV", 18, "Xylo"},
      {"Marimba five octave.csv", 14, "Marimba five \xE2\x80\xA6"},
      {"Marimba five octave.csv", 18, "Marimba five octa\xE2\x80\xA6"},
      {"Fourteen bytes.csv", 14, "Fourteen bytes"},
      {".csv", 14, ".csv"},
      {"table.txt", 14, "table.txt"},
      {"Glockenspiel\xC3\xA4xyz.csv", 14, "Glockenspiel\xE2\x80\xA6"},  // never half a character
      {"", 14, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    ui_short_file_name(out, sizeof out, c.path, c.limit);
    EXPECT_STREQ(out, c.shown) << c.path;
  }
}

TEST_F(Bar, StretchFileLabel) {
  // The label is looked up once and its pointer used after later rebuilds, so this test needs a
  // rebuild to update widgets in place. Creating them anew would leave the pointer dangling.
  std::snprintf(app.settings.stretch_file, sizeof app.settings.stretch_file, "/t/Marimba five octave.csv");
  rebuild();
  kit::Label* l = label_at(st(), 728, 72);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->text(), "Marimba five \xE2\x80\xA6");
  EXPECT_EQ(l->resolved_text(), RG_COL_TEXT2);
  app.settings.stretch_edited = 1;
  rebuild();
  EXPECT_EQ(l->resolved_text(), RG_COL_ORANGE);
  app.settings.stretch_file[0] = 0;
  rebuild();
  EXPECT_STREQ(l->text(), "");
}

// --- "Make this note 0 cents" -------------------------------------------------------------

TEST_F(Bar, MakeThisNoteZeroCents) {
  tap(at_cents(440.0, 30));
  ui.views_current = true;
  click(sp(), 100, 44 + 280);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 447.7);
  EXPECT_STREQ(app.message, "Main tuning standard now A4 = 447.7 Hz (was 440.0), so that A4 reads 0 cents");
  EXPECT_EQ(settings_saves, 1);
  EXPECT_FALSE(ui.views_current);
  rebuild();
  EXPECT_EQ(big_cents(), "0.0");  // the same reading against the new standard
}

TEST_F(Bar, MakeThisNoteZeroCentsRefusedOrUnavailable) {
  app.settings.a4_hz = 400.0;
  rg_app_apply_settings(&app);
  tap(at_cents(400.0, -40));
  click(sp(), 100, 44 + 280);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 400.0);
  EXPECT_STREQ(app.message, "A4 " MINUS
                            "40.0 cents would need A4 = 390.9 Hz \xE2\x80\x94 outside 400\xE2\x80\x93"
                            "480 Hz, not changed");
  EXPECT_EQ(settings_saves, 0);
  // Without an agreed reading the button does nothing.
  per_reading(2);
  tap(440.0);
  const int serial = app.message_serial;
  click(sp(), 100, 44 + 280);
  EXPECT_EQ(app.message_serial, serial);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 400.0);
}

// --- Multi-tone ------------------------------------------------------------------------------

class BarMulti : public Bar {
 protected:
  // Runs after Bar's constructor has built the widgets, so this switches a finished screen to the
  // other view, as a user would.
  BarMulti() { view(RG_VIEW_MULTI); }
  std::string col_status(int k) { return text_at(rp(), 24 + 189 * k, 110); }
  std::string col_cents(int k) { return text_at(rp(), 24 + 189 * k, 150); }
  // The table's columns are 65 px apart and its rows 28. A cell holds two labels, the cents 13 px
  // below the note with the same left edge.
  std::string cell_note(int i, int j) { return text_at(sp(), 27 + 65 * j, 44 + 7 + 28 * i); }
  // Under the note, from the column's left edge.
  std::string cell_cents(int i, int j) { return text_at(sp(), 27 + 65 * j, 44 + 7 + 13 + 28 * i); }
  std::string avg(int j) { return text_at(sp(), 24 + 65 * j, 44 + 182); }
  std::string avg_spread(int j) { return text_at(sp(), 24 + 65 * j, 44 + 204); }
};

TEST_F(BarMulti, TwoModesLeaveNoFurtherMode) {
  per_reading(2);
  multi_tap({220.0, 880.0});
  EXPECT_EQ(text_at(rp(), 24, 18), "TAP 1 OF 2");
  EXPECT_EQ(label_with(sp(), "AVERAGE  (Hz)") != nullptr, true);
  EXPECT_EQ(avg(0), DASH);
  EXPECT_EQ(boxes(rp(), 1, 236).size(), 0u);
  multi_tap({at_cents(220.0, 2), at_cents(880.0, 4)});
  EXPECT_EQ(col_status(0), "");
  EXPECT_EQ(col_cents(0), "+1.0");
  // The second mode from its target, four times the fundamental: 880 Hz
  // +2.0 over 220 Hz +1.0.
  EXPECT_EQ(col_cents(1), "+1.0");
  EXPECT_EQ(text_at(rp(), 24 + 189, 190),
            "\xC3\x97"
            "4.00  TARGET \xC3\x97"
            "4");
  EXPECT_EQ(col_status(2), "no further mode");
  EXPECT_EQ(col_cents(2), "");
  EXPECT_EQ(boxes(rp(), 1, 236).size(), 2u);
  EXPECT_EQ(label_with(sp(), "AVERAGE OF 2 TAPS (Hz)") != nullptr, true);
  char want[16];
  std::snprintf(want, sizeof want, "%.2f", at_cents(220.0, 1));
  EXPECT_EQ(avg(0), want);
  EXPECT_EQ(avg_spread(0),
            "\xC2\xB1"
            "1.00 c");
  EXPECT_EQ(avg(2), "");
  EXPECT_EQ(cell_note(1, 1), "A5");
  EXPECT_EQ(cell_cents(1, 1), "+2.0");  // the second tap's: 880 Hz +4.0 over 220 Hz +2.0
  EXPECT_EQ(cell_note(0, 2), "");
  // Needles on their columns, centred mark dark away from 0.
  auto needles = boxes(rp(), 4, 22);
  ASSERT_EQ(needles.size(), 2u);
  EXPECT_EQ(x_in(rp(), *needles[0]), ui_needle_x_column(0, 1.0));
  EXPECT_EQ(x_in(rp(), *needles[1]), ui_needle_x_column(1, 1.0));
}

// A bar tuned exactly 1 : 4 : 10 is in tune in every column, though its
// third mode lies 13.7 c below the nearest tempered note; a mode off its
// ratio reads by how far, with its note kept beside it.
TEST_F(BarMulti, OvertonesAreJudgedByTheirRatioToTheFundamental) {
  per_reading(1);
  struct {
    double m2, m3;
    const char *c1, *c2, *r2;
    uint32_t col2;
  } cases[] = {
      {880.0, 2200.0, "0.0", "0.0",
       "\xC3\x97"
       "10.00  TARGET \xC3\x97"
       "10",
       RG_COL_GREEN},
      {at_cents(880.0, 3), at_cents(2200.0, -10), "+3.0", MINUS "10.0",
       "\xC3\x97"
       "9.94  TARGET \xC3\x97"
       "10",
       RG_COL_ORANGE},
  };
  for (const auto& k : cases) {
    multi_tap({220.0, k.m2, k.m3});
    EXPECT_EQ(col_cents(1), k.c1);
    EXPECT_EQ(col_cents(2), k.c2);
    EXPECT_EQ(colour_at(rp(), 24 + 378, 150), k.col2);
    EXPECT_EQ(text_at(rp(), 24 + 378, 190), k.r2);
    EXPECT_EQ(text_at(rp(), 24, 190),
              "\xC3\x97"
              "1.00  FUNDAMENTAL");
    EXPECT_EQ(cell_cents(0, 2), k.c2);
    EXPECT_EQ(cell_note(0, 2),
              "C\xE2\x99\xAF"
              "7");
  }
  // The note name stays: the third column's letter.
  EXPECT_EQ(text_at(rp(), 24 + 378 + 0, 62).empty(), false);
}

// The whole ratio a maker tunes to where one lies near the expected place,
// else the tempered interval itself.
TEST_F(BarMulti, TargetRatioOfTheExpectedPlaces) {
  struct {
    int semis;
    double ratio;
  } cases[] = {
      {24, 4.0}, {40, 10.0}, {19, 3.0}, {31, 6.0}, {36, 8.0}, {30, std::exp2(30 / 12.0)}, {1, std::exp2(1 / 12.0)}};
  EXPECT_EQ(ui_multi_target_ratio(app, 0), 1.0);
  for (const auto& k : cases) {
    app.expect_mode2_semis = k.semis;
    app.expect_mode3_semis = k.semis;
    EXPECT_DOUBLE_EQ(ui_multi_target_ratio(app, 1), k.ratio) << k.semis;
    EXPECT_DOUBLE_EQ(ui_multi_target_ratio(app, 2), k.ratio) << k.semis;
  }
}

TEST_F(BarMulti, ModeNotHeardInItsExpectedColumn) {
  app.settings.multi_select = 2;  // prefer the expected outcome: 24 and 40 semitones up
  rg_app_apply_settings(&app);
  rg_app_refresh_limits(&app);
  // The second tone is 40 semitones up, where the third mode is expected. It must land in column 2
  // and leave column 1 marked as not heard, so two tones give three modes. Filling the columns
  // from the left would name it wrongly.
  multi_tap({220.0, 220.0 * std::exp2(40 / 12.0)});
  ASSERT_EQ(app.reading.mode_count, 3);
  EXPECT_EQ(col_status(1), "not heard");
  EXPECT_EQ(col_cents(1), "");
  EXPECT_EQ(col_status(2), "");
  EXPECT_EQ(cell_note(0, 1), DASH);
  EXPECT_EQ(cell_note(0, 2),
            "C\xE2\x99\xAF"
            "7");
  EXPECT_EQ(avg(1), "");
}

TEST_F(BarMulti, TapTableWhileCollectingAndOnDisagreement) {
  per_reading(3);
  multi_tap({220.0, 660.0});
  // Each tap's modes appear under the reading's modes as they come.
  EXPECT_EQ(cell_note(0, 0), "A3");
  EXPECT_EQ(cell_note(0, 1), "E5");
  // A row still waiting shows its dot in the first column alone, and rows past the taps per
  // reading have neither dot nor number.
  EXPECT_EQ(cell_note(1, 0), DOT);
  EXPECT_EQ(cell_note(1, 1), "");
  EXPECT_EQ(cell_note(3, 0), "");
  EXPECT_EQ(text_at(sp(), 12, 44 + 7 + 28 * 2), "3");
  EXPECT_EQ(text_at(sp(), 12, 44 + 7 + 28 * 3), "");
  EXPECT_EQ(text_at(rp(), 28, 128), "Tap again  " DOT "  2 more");
  // The first modes now lie at 0, 300 and 600 cents, so no two taps agree. Without a reading there
  // are no common modes to sort the others under, and the table falls back to one note per tap.
  multi_tap({at_cents(220.0, 300), 900.0});
  multi_tap({at_cents(220.0, 600), 1000.0});
  EXPECT_EQ(text_at(rp(), 28, 128), "Taps disagree " DOT " no reading");
  EXPECT_EQ(label_with(sp(), "NO AGREEMENT") != nullptr, true);
  EXPECT_EQ(cell_note(1, 0), "C4");  // only each tap's first mode
  EXPECT_EQ(cell_note(1, 1), "");
  EXPECT_EQ(col_status(0), "");
  EXPECT_EQ(boxes(rp(), 1, 236).size(), 0u);
}

TEST_F(BarMulti, LeftOutTapIsGrey) {
  per_reading(3);
  multi_tap({220.0});
  multi_tap({at_cents(220.0, 30)});
  multi_tap({at_cents(220.0, 60)});  // left out, yet within 50 c of the mode's mean
  EXPECT_EQ(label_with(sp(), "AVERAGE OF 2 OF 3 (Hz)") != nullptr, true);
  EXPECT_EQ(cell_note(2, 0),
            "A\xE2\x99\xAF"
            "3");
  EXPECT_EQ(cell_cents(2, 0), MINUS "40.0");
  EXPECT_EQ(colour_at(sp(), 27, 44 + 7 + 56), RG_COL_CAPTION);
  EXPECT_EQ(colour_at(sp(), 27, 44 + 20 + 56), RG_COL_CAPTION);
  EXPECT_EQ(colour_at(sp(), 27, 44 + 7), RG_COL_TEXT);
  EXPECT_EQ(colour_at(sp(), 27, 44 + 20), RG_COL_GREEN);
  EXPECT_EQ(avg_spread(0),
            "\xC2\xB1"
            "15.00 c");
}

// Every cell reads as its note with its cents under it: the cents start
// where the note starts, below its line and above the next row's note, and
// end clear of the rule before the next column.
TEST_F(BarMulti, TapTableCentsSitUnderTheirOwnNotes) {
  per_reading(5);
  for (int i = 0; i < 5; ++i)
    multi_tap({at_cents(220.0, -2 - i), at_cents(880.0, 6 + i), at_cents(2217.46, -18.7 + i)});
  ASSERT_TRUE(app.reading.complete);
  EXPECT_EQ(cell_note(0, 2),
            "C\xE2\x99\xAF"
            "7");
  EXPECT_EQ(cell_cents(0, 2), MINUS "3.0");  // 2217.46 Hz −18.7 from ten times 220 Hz −2.0
  const int rule_right[3] = {88, 153, 222};  // the next rule, or the container's end
  const kit::Area side = ui.multi.side->coords();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      const kit::Area note = ui.multi.cells[i][j].note->coords();
      kit::Label& cents = *ui.multi.cells[i][j].cents;
      const kit::Area c = cents.coords();
      ASSERT_STRNE(cents.text(), "");
      EXPECT_EQ(c.x1, note.x1);
      EXPECT_GE(c.y1, note.y1 + rg_font_label.base_line);  // under the note's letters
      if (i < 4) {
        EXPECT_LE(c.y1 + rg_font_tiny.line_height, ui.multi.cells[i + 1][j].note->coords().y1 + 2);
      }
      EXPECT_LT(c.x1 + kit::text_width(rg_font_tiny, cents.text()), side.x1 + rule_right[j] - 2);
    }
}

// The table's small ♯ is drawn with stems as firm as its letters' strokes:
// both of its stems are at least two thirds of the way from the panel to
// the text colour over most of their height (a hairline stem that falls
// between pixels stays far fainter).
TEST_F(BarMulti, TapTableSharpHasFirmStems) {
  per_reading(1);
  multi_tap({at_cents(2217.46, -18.7)});
  kit::Label& note = *ui.multi.cells[0][0].note;
  ASSERT_STREQ(note.text(),
               "C\xE2\x99\xAF"
               "7");
  // The framebuffer holds what was last drawn, so the layout has to be settled and the display
  // rendered before pixels are read. The other checks in these tests read the widget tree and can
  // do without.
  disp->update_layout();
  render();
  const kit::Glyph* c = rg_font_label.find('C');
  const kit::Glyph* sharp = rg_font_label.find(0x266F);
  ASSERT_TRUE(c && sharp);
  // Coverage read back from the green channel, panel 0 … text 1.
  auto coverage = [&](int x, int y) {
    const double bg = (RG_COL_PANEL >> 8) & 0xff, fg = (RG_COL_TEXT >> 8) & 0xff;
    return (((px(x, y) >> 8) & 0xff) - bg) / (fg - bg);
  };
  // The glyph's box on screen: the label's left edge, past the advance of the C, then the sharp's
  // own offsets. Reading outside it would count strokes of the letter or the digit.
  const int x0 = note.coords().x1 + c->adv + sharp->ox, y0 = note.coords().y1 + sharp->oy;
  int firm_columns = 0;
  for (int x = x0; x < x0 + sharp->w; ++x) {
    int firm = 0;
    for (int y = y0; y < y0 + sharp->h; ++y) firm += coverage(x, y) >= 2.0 / 3.0;
    // A column counts as a stem when at least six of its pixels are firm. The crossbars darken too
    // few rows to pass, so the two stems should give exactly two columns; a stem spread over two
    // pixel columns would be too faint in both.
    firm_columns += firm >= 6;
  }
  EXPECT_EQ(firm_columns, 2);
}

TEST_F(BarMulti, OneTapModeInAReadingOfMore) {
  per_reading(2);
  multi_tap({220.0, 660.0});
  // The second mode was heard in just one of the two taps, so it has no spread and the cell says
  // how many taps it rests on. With one tap per reading that would be true of each mode, and the
  // cell stays empty.
  multi_tap({at_cents(220.0, 2)});
  EXPECT_EQ(avg_spread(1), "1 tap");
  per_reading(1);
  multi_tap({220.0, 660.0});
  EXPECT_EQ(avg_spread(0), "");
  EXPECT_EQ(avg_spread(1), "");
}

TEST_F(BarMulti, DetailLineAndCloseToneLines) {
  EXPECT_EQ(detail(), "no reading");
  per_reading(1);
  std::vector<rg_analysis> m = {tone(220.0), tone(660.0), tone(880.0)};
  m[0].close_state = 1;
  m[0].close_hz = at_cents(220.0, 20);
  m[0].close_db = -12.f;
  m[1].close_state = 2;
  multi_tap_results(m);
  EXPECT_EQ(detail(), "A3 0.0 c | 1 Oct + 5th +2.0 c | 2 Oct +0.0 c");
  kit::Label* c0 = label_at(rp(), 24, 229);
  kit::Label* c1 = label_at(rp(), 24 + 189, 229);
  kit::Label* c2 = label_at(rp(), 24 + 378, 229);
  ASSERT_TRUE(c0 && c1 && c2);
  EXPECT_STREQ(c0->text(), "CLOSE TONE +20 c  " DOT "  " MINUS "12 dB");
  EXPECT_EQ(c0->resolved_text(), RG_COL_BLUE);
  // The pair the fit could not separate: the column's value is no confident one.
  EXPECT_STREQ(c1->text(), "CLOSE TONES?");
  EXPECT_EQ(c1->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(label_at(rp(), 24 + 189, 150)->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(label_at(rp(), 24, 150)->resolved_text(), RG_COL_GREEN);
  EXPECT_STREQ(c2->text(), "");
  // The stretch line of each column.
  app.settings.stretch_on = 1;
  app.stretch[57] = 3;
  rg_app_apply_settings(&app);
  rebuild();
  EXPECT_EQ(col_cents(0), MINUS "3.0");  // 3 c below A3's stretched target
  EXPECT_EQ(text_at(rp(), 24, 214), "0.0 RAW  " DOT "  STRETCH +3");
  // An overtone is judged by its ratio, which no stretch touches.
  EXPECT_EQ(text_at(rp(), 24 + 189, 214), "");
}

TEST_F(BarMulti, ColumnScaleTicksLineUpWithTheNeedle) {
  per_reading(1);
  multi_tap({220.0});
  auto needles = boxes(rp(), 4, 22);
  ASSERT_EQ(needles.size(), 1u);
  // Places are left edges, so half the needle's 4 px is added to reach its middle, and the same 2
  // px are added to ui_needle_x_column's results. The nine 6 px ticks are three per column, at
  // -50, 0 and +50.
  const int centre = x_in(rp(), *needles[0]) + 2;  // 4 px wide
  auto major = boxes(rp(), 1, 6);
  ASSERT_EQ(major.size(), 9u);
  EXPECT_EQ(x_in(rp(), *major[1]), centre);  // the 0 tick of column 0
  EXPECT_EQ(x_in(rp(), *major[0]), ui_needle_x_column(0, -50) + 2);
  EXPECT_EQ(x_in(rp(), *major[2]), ui_needle_x_column(0, 50) + 2);
  kit::Label* zero = label_with(rp(), "0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ((zero->coords().x1 + zero->coords().x2) / 2 - rp().coords().x1 - 1, centre);
}

}  // namespace
