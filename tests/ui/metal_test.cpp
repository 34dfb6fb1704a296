// The struck-metal views on the whole screen, built headless: strikes are
// handed to the engine as analysed (modes and a spectrum made here), and
// every check reads the widget tree (texts, colours, visibility, places) or
// drives the pointer as the shell does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/metal.h"
#include "ui/metal.h"
#include "ui/screen_state.h"
#include "fit.h"
#include "ui_test.h"

namespace {

#define MINUS "\xE2\x88\x92"
#define DOT "\xC2\xB7"
#define DASH "\xE2\x80\x93"
#define TIMES "\xC3\x97"

using ui_test::text_of;

double at_cents(double f, double cents) { return f * std::exp2(cents / 1200.0); }

class Metal : public ui_test::Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    settings().view = RG_VIEW_METALS;
    settings().metal_kind = RG_METAL_PLATE;
    rg_app_apply_settings(app.get());
    build();
    pass();
  }
  ui_metal& mv() { return ui().metal; }
  const rg_metal& m() { return app->metal; }

  void kind(int k, int per_reading = 1) {
    settings().metal_kind = k;
    settings().metal_per_reading = per_reading;
    rg_app_apply_settings(app.get());
    rg_app_metal_rebell(app.get());
    pass();
  }
  // One analysed strike: its modes (every level in dB below the strongest,
  // 0 dB when not given) and a spectrum with a peak at each.
  // split: the weaker component of each mode that rang as a split pair (0
  // for a single tone).
  void strike(const std::vector<double>& f, std::vector<float> db = {}, std::vector<double> split = {}) {
    db.resize(f.size(), 0.0f);
    split.resize(f.size(), 0.0);
    rg_analysis a[RG_METAL_MODES_A] = {};
    const int n = std::min<int>(int(f.size()), RG_METAL_MODES_A);
    float spectrum[RG_SPECTRUM_POINTS];
    std::fill(std::begin(spectrum), std::end(spectrum), -200.0f);
    std::vector<int> strongest;
    for (int i = 0; i < n; ++i) {
      a[i].valid = 1;
      a[i].freq_hz = f[size_t(i)];
      a[i].decay_ms = 800;
      a[i].fit_quality = 1;
      if (split[size_t(i)] > 0) {
        a[i].close_state = RG_CLOSE_FOUND;
        a[i].close_hz = split[size_t(i)];
      }
      const int k = int(std::floor(100 * std::log2(f[size_t(i)] / 30) + 0.5));
      if (k >= 0 && k < RG_SPECTRUM_POINTS) spectrum[k] = db[size_t(i)];
      strongest.push_back(i);
    }
    std::stable_sort(strongest.begin(), strongest.end(), [&](int x, int y) { return db[size_t(x)] > db[size_t(y)]; });
    strongest.resize(std::min<size_t>(strongest.size(), RG_METAL_MODES_B));
    std::sort(strongest.begin(), strongest.end());
    rg_analysis b[RG_METAL_MODES_B] = {};
    for (size_t i = 0; i < strongest.size(); ++i) b[i] = a[strongest[i]];
    rg_app_metal_strike(app.get(), a, n, b, int(strongest.size()), spectrum, 1, 65536 / 48000.0);
    pass();
  }
  int shown_ticks() {
    int k = 0;
    for (kit::Obj* t : mv().ticks) k += !t->is_hidden();
    return k;
  }
  std::vector<std::string> octave_labels() {
    std::vector<std::string> v;
    for (int i = 0; i < ui_metal::OCTAVES; ++i)
      if (!mv().octave_lines[i]->is_hidden()) v.push_back(text_of(mv().octave_labels[i]));
    return v;
  }
};

// --- the graph ------------------------------------------------------------------

TEST_F(Metal, GraphRangeOfOneModeAndOfNone) {
  // Nothing struck: C4 to C7.
  EXPECT_EQ(octave_labels(), (std::vector<std::string>{"C4", "C5", "C6", "C7"}));
  EXPECT_EQ(shown_ticks(), 33);
  EXPECT_EQ(text_of(mv().graph_caption), "SPECTRUM");

  // One mode at 440 Hz: 65 … 73 is widened to 60 … 78.
  strike({440});
  EXPECT_EQ(octave_labels(), (std::vector<std::string>{"C4", "C5"}));
  EXPECT_EQ(mv().octave_lines[0]->x(), 21);
  EXPECT_EQ(mv().octave_lines[1]->x(), 403);
  EXPECT_EQ(shown_ticks(), 17);
  EXPECT_EQ(mv().markers[0].bar->x(), 306);
  EXPECT_FALSE(mv().markers[0].bar->is_hidden());
  EXPECT_TRUE(mv().markers[1].bar->is_hidden());
  EXPECT_EQ(text_of(mv().markers[0].label), "1");
  EXPECT_EQ(text_of(mv().graph_caption), "LAST STRIKE  " DOT "  10 dB / LINE");
  // The strongest point lies at the top, -50 dB and below at the bottom.
  const kit::Line& curve = *mv().curve;
  EXPECT_EQ(curve.point_count(), size_t(ui_metal::CURVE));
}

TEST_F(Metal, IntervalLabelsAndTheirLanes) {
  strike({220, 445});
  EXPECT_EQ(text_of(mv().markers[1].interval), "1 Oct\n+19.6 c");
  EXPECT_TRUE(mv().markers[0].interval->is_hidden());

  // Close modes: the second label drops to the lower lane; the third, left
  // of both lanes' last labels, goes back to the upper one; a far one too.
  const int top = 202, h = 70, upper = top + h + 18, lower = top + h + 50;
  strike({400, 420, 445, 470, 900});
  EXPECT_EQ(text_of(mv().markers[1].interval), "semitone\n" MINUS "15.5 c");
  const int lanes[] = {upper, lower, upper, upper};
  for (int j = 1; j < 5; ++j) EXPECT_EQ(mv().markers[j].interval->y(), lanes[j - 1]) << j;
  EXPECT_EQ(text_of(mv().markers[4].interval), "1 Oct + tone\n+3.9 c");

  // Near the graph's ends a label is kept inside it.
  strike({100, 106, 4000});
  EXPECT_EQ(mv().markers[1].bar->x(), 42 + 20);
  EXPECT_EQ(mv().markers[1].interval->x(), 49 - 37);
  EXPECT_EQ(mv().markers[2].bar->x(), 535 + 20);
  EXPECT_EQ(mv().markers[2].interval->x(), 525 - 37);
}

TEST_F(Metal, FloorLineFollowsTheSettingAndTheDrag) {
  settings().metal_floor_db = -25;
  strike({440, 660}, {0, -6});
  kit::Obj& area = *mv().floor_area;
  EXPECT_FALSE(area.is_hidden());
  EXPECT_EQ(area.y() + 8, 237);  // the line lies at y 237 of the container
  EXPECT_EQ(text_of(mv().floor_label), "-25 dB");
  EXPECT_EQ(mv().floor_label->x(), 26);
  EXPECT_EQ(mv().floor_label->y(), 222);

  // Dragged above the graph box: 0 dB, the label under the line.
  const int saved = host.settings_saved;
  kit::Area a = area.coords();
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(50);
  EXPECT_TRUE(mv().floor_drag);
  EXPECT_EQ(rg_ui_cursor_at(10, 10), 2);  // the drag keeps the resize cursor anywhere
  move((a.x1 + a.x2) / 2, mv().graph->coords().y1 - 30);
  run(50);
  EXPECT_EQ(settings().metal_floor_db, 0.0f);
  EXPECT_EQ(text_of(mv().floor_label), "0 dB");
  EXPECT_EQ(mv().floor_label->y(), 202 + 2 + 3);
  // Only the strongest mode reaches 0 dB now.
  EXPECT_EQ(m().shown_count, 1);
  EXPECT_EQ(host.settings_saved, saved);
  up();
  run(50);
  EXPECT_FALSE(mv().floor_drag);
  EXPECT_GT(host.settings_saved, saved);

  // Strongest: no red line for plates; any other kind keeps its own.
  settings().metal_prefer = 0;
  ui().views_current = false;
  pass();
  EXPECT_TRUE(area.is_hidden());
  EXPECT_TRUE(mv().floor_label->is_hidden());
  kind(RG_METAL_PAN);
  EXPECT_FALSE(area.is_hidden());
  EXPECT_EQ(text_of(mv().floor_label), "-40 dB");
  EXPECT_EQ(area.y() + 8, 242 + 2 + 64);  // the pattern layout: 80 of 84 px, -40 of -50 dB
}

TEST_F(Metal, ResizeCursorOverTheGraph) {
  kit::Area g = mv().graph->coords();
  const int x = (g.x1 + g.x2) / 2, y = (g.y1 + g.y2) / 2;
  EXPECT_EQ(rg_ui_cursor_at(x, y), 2);
  EXPECT_EQ(rg_ui_cursor_at(x, g.y1 - 20), 0);
  settings().metal_prefer = 0;  // strongest
  EXPECT_EQ(rg_ui_cursor_at(x, y), 0);
  settings().metal_prefer = 1;
  rg_ui_settings_toggle();  // the settings panel over it
  EXPECT_EQ(rg_ui_cursor_at(x, y), 0);
  rg_ui_settings_toggle();
  EXPECT_EQ(rg_ui_cursor_at(x, y), 2);
  // Another view: the graph is not there.
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_EQ(rg_ui_cursor_at(x, y), 0);
}

// --- plates -------------------------------------------------------------------

TEST_F(Metal, PlatesShowSharedModesAndTheHeardPitch) {
  kit::Label& status = *mv().status;
  EXPECT_EQ(text_of(&status), "Strike a bar or plate");
  EXPECT_EQ(text_of(ui().readout.mode), "METAL " DOT " 5 LOWEST");
  strike({150, 400, 600, 800}, {-10, 0, 0, 0});
  EXPECT_EQ(text_of(&status), "");
  const rg_heard& h = m().metal_heard;
  ASSERT_EQ(h.found, 1);
  ASSERT_EQ(h.best.fund, -1);
  EXPECT_FALSE(mv().heard_note->is_hidden());
  EXPECT_EQ(text_of(mv().heard_note), "G3");
  EXPECT_EQ(text_of(mv().heard_basis), "implied by modes 2 " DOT " 3 " DOT " 4");
  EXPECT_EQ(text_of(mv().heard_alt), "also: G4 +35.0 c, on mode 2");
  // Dashes under the members, in the columns and on the graph.
  std::vector<bool> dash;
  for (auto& c : mv().cols) dash.push_back(!c.dash->is_hidden());
  EXPECT_EQ(dash, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_FALSE(mv().markers[1].dash->is_hidden());
  EXPECT_TRUE(mv().markers[0].dash->is_hidden());
  // No mode at the pitch: the dashed line, with the "H" centred on it.
  EXPECT_FALSE(mv().pitch_line->is_hidden());
  EXPECT_EQ(text_of(mv().pitch_letter), "H");
  // The range is 46 … 84 (150 Hz less 4 notes, 800 Hz and 4 more): 200 Hz
  // lies at x 140 of the curve, 161 of the container.
  const int w = kit::text_width(rg_font_tiny, "H");
  EXPECT_EQ(mv().pitch_letter->x() + w / 2, 161);
  EXPECT_EQ(mv().octave_lines[0]->x(), 21 + 573 * 2 / 38);  // C3 at note 48
  // Columns numbered, none in blue: the pitch is no mode of its own.
  EXPECT_EQ(text_of(mv().cols[1].letter), "G");
  EXPECT_EQ(mv().cols[1].letter->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(mv().cols[1].freq), "400.00 Hz");
  EXPECT_EQ(text_of(mv().cols[1].value), "+35.0");
  EXPECT_FALSE(mv().cols[4].number->is_hidden());
  EXPECT_TRUE(mv().cols[0].caption->is_hidden());
  EXPECT_TRUE(mv().frame_left->is_hidden() && mv().frame_right->is_hidden());
  EXPECT_EQ(text_of(mv().strike_values[0]), "D3 +37.0  " DOT "  4 modes");
  EXPECT_EQ(text_of(mv().averages[1].freq), "400.00");
  EXPECT_EQ(text_of(ui().detail_line), "150.0  " DOT "  400.0  " DOT "  600.0  " DOT "  800.0 Hz");

  // A harmonic series: heard on its lowest mode, which turns blue.
  strike({200, 400, 600, 800});
  ASSERT_EQ(m().metal_heard.best.fund, 0);
  EXPECT_EQ(text_of(mv().heard_basis), "on mode 1");
  EXPECT_EQ(mv().cols[0].letter->resolved_text(), RG_COL_BLUE);
  EXPECT_EQ(mv().markers[0].bar->resolved_bg(), RG_COL_BLUE);
  EXPECT_EQ(mv().markers[0].bar->w(), 3);
  EXPECT_TRUE(mv().pitch_line->is_hidden());
  EXPECT_FALSE(mv().pitch_letter->is_hidden());
}

// A heard pitch below every mode (the missing fundamental of 400, 600 and
// 800 Hz) widens the axis down to it: its line stands at G3, not at the
// graph's left edge where E4 would be.
TEST_F(Metal, TheAxisReachesAHeardPitchBelowTheModes) {
  strike({400, 600, 800});
  ASSERT_NEAR(m().metal_heard.best.pitch, 200, 0.5);
  ASSERT_EQ(m().metal_heard.best.fund, -1);
  EXPECT_EQ(text_of(mv().heard_note), "G3");
  // 51 … 84: 200 Hz less 4 notes, 800 Hz and 4 more; 200 Hz at x 75 of the
  // curve, C4 at 156.
  EXPECT_FALSE(mv().pitch_line->is_hidden());
  EXPECT_EQ(mv().pitch_x, 21 + 75);
  EXPECT_EQ(octave_labels(), (std::vector<std::string>{"C4", "C5", "C6"}));
  EXPECT_EQ(mv().octave_lines[0]->x(), 21 + 156);
  // The modes keep their places on the wider axis.
  EXPECT_EQ(mv().markers[0].bar->x(), 20 + int(std::trunc((67.34995771500078 - 51) / 33 * 573)));
}

TEST_F(Metal, PlatesWithTwoStrikesAndTheModeCount) {
  kind(RG_METAL_PLATE, 2);
  strike({220, 440, 660});
  EXPECT_EQ(text_of(ui().readout.caption), "TAP 1 OF 2");
  EXPECT_EQ(text_of(mv().strike_values[1]), DOT);
  EXPECT_EQ(mv().cols[0].letter->resolved_text(), RG_COL_BLUE);   // heard on its lowest mode
  EXPECT_EQ(mv().cols[1].letter->resolved_text(), RG_COL_TEXT2);  // collecting
  strike({221, 441, 662});
  EXPECT_EQ(text_of(ui().readout.caption), "READING  2 OF 2");
  EXPECT_EQ(text_of(mv().averages[0].spread),
            "\xC2\xB1"
            "3.9 c  (2)");
  EXPECT_EQ(mv().cols[1].letter->resolved_text(), RG_COL_TEXT);
  settings().metal_modes = 2;
  rg_app_metal_rechoose(app.get());
  pass();
  EXPECT_EQ(text_of(ui().readout.mode), "METAL " DOT " 2 LOWEST");
  EXPECT_TRUE(mv().cols[2].number->is_hidden());
  EXPECT_EQ(text_of(mv().cols[2].value), "");
}

// Every kind's columns, relations and side panel keep whole and apart with
// each mode at the widest cents either side of its place.
TEST_F(Metal, ReadoutsStayWholeForTheWidestValues) {
  struct {
    int kind;
    std::vector<double> modes;  // as multiples of the first
  } cases[] = {
      {RG_METAL_PLATE, {1.0, 1.5, 2.0, 2.76, 3.3}},
      {RG_METAL_TUBE, {0.6, 1.0, 1.49, 2.09, 2.78}},
      {RG_METAL_CHURCH, {0.25, 0.5, 0.6, 0.75, 1.0, 1.5, 2.0}},
      {RG_METAL_CROTALE, {1.0, 2.0, 3.5}},
      {RG_METAL_PAN, {1.0, 2.0, 3.0}},
  };
  for (const auto& c : cases) {
    kind(c.kind);
    for (double off : {-44.4, 44.4, -48.8}) {
      std::vector<double> f;
      for (size_t i = 0; i < c.modes.size(); ++i) f.push_back(at_cents(830.6 * c.modes[i], i % 2 ? -off : off));
      strike(f);
      for (kit::Obj* p : {ui().reading_panel, ui().side_panel}) EXPECT_EQ(ui_test::fit_faults(*p), "") << c.kind << off;
      // The graph's strike-note letter sits on its mark, over a mode's
      // name when the two agree (a bell's prime on its strike note).
      const bool letter = mv().pitch_letter->is_hidden();
      mv().pitch_letter->hidden(true);
      for (kit::Obj* p : {ui().reading_panel, ui().side_panel}) EXPECT_EQ(ui_test::crowded(*p, 3), "") << c.kind << off;
      mv().pitch_letter->hidden(letter);
    }
  }
}

// --- pattern kinds --------------------------------------------------------------

TEST_F(Metal, ChurchBellColumnsAndRelations) {
  kind(RG_METAL_CHURCH);
  EXPECT_EQ(text_of(mv().status), "Strike the bell");
  EXPECT_EQ(text_of(ui().readout.mode), "CHURCH BELLS");
  const double n = 800;
  strike({at_cents(n / 4, -10), n / 2, n * 0.6, n * 0.75, n, n * 1.5, at_cents(2 * n, 20)});
  ASSERT_GT(m().metal_note, 0);
  // Hum, strike note, prime, tierce, nominal: the strike note framed second.
  const char* captions[] = {"HUM", "PERCEIVED\nSTRIKE NOTE", "PRIME", "TIERCE", "NOMINAL"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(text_of(mv().cols[k].caption), captions[k]) << k;
  EXPECT_EQ(mv().cols[1].caption->resolved_text(), RG_COL_BLUE);
  EXPECT_EQ(mv().cols[1].letter->resolved_text(), RG_COL_BLUE);
  EXPECT_FALSE(mv().frame_left->is_hidden());
  EXPECT_FALSE(mv().frame_right->is_hidden());
  EXPECT_EQ(mv().frame_left->x(), 14 + 118);
  EXPECT_EQ(mv().frame_right->x(), 127 + 118);
  EXPECT_EQ(text_of(mv().cols[0].relation), "octave below\n" MINUS "10.0 c");
  EXPECT_EQ(text_of(mv().cols[1].relation), "an octave\nbelow nominal");
  EXPECT_EQ(text_of(mv().cols[2].relation), "unison\n0.0 c");
  EXPECT_EQ(text_of(mv().cols[3].relation), "minor 3rd\n+15.6 c");
  EXPECT_EQ(text_of(mv().cols[4].relation), "octave above\n0.0 c");
  // Coloured by the cents from the interval: flat in orange.
  EXPECT_EQ(mv().cols[0].relation->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(mv().cols[3].relation->resolved_text(), RG_COL_GREEN);
  EXPECT_EQ(mv().cols[0].value->y(), 112 + 32);
  EXPECT_TRUE(mv().cols[0].number->is_hidden());
  EXPECT_TRUE(mv().heard_note->is_hidden());
  // The strike note on the graph: the dashed line with its "S".
  EXPECT_FALSE(mv().pitch_line->is_hidden());
  EXPECT_EQ(text_of(mv().pitch_letter), "S");
  std::vector<std::string> labels;
  for (auto& mk : mv().markers) labels.push_back(text_of(mk.label));
  EXPECT_EQ(labels, (std::vector<std::string>{"hum", "prime", "tierce", "quint", "nom"}));
  EXPECT_EQ(text_of(mv().averages[0].name), "Hum");
  EXPECT_EQ(text_of(mv().averages[1].name), "S");
  EXPECT_EQ(mv().averages[1].freq->x(), 64);
  EXPECT_EQ(text_of(mv().strike_values[0]), "G4 +35.0  " DOT "  strike");

  // The weight: the slider and its ends, the strike note's relation.
  EXPECT_FALSE(mv().weight->is_hidden());
  EXPECT_EQ(text_of(mv().weight_left), "NOMINAL");
  EXPECT_EQ(text_of(mv().weight_right), "+ 2 ABOVE");
  EXPECT_EQ(mv().weight_right->x() + kit::text_width(rg_font_tiny, "+ 2 ABOVE"), 518);
  EXPECT_TRUE(mv().pan_hint->is_hidden());
  settings().metal_church_weight = 40;
  rg_app_metal_retube(app.get());
  pass();
  EXPECT_EQ(text_of(mv().weight_value), "40%");
  EXPECT_EQ(mv().weight->value(), 40);
  // Pulled above the prime by the sharp octave, the strike note moves a column right.
  EXPECT_EQ(text_of(mv().cols[1].caption), "PRIME");
  EXPECT_EQ(text_of(mv().cols[2].relation), "nominal + 2 above\nweighted 40%");
  EXPECT_EQ(mv().frame_left->x(), 14 + 2 * 118);
}

TEST_F(Metal, TubularBellRelationsAndTheWeightSlider) {
  kind(RG_METAL_TUBE);
  EXPECT_EQ(text_of(mv().status), "Strike the tube");
  const double f4 = 800;
  strike({f4 * 49 / 81, f4, 1.5 * f4, f4 * 169 / 81, f4 * 225 / 81});
  ASSERT_NEAR(m().metal_note, 400, 1e-9);
  EXPECT_EQ(text_of(mv().cols[0].relation), "an octave\nbelow mode 4");
  EXPECT_EQ(text_of(mv().cols[1].relation), TIMES "2\nthe reference");
  // Each mode's measured ratio to half mode 4, then the harmonic it aims at.
  EXPECT_EQ(text_of(mv().cols[2].relation), TIMES "3.00 \xE2\x86\x92 " TIMES "3\n0.0 c");
  EXPECT_EQ(mv().cols[2].relation->resolved_text(), RG_COL_GREEN);
  EXPECT_EQ(mv().cols[1].relation->resolved_text(), RG_COL_TEXT2);
  EXPECT_TRUE(mv().frame_left->is_hidden());  // the strike note is the first column
  EXPECT_FALSE(mv().frame_right->is_hidden());
  EXPECT_EQ(text_of(mv().weight_left), "MODE 4");
  EXPECT_EQ(text_of(mv().weight_right), "MODES 4" DASH "7");
  EXPECT_EQ(mv().averages[0].freq->x(), 42);

  // Dragging the slider to its right end moves the note at once; the
  // release keeps the setting.
  const int saved = host.settings_saved;
  kit::Area s = mv().weight->coords();
  down(s.x2 + 5, (s.y1 + s.y2) / 2);
  run(50);
  EXPECT_EQ(settings().metal_tube_weight, 100);
  EXPECT_DOUBLE_EQ(m().metal_note, rg_metal_weighted_note(m().metal_slots, RG_METAL_TUBE, 100));
  EXPECT_GT(m().metal_note, 401.0);
  EXPECT_EQ(text_of(mv().cols[0].relation), "modes 4" DASH "7\nweighted 100%");
  up();
  run(50);
  EXPECT_GT(host.settings_saved, saved);
}

TEST_F(Metal, CrotaleWithoutItsFourZeroMode) {
  kind(RG_METAL_CROTALE);
  strike({1046.5, 2093});
  ASSERT_NEAR(m().metal_note, 1046.5, 1e-9);
  EXPECT_EQ(text_of(mv().cols[0].caption), "NOTE " DOT " (2,0)");
  EXPECT_EQ(text_of(mv().cols[1].relation), TIMES "2.00 \xE2\x86\x92 " TIMES "2\n0.0 c");
  EXPECT_EQ(text_of(mv().cols[2].value), DASH);
  EXPECT_EQ(mv().cols[2].value->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(mv().cols[2].relation), "not found");
  EXPECT_EQ(text_of(mv().cols[2].freq), "");
  EXPECT_EQ(text_of(mv().averages[2].name), "");
  EXPECT_EQ(text_of(mv().averages[2].freq), "");
  EXPECT_EQ(text_of(mv().cols[1].freq), "2093.0 Hz");
  // The note's marker turns blue; no strike-note line for crotales.
  EXPECT_EQ(mv().markers[0].bar->resolved_bg(), RG_COL_BLUE);
  EXPECT_TRUE(mv().pitch_line->is_hidden());
  EXPECT_TRUE(mv().weight->is_hidden());
  EXPECT_EQ(text_of(mv().strike_values[0]), "C6 0.0  " DOT "  note");
}

TEST_F(Metal, PanNotesWithoutAPatternAndInDisagreement) {
  kind(RG_METAL_PAN, 2);
  EXPECT_EQ(text_of(mv().status), "Strike the note area");
  EXPECT_FALSE(mv().pan_hint->is_hidden());
  strike({330});  // no octave: no pattern
  EXPECT_EQ(text_of(mv().status), "No pan note pattern found (its octave) " DOT " lower the red line");
  EXPECT_EQ(text_of(mv().strike_values[0]), "not a pan note?");
  strike({300, 600, 900});
  // One strike has no note: no reading, and the cause is the missing octave.
  ASSERT_EQ(m().metal_unfound, 1);
  EXPECT_EQ(text_of(mv().status), "No pan note pattern found (its octave) " DOT " lower the red line");
  strike({300, 600, 900});
  strike({400, 800, 1200});
  ASSERT_EQ(m().metal_disagree, 1);
  EXPECT_EQ(text_of(mv().status), "Strikes disagree " DOT " no reading");
  for (auto& c : mv().cols) EXPECT_EQ(text_of(c.value), "");
  EXPECT_EQ(octave_labels(), (std::vector<std::string>{"C4", "C5", "C6", "C7"}));
  EXPECT_TRUE(mv().frame_left->is_hidden() && mv().frame_right->is_hidden());
}

TEST_F(Metal, RejectedStrikeRowsAreGrey) {
  kind(RG_METAL_PAN, 3);
  strike({330, 660, 990});
  strike({at_cents(330, 80), at_cents(660, 80), at_cents(990, 80)});
  strike({330, 660, 990});
  ASSERT_EQ(m().metal_rejected, 1);
  EXPECT_EQ(mv().strike_values[1]->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(mv().strike_values[0]->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(mv().averages[0].spread),
            "\xC2\xB1"
            "0.0 c  (2)");
  EXPECT_EQ(text_of(mv().averages[1].spread), "(2)");
  EXPECT_EQ(text_of(mv().strike_numbers[3]), "");
}

// --- the frame around it ------------------------------------------------------------

TEST_F(Metal, ChoosingAnotherKindKeepsTheStrikes) {
  kind(RG_METAL_TUBE);
  strike({400, 800, 1200, 1600});
  ASSERT_EQ(m().metal_strikes, 1);
  const int saved = host.settings_saved;
  choose(*ui().view_dd, 6);  // Steel/Hand Pan
  EXPECT_EQ(settings().metal_kind, RG_METAL_PAN);
  EXPECT_EQ(settings().view, RG_VIEW_METALS);
  EXPECT_STREQ(app->message,
               "Steel/Hand Pan: strike a note area or a handbell - the note, its octave, and its twelfth or double "
               "octave");
  EXPECT_GT(host.settings_saved, saved);
  // The same strike, read as a pan note: 400 Hz with its octave and double octave.
  EXPECT_EQ(m().metal_strikes, 1);
  EXPECT_NEAR(m().metal_note, 400, 1e-9);
  EXPECT_EQ(text_of(mv().cols[0].caption), "NOTE");
  EXPECT_EQ(text_of(ui().readout.mode), "STEEL/HAND PAN");

  // Another view and back: the struck-metal parts hide and return.
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_TRUE(mv().box->is_hidden());
  EXPECT_TRUE(mv().strip->is_hidden());
  choose(*ui().view_dd, 7);  // Metal (plates and other)
  EXPECT_EQ(settings().metal_kind, RG_METAL_PLATE);
  EXPECT_FALSE(mv().box->is_hidden());
  EXPECT_FALSE(ui().bar.g_taps->is_hidden());
  EXPECT_FALSE(ui().bar.stretch.group->is_hidden());
  EXPECT_TRUE(ui().bar.g_detect->is_hidden());
  EXPECT_EQ(text_of(ui().side_caption), "THIS READING");
  EXPECT_EQ(m().consensus_count, 4);  // the plates' modes of the same strike
}

TEST_F(Metal, ClearAndStrikesPerReading) {
  kind(RG_METAL_PAN, 2);
  strike({330, 660, 990});
  click(*ui().side_clear);
  EXPECT_EQ(m().metal_strikes, 0);
  EXPECT_EQ(text_of(ui().readout.caption), "READY");
  EXPECT_EQ(text_of(mv().status), "Strike the note area");
  // The strip's taps group sets the strikes per reading.
  strike({330, 660, 990});
  kit::Obj& plus = ui().bar.g_taps->child(ui().bar.g_taps->child_count() - 1);
  click(plus);
  EXPECT_EQ(settings().metal_per_reading, 3);
  EXPECT_EQ(text_of(ui().bar.taps_value), "3");
  EXPECT_EQ(text_of(ui().readout.caption), "TAP 1 OF 3");
  EXPECT_EQ(text_of(mv().strike_values[2]), DOT);
}

// --- texts kept clear --------------------------------------------------------

// The prompt and the failure stand alone: the column separators show only
// with columns.
TEST_F(Metal, SeparatorsShowOnlyWithColumns) {
  auto separators_shown = [&] {
    int k = 0;
    for (kit::Obj* sep : mv().separators) k += !sep->is_hidden();
    return k;
  };
  struct step {
    int kind;
    std::vector<double> modes;  // empty: no strike
    const char* status;
    int shown;
  };
  const step steps[] = {
      {RG_METAL_PLATE, {}, "Strike a bar or plate", 0},
      {RG_METAL_PLATE, {440, 660}, "", 4},
      {RG_METAL_TUBE, {}, "Strike the tube", 0},
      {RG_METAL_TUBE, {800 * 49 / 81.0, 800, 1200, 800 * 169 / 81.0}, "", 4},
      {RG_METAL_PAN, {}, "Strike the note area", 0},
      {RG_METAL_PAN, {330}, "No pan note pattern found (its octave) " DOT " lower the red line", 0},
  };
  for (const step& st : steps) {
    if (st.modes.empty()) {
      kind(st.kind);
      click(*ui().side_clear);
    } else {
      strike(st.modes);
    }
    EXPECT_EQ(text_of(mv().status), st.status) << st.kind;
    EXPECT_EQ(separators_shown(), st.shown) << st.kind << " " << st.status;
  }
}

// A strike row that would run past the side panel's edge takes the smaller
// font; one that fits keeps the panel's own.
TEST_F(Metal, StrikeRowsStayInsideTheSidePanel) {
  kind(RG_METAL_PLATE, 2);
  strike({at_cents(466.1637615180899, -49.2), 700, 900, 1100, 1300});  // A♯4 −49.2
  const double g4 = 391.99543598174927;
  strike({g4, 1.5 * g4, 2 * g4});
  kit::Label* long_row = mv().strike_values[0];
  kit::Label* short_row = mv().strike_values[1];
  EXPECT_EQ(text_of(long_row),
            "A\xE2\x99\xAF"
            "4 " MINUS "49.2  " DOT "  5 modes");
  EXPECT_LE(long_row->x() + long_row->w(), mv().side->w());
  EXPECT_EQ(long_row->font(), &rg_font_label);
  EXPECT_EQ(text_of(short_row), "G4 0.0  " DOT "  3 modes");
  EXPECT_EQ(short_row->font(), &rg_font_text);
  EXPECT_LE(short_row->x() + short_row->w(), mv().side->w());
}

// The graph caption goes where the top of the graph is free; where nothing
// is free, no marker or octave line runs through it.
TEST_F(Metal, TheGraphCaptionIsCrossedByNoMarkerOrLine) {
  auto caption_box = [&] {
    kit::Label* c = mv().graph_caption;
    return kit::Area{c->x(), c->y(), c->x() + c->w(), c->y() + rg_font_tiny.line_height};
  };
  auto crossing_markers = [&] {
    const kit::Area c = caption_box();
    int k = 0;
    auto crosses = [&](kit::Obj& b) { return !b.is_hidden() && b.x() + b.w() > c.x1 && b.x() < c.x2 && b.y() < c.y2; };
    for (auto& mk : mv().markers) k += crosses(*mk.bar);
    for (kit::Obj* o : mv().octave_lines) k += crosses(*o);
    return k;
  };
  // One mode in the middle of the axis: the right end is free, and the
  // caption ends at 588.
  strike({440});
  EXPECT_EQ(caption_box().x2, 588);
  EXPECT_EQ(crossing_markers(), 0);
  // The top mode under the right end: the caption moves to where the curve
  // stays below it.
  strike({300, 500, 2000}, {0, -3, 0});
  EXPECT_LT(caption_box().x2, 588);
  EXPECT_EQ(crossing_markers(), 0);
  // A tubular bell's modes leave no place free: the caption stays at the
  // right end and the markers under it start below it.
  kind(RG_METAL_TUBE);
  const double f4 = 800;
  strike({f4 * 49 / 81, f4, 1.5 * f4, f4 * 169 / 81, f4 * 225 / 81});
  EXPECT_EQ(caption_box().x2, 588);
  EXPECT_EQ(crossing_markers(), 0);
  EXPECT_FALSE(mv().markers[4].bar->is_hidden());
}

// Clear starts afresh on screen too: the last strike's spectrum and modes
// go, also after a visit to another view, and the next strike brings its own.
TEST_F(Metal, ClearTakesAwayTheLastSpectrum) {
  kind(RG_METAL_PAN);
  strike({330, 660, 990});
  ASSERT_EQ(text_of(mv().graph_caption), "LAST STRIKE  " DOT "  10 dB / LINE");
  click(*ui().side_clear);
  EXPECT_EQ(text_of(mv().graph_caption), "SPECTRUM");
  EXPECT_EQ(mv().curve->point_count(), 0u);
  EXPECT_EQ(text_of(ui().detail_line), DASH);
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  ++app->tap_serial;         // a tap of that view
  choose(*ui().view_dd, 6);  // Steel/Hand Pan again
  EXPECT_EQ(text_of(mv().graph_caption), "SPECTRUM");
  strike({440, 880, 1320});
  EXPECT_EQ(text_of(mv().graph_caption), "LAST STRIKE  " DOT "  10 dB / LINE");
  EXPECT_EQ(mv().curve->point_count(), size_t(ui_metal::CURVE));
  EXPECT_EQ(text_of(ui().detail_line), "440.0  " DOT "  880.0  " DOT "  1320.0 Hz");
}

TEST_F(Metal, NoValueIsNotANumberOnScreen) {
  // Garbage from an analysis that went wrong never shows as "nan".
  kind(RG_METAL_PLATE);
  strike({NAN, 440, -3, INFINITY});
  for (auto& c : mv().cols)
    for (kit::Label* l : {c.value, c.freq, c.relation}) EXPECT_EQ(text_of(l).find("nan"), std::string::npos);
  EXPECT_EQ(text_of(ui().detail_line).find("nan"), std::string::npos);
}

// A split partial shows both components and the beat period: in the detail
// line beside its stronger component, and in its average row in place of
// the spread, small enough to stay inside the side panel. The strike note,
// a pitch of no partial of its own, never shows one.
TEST_F(Metal, ASplitPartialShowsBothComponentsAndItsBeat) {
  kind(RG_METAL_CHURCH);
  const double n = 800;
  strike({n / 4, n / 2, n * 0.6, n * 0.75, n, n * 1.5, at_cents(2 * n, 20)}, {}, {0, 401, 0, 0, 801.6, 0, 0});
  ASSERT_EQ(text_of(mv().averages[2].name), "Pri");
  EXPECT_EQ(text_of(mv().averages[2].spread), "401.0 " DOT " 1.0 s");
  EXPECT_EQ(text_of(mv().averages[1].spread), "");  // the strike note, at the prime's pitch
  EXPECT_EQ(text_of(mv().averages[3].spread), "");  // the tierce rang alone
  EXPECT_EQ(text_of(mv().averages[4].spread), "801.6 " DOT " 0.6 s");
  EXPECT_EQ(text_of(ui().detail_line), "200.0  " DOT "  400.0/401.0 (beat 1.0 s)  " DOT "  480.0  " DOT "  600.0  " DOT
                                       "  800.0/801.6 (beat 0.6 s) Hz");

  // The widest a row's split gets: a component above 1000 Hz, a beat under 10 s.
  kind(RG_METAL_PLATE);
  strike({1234.5, 2469}, {}, {1236.8, 0});
  kit::Label* spread = mv().averages[0].spread;
  EXPECT_EQ(text_of(spread), "1236.8 " DOT " 0.4 s");
  EXPECT_LE(spread->x() + kit::text_width(rg_font_tiny, text_of(spread).c_str()), mv().side->w());

  // The next strike rings single: the rows show their spreads again.
  strike({1234.5, 2469});
  EXPECT_EQ(text_of(mv().averages[0].spread), "");
  EXPECT_EQ(text_of(ui().detail_line), "1234.5  " DOT "  2469.0 Hz");
}

// A strike's early value stands in grey in the slot it will take, apart
// from the strikes measured and the reading's columns; a strike that will
// begin a new reading stands alone; the full analysis takes it away.
TEST_F(Metal, EarlyValueIsGreyInTheSlotItWillTake) {
  kind(RG_METAL_PAN, 2);
  strike({330, 660, 990});
  const std::string column = text_of(mv().cols[0].value);
  const auto early = [&](double hz) {
    app->early = rg_early{};
    app->early.made = app->early.shown = app->early.counts = 1;
    app->early.view = RG_VIEW_METALS;
    app->early.note_hz = hz;
    app->early_serial++;
    pass();
  };
  const auto withdraw = [&] {  // as the full analysis does
    app->early.shown = 0;
    app->early_serial++;
  };
  early(440.0);
  EXPECT_EQ(text_of(mv().strike_values[0]), "E4 +2.0  " DOT "  note");
  EXPECT_EQ(mv().strike_values[0]->resolved_text(), RG_COL_TEXT);
  EXPECT_EQ(text_of(mv().strike_values[1]), "A4 0.0");
  EXPECT_EQ(mv().strike_values[1]->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(mv().cols[0].value), column) << "the reading is not moved by it";
  EXPECT_EQ(m().metal_strikes, 1);

  withdraw();
  strike({330, 660, 990});  // the full analysis: the reading is complete
  EXPECT_EQ(text_of(mv().strike_values[1]), "E4 +2.0  " DOT "  note");
  EXPECT_EQ(mv().strike_values[1]->resolved_text(), RG_COL_TEXT);
  early(440.0);
  EXPECT_EQ(text_of(mv().strike_values[0]), "A4 0.0");
  EXPECT_EQ(mv().strike_values[0]->resolved_text(), RG_COL_CAPTION);
  EXPECT_EQ(text_of(mv().strike_values[1]), DOT);
  // A value that could not tell a note shows nothing of its own.
  early(0.0);
  EXPECT_EQ(text_of(mv().strike_values[0]), "E4 +2.0  " DOT "  note");
}

}  // namespace
