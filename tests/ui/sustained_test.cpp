// Sustained tune, read from the widget tree of the whole screen in the view,
// fed a held note through the engine as the main loop feeds it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "kit/text.h"
#include "tests/support/signals.h"
#include "ui/makers.h"
#include "ui/palette.h"
#include "ui/sustained.h"
#include "ui/trace_graph.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

// Kept as macros so that the symbols join neighbouring string literals at compile time, as in
// "SUSTAINED " DOT " AUTO". The bytes are UTF-8.
#define DOT "\xC2\xB7"
#define DASH "\xE2\x80\x93"

constexpr double kA4 = 440.0;
// An octave is 1200 cents, so a shift multiplies the frequency by 2^(cents / 1200): 440 Hz raised
// by 3 cents is 440.763 Hz.
double raised(double f, double cents) { return f * std::exp2(cents / 1200.0); }

class Sustained : public Screen {
 protected:
  // The order matters: the base sets up the engine record, build() makes the screen over it, and
  // only then is there a view to switch. The closing pass brings the widgets up to date before a
  // test reads them.
  void SetUp() override {
    Screen::SetUp();
    build();
    ui_switch_view(ui(), RG_VIEW_SUSTAINED);
    pass();
  }
  ui_sustained& v() { return ui().sustained; }
  ui_readout& rd() { return ui().readout; }

  // Feeds the samples as the main loop does, a block and a pass at a time.
  void feed(const std::vector<float>& x) {
    // A block is 10 ms of sound at 48 kHz, while a pass moves the display clock by 4 ms, so one
    // second of sound is only 400 ms for timers and repeats. Samples left over after the last
    // whole block are not fed.
    for (size_t at = 0; at + 480 <= x.size(); at += 480) {
      rg_app_audio(app.get(), x.data() + at, 480);
      pass();
    }
  }
  void hold(double seconds, double hz, double amp = 0.1) {
    feed(rg_test::held_tone(
        48000, seconds, [hz](double) { return hz; }, [amp](double) { return amp; }));
  }
  // Exact zeros, not a low noise floor: 0.3 s makes 14400 samples, or 30 blocks.
  void quiet(double seconds) { feed(std::vector<float>(size_t(seconds * 48000), 0.0f)); }
  // A4 driven far past full scale: every cycle clips.
  void clipped(double seconds) {
    // Twice full scale, so the clamp below flattens the top and bottom of the wave and leaves long
    // runs of samples at exactly ±1.
    std::vector<float> x = rg_test::held_tone(
        48000, seconds, [](double) { return kA4; }, [](double) { return 2.0; });
    for (float& v : x) v = std::clamp(v, -1.0f, 1.0f);
    feed(x);
  }

  std::string caption() { return text_of(rd().caption); }
  bool dot() { return rd().dots[0]->visible(); }
};

TEST_F(Sustained, HeaderAndReadoutThroughANotesLife) {
  struct Stage {
    const char* name;
    std::function<void()> sound;
    const char* caption;
    bool dot;
    uint32_t letter;  // 0: no note shown
    const char* status;
    const char* spread;
    bool zero;  // "Make this note 0 cents" enabled
  };
  const Stage stages[] = {
      {"entered", [] {}, "LISTENING", false, 0, "Play a note and hold it", "", false},
      {"playing", [&] { hold(1.0, raised(kA4, 3.0)); }, "LIVE", true, RG_COL_TEXT, "",
       "\xC2\xB1"
       "0.00 cents over 1 s",
       true},
      {"stopped", [&] { quiet(0.3); }, "HOLD", false, RG_COL_CAPTION, "", "held", true},
      {"noise", [&] { feed(rg_test::white_noise(48000, 0.1, 9)); }, "NO CLEAR TONE", false, RG_COL_CAPTION, "", "held",
       true},
      {"cleared", [&] { click(*ui().side_clear); }, "LISTENING", false, 0, "Play a note and hold it", "", false},
      // A held note clipping too much to be measured says so, in the words
      // the other views use for an overloaded tap or strike.
      {"clipping", [&] { clipped(0.5); }, "OVERLOAD", false, 0, "Input overloaded \xE2\x80\x94 lower the input level",
       "", false},
  };
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.name);
    s.sound();
    pass();
    EXPECT_EQ(caption(), s.caption);
    EXPECT_EQ(dot(), s.dot);
    if (s.dot) {
      EXPECT_EQ(rd().dots[0]->resolved_bg(), RG_COL_GREEN);
      EXPECT_EQ(rd().dots[0]->coords().x1 - rd().caption->coords().x1, 12 + rd().caption->w());
    }
    for (int i = 1; i < RG_MAX_TAPS; ++i) EXPECT_FALSE(rd().dots[i]->visible());
    EXPECT_EQ(text_of(rd().status), s.status);
    EXPECT_EQ(text_of(ui().message_line) == "Input is clipping \xE2\x80\x94 lower the input level",
              std::string(s.name) == "clipping");
    EXPECT_EQ(text_of(v().spread), s.spread);
    EXPECT_EQ(v().zero->has_state(kit::ST_DISABLED), !s.zero);
    if (!s.letter) {
      EXPECT_EQ(text_of(rd().letter), "");
      EXPECT_FALSE(rd().needle->visible());
      EXPECT_EQ(text_of(v().value), DASH);
      EXPECT_EQ(text_of(v().avg_note), "");
      EXPECT_FALSE(rd().sec_value->visible());
      continue;
    }
    // A4 + 3 c, bright and in the in-tune colour while live, grey when kept.
    const bool live = s.letter == RG_COL_TEXT;
    const uint32_t cents_colour = live ? RG_COL_GREEN : RG_COL_CAPTION;
    EXPECT_EQ(text_of(rd().letter), "A");
    EXPECT_EQ(rd().letter->resolved_text(), s.letter);
    EXPECT_EQ(text_of(rd().oct), "4");
    EXPECT_EQ(text_of(rd().cents), "+3.0");
    EXPECT_EQ(rd().cents->resolved_text(), cents_colour);
    EXPECT_TRUE(rd().unit->visible());
    EXPECT_TRUE(rd().needle->visible());
    EXPECT_EQ(rd().needle->resolved_bg(), cents_colour);
    EXPECT_EQ(rd().needle->coords().x1 - ui().reading_panel->coords().x1 - 1, ui_needle_x(3.0));
    EXPECT_EQ(rd().centre->resolved_bg(), RG_COL_GREEN_FILL);  // 3 c is more than 1 c from the note
    EXPECT_EQ(text_of(rd().sec_value), "A4  +3.0");
    EXPECT_EQ(rd().sec_value->resolved_text(), cents_colour);
    EXPECT_EQ(text_of(rd().sec_std), "at A4 440.0 Hz");
    EXPECT_EQ(text_of(v().avg_note), "A4");
    EXPECT_EQ(text_of(v().avg_cents), "+3.0");
    EXPECT_EQ(v().avg_cents->resolved_text(), RG_COL_GREEN);
    EXPECT_EQ(text_of(v().value), "440.76 Hz");
  }
}

TEST_F(Sustained, FrameCaptionsTraceAndDetailLine) {
  EXPECT_EQ(text_of(ui().side_caption), "LAST 6 S");
  EXPECT_EQ(text_of(ui().detail_caption), "LIVE");
  EXPECT_EQ(text_of(ui().detail_line), DASH);
  EXPECT_EQ(text_of(rd().mode), "SUSTAINED " DOT " AUTO");
  EXPECT_EQ(rd().mode->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(v().avg_caption), "AVERAGED " DOT " 1.0 S");
  EXPECT_TRUE(ui().secondary.caption->visible());
  EXPECT_TRUE(ui().trace.holder->visible());
  EXPECT_FALSE(ui().trace.marks[0]->visible());
  EXPECT_EQ(text_of(ui().trace.top), "");  // nothing heard yet

  // A4, then 12 cents above it: the trace holds both against A4, on ±25.
  // Steady says on screen what it does; Fast shows the latest reading alone.
  hold(1.0, kA4);
  EXPECT_EQ(text_of(ui().detail_line),
            "440.000 Hz   fit 0.999   (latest reading; shown: 1.0 s average, trails a moving pitch)");
  // Whole on the line, not cut to dots.
  EXPECT_LE(kit::text_width(rg_font_text, text_of(ui().detail_line).c_str()), ui().detail_line->w());
  click(*v().fast);
  pass();
  EXPECT_EQ(text_of(ui().detail_line), "440.000 Hz   fit 0.999   (latest reading)");
  click(*v().steady);
  EXPECT_EQ(text_of(ui().trace.top), "+5 c");
  hold(1.0, raised(kA4, 12.0));
  EXPECT_EQ(text_of(ui().trace.top), "+25 c");
  const ui_trace& t = ui().trace;
  const int newest = UI_TRACE_POINTS - 1;
  EXPECT_TRUE(t.points[newest]->visible());
  EXPECT_EQ(t.points[newest]->coords().y1 - t.box->coords().y1, ui_trace_y(12.0, 25));
  EXPECT_EQ(t.points[newest - 15]->coords().y1 - t.box->coords().y1, ui_trace_y(0.0, 25));
}

TEST_F(Sustained, RedrawsAtEveryHop) {
  // A rising note: each hop the shown value moves, and the screen with it.
  std::vector<float> x = rg_test::held_tone(
      48000, 2.0, [](double t) { return raised(kA4, 10.0 * t); }, [](double) { return 0.1; });
  std::vector<std::string> values;
  // The loop of feed() written out, because the label has to be read after each block and not just
  // at the end.
  for (size_t at = 0; at + 480 <= x.size(); at += 480) {
    rg_app_audio(app.get(), x.data() + at, 480);
    pass();
    char want[32];
    std::snprintf(want, sizeof want, "%.2f Hz", app->live.shown_hz);
    // Until the first reading shown_hz is 0 and the label is not a frequency, so there is nothing
    // to compare.
    if (app->live.shown_hz > 0) {
      EXPECT_EQ(text_of(v().value), want);
    }
    // Adds a text only when it differs from the last, so the list counts changes on the screen and
    // not passes.
    if (values.empty() || values.back() != text_of(v().value)) values.push_back(text_of(v().value));
  }
  // The tone climbs 20 cents in 2 s, from 440 to about 445.1 Hz. With two decimals shown, a screen
  // that follows the readings changes its text many times.
  EXPECT_GE(values.size(), 15u);
}

TEST_F(Sustained, EnteringTheViewForgetsTheNote) {
  hold(1.0, kA4);
  ASSERT_EQ(caption(), "LIVE");
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_FALSE(ui().trace.holder->visible());
  EXPECT_FALSE(v().g_response->visible());
  ui_switch_view(ui(), RG_VIEW_SUSTAINED);
  pass();
  EXPECT_EQ(caption(), "LISTENING");
  EXPECT_EQ(app->live.had_note, 0);
  // An entry of 0 Hz stands for no reading, so an all-zero history is an empty one.
  EXPECT_TRUE(std::all_of(std::begin(app->live.history), std::end(app->live.history), [](double h) { return h == 0; }));
  EXPECT_STREQ(app->message, "Sustained tune: play a note and hold it");
}

TEST_F(Sustained, FastAndSteady) {
  settings().live_average_ms = 1500;
  // The average was written straight into the settings, so the engine has to be told before the
  // clicks.
  rg_app_apply_settings(app.get());
  struct Step {
    kit::Button* button;
    int response;
    const char* message;  // null: nothing posted
    const char* caption;
  };
  // The middle step presses the button already chosen, which must neither post a message nor save.
  // The first one expects a message, so the view has to start on Steady.
  const Step steps[] = {
      {v().fast, 0, "Fast: every reading as it comes", "LATEST READING"},
      {v().fast, 0, nullptr, "LATEST READING"},
      {v().steady, 1, "Steady: readings averaged over 1.5 s (Settings > Sustained tune)", "AVERAGED " DOT " 1.5 S"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.response);
    // Both counts are taken before the click. The message text alone could not show whether the
    // same words had been posted again.
    const int serial = app->message_serial, saved = host.settings_saved;
    click(*s.button);
    EXPECT_EQ(settings().live_response, s.response);
    EXPECT_EQ(app->message_serial != serial, s.message != nullptr);
    EXPECT_EQ(host.settings_saved, saved + (s.message ? 1 : 0));
    if (s.message) {
      EXPECT_STREQ(app->message, s.message);
    }
    EXPECT_EQ(text_of(v().avg_caption), s.caption);
    EXPECT_EQ(v().fast->has_state(kit::ST_CHECKED), s.response == 0);
    EXPECT_EQ(v().steady->has_state(kit::ST_CHECKED), s.response == 1);
  }
}

TEST_F(Sustained, NoteGroupLocksToTheShownNote) {
  // The note group of Resonator tune, 40 px further right.
  const ui_note_group& g = v().note;
  // Measures from inside the strip's 1 px border.
  auto x_in_strip = [&](kit::Obj& o) { return o.coords().x1 - ui().strip->coords().x1 - 1; };
  EXPECT_EQ(x_in_strip(*g.auto_button), 192);
  EXPECT_EQ(x_in_strip(*g.lock), 252);
  EXPECT_EQ(x_in_strip(*g.minus), 316);
  EXPECT_EQ(x_in_strip(*g.value), 350);
  EXPECT_EQ(x_in_strip(*g.plus), 404);
  EXPECT_EQ(g.plus->coords().y1 - ui().strip->coords().y1 - 1, 90);
  EXPECT_TRUE(g.auto_button->has_state(kit::ST_CHECKED));
  // While unlocked the note set is shown in grey: it is remembered but not in force.
  EXPECT_EQ(text_of(g.value), "C6");
  EXPECT_EQ(g.value->resolved_text(), RG_COL_CAPTION);

  hold(1.0, 523.25);  // C5
  click(*g.lock);
  EXPECT_EQ(settings().lock, 1);
  // Lock takes the note heard, C5 (MIDI 72), and not the C6 that the group showed before.
  EXPECT_EQ(settings().lock_midi, 72);
  EXPECT_TRUE(g.lock->has_state(kit::ST_CHECKED));
  EXPECT_EQ(text_of(g.value), "C5");
  EXPECT_EQ(g.value->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(rd().mode), "SUSTAINED " DOT " LOCKED " DOT " C5");
  EXPECT_EQ(rd().mode->resolved_text(), RG_COL_ORANGE);
  EXPECT_NEAR(app->params.target_hz, 523.25, 0.01);  // the analysis now looks near C5

  const int saved = host.settings_saved;
  click(*g.auto_button);
  EXPECT_EQ(settings().lock, 0);
  EXPECT_EQ(host.settings_saved, saved + 1);
  click(*g.auto_button);  // already Auto: nothing saved
  EXPECT_EQ(host.settings_saved, saved + 1);

  // "+" while unlocked locks at the note set; each repeat then steps it.
  down((g.plus->coords().x1 + g.plus->coords().x2) / 2, (g.plus->coords().y1 + g.plus->coords().y2) / 2);
  run(100);
  EXPECT_EQ(settings().lock, 1);
  // Still 72, the note left by the earlier lock: the press itself locks but does not step.
  EXPECT_EQ(settings().lock_midi, 72);
  run(400);  // the first repeat comes 450 ms after the press
  // 500 ms after the press just one repeat has come, so the note is one semitone up.
  EXPECT_EQ(settings().lock_midi, 73);
  const int before_release = host.settings_saved;
  up();
  run(20);
  // Letting go adds exactly one save.
  EXPECT_EQ(host.settings_saved, before_release + 1);
}

TEST_F(Sustained, MakeThisNoteZeroCentsTakesTheShownValue) {
  click(*v().zero);  // nothing held yet: the button does nothing
  EXPECT_DOUBLE_EQ(settings().a4_hz, 440.0);
  hold(1.0, raised(kA4, 30.0));
  quiet(0.3);  // a kept value serves as well
  ASSERT_EQ(caption(), "HOLD");
  click(*v().zero);
  // 440 × 2^(30 / 1200) is 447.691, kept to a tenth of a hertz. Against 447.7 the held note is
  // about 0.03 cents flat, which the readout below rounds to "0.0".
  EXPECT_DOUBLE_EQ(settings().a4_hz, 447.7);
  EXPECT_STREQ(app->message, "Main tuning standard now A4 = 447.7 Hz (was 440.0), so that A4 reads 0 cents");
  EXPECT_EQ(text_of(rd().cents), "0.0");
}

}  // namespace
