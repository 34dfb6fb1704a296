// The trace graph on a bare display, read from the widget tree: its scale,
// its points' places and colours, its labels and time marks.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/makers.h"
#include "ui/palette.h"
#include "ui/trace_graph.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

// The UTF-8 bytes of U+2212, kept as a macro so that the compiler can join it to the literal
// beside it, as in MINUS "%d c".
#define MINUS "\xE2\x88\x92"

constexpr double kA4 = 440.0;
// An octave is 1200 cents, so raised(440, 1200) gives 880 Hz and negative cents give a lower
// frequency.
double raised(double f, double cents) { return f * std::exp2(cents / 1200.0); }

class Trace : public Parts {
 protected:
  Trace() {
    // The panel goes into ui before ui_trace_create, which is handed nothing but ui; the last test
    // measures the box from this panel.
    ui.side_panel = &ui_panel(scr(), 784, 118, 224, 360, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
    ui_trace_create(ui);
    ui_trace_show(ui, true);
  }
  ui_trace& t() { return ui.trace; }
  // The 60 points as cents from the target (NAN: no value).
  void show(const std::vector<double>& cents, double target = kA4, const uint32_t* colour = nullptr) {
    // Starts at 0 Hz throughout, the value that stands for no reading, so a short list leaves the
    // remaining points hidden. Entries past UI_TRACE_POINTS are dropped.
    double hz[UI_TRACE_POINTS] = {};
    for (size_t i = 0; i < cents.size() && i < UI_TRACE_POINTS; ++i)
      hz[i] = std::isnan(cents[i]) ? 0.0 : raised(target > 0 ? target : kA4, cents[i]);
    ui_trace_set(ui, hz, UI_TRACE_POINTS, target, colour);
  }
  int y_of(int i) { return t().points[i]->coords().y1 - t().box->coords().y1; }
};

TEST_F(Trace, ScaleGrowsInFourSteps) {
  struct Case {
    std::vector<double> cents;
    int scale;
  };
  // The largest deviation within ±50 c picks the step: 3.0 gives 5, 6.0 gives 10, 12.0 gives 25
  // and 40.0 gives 50. With no points the scale rests at 5.
  const Case cases[] = {
      {{0.5, -2.9, 3.0, 1.0}, 5},  // within ±3: ±5
      {{0.5, -2.9, 12.0, 1.0}, 25},
      {{-6.0, 2.0}, 10},
      {{-40.0, 2.0}, 50},
      {{80.0, -7.0}, 10},  // beyond ±50 c: left out, the others set the scale
      {{-49.9}, 50},
      {{}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    show(c.cents);
    char top[16], bottom[16];
    std::snprintf(top, sizeof top, "+%d c", c.scale);
    std::snprintf(bottom, sizeof bottom, MINUS "%d c", c.scale);
    EXPECT_EQ(text_of(t().top), top);
    EXPECT_EQ(text_of(t().bottom), bottom);
    // Asks ui_trace_scale directly with just the listed values, where show() pads to the full
    // count; both ways must agree, also for an empty list.
    std::vector<double> hz;
    for (double v : c.cents) hz.push_back(raised(kA4, v));
    EXPECT_EQ(ui_trace_scale(hz.data(), int(hz.size()), kA4), c.scale);
  }
}

TEST_F(Trace, PointsPlacedAndColouredByTheirCents) {
  // +w at y 5, 0 at 67, −w at 129 of the 136 px box.
  EXPECT_EQ(ui_trace_y(25.0, 25), 5);
  EXPECT_EQ(ui_trace_y(0.0, 25), 67);
  EXPECT_EQ(ui_trace_y(-25.0, 25), 129);
  EXPECT_EQ(ui_trace_y(12.0, 25), 38);  // 67 − trunc(12 / 25 × 62)
  // Point i at x 4 + 3i.
  show({24.9, 0.0, -24.9, 12.0, -0.04, -0.06, NAN, 80.0, -51.0});
  // Colour follows the cents, not the pixel row: −0.04 and −0.06 c both truncate to y 67, yet the
  // first is green and the second orange.
  const struct {
    int i;
    bool shown;
    int y;
    uint32_t colour;
  } cases[] = {
      {0, true, 6, RG_COL_GREEN},  // 24.9 c: 67 − trunc(61.75)
      {1, true, 67, RG_COL_GREEN},
      {2, true, 128, RG_COL_ORANGE},
      {3, true, 38, RG_COL_GREEN},
      {4, true, 67, RG_COL_GREEN},
      {5, true, 67, RG_COL_ORANGE},
      {6, false, 0, 0},
      {7, false, 0, 0},
      {8, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    kit::Obj& p = *t().points[c.i];
    EXPECT_EQ(p.visible(), c.shown);
    // Hidden rows carry zeros as fillers for y and colour, so there is nothing more to compare.
    if (!c.shown) continue;
    EXPECT_EQ(p.coords().x1 - t().box->coords().x1, 4 + 3 * c.i);
    EXPECT_EQ(y_of(c.i), c.y);
    EXPECT_EQ(p.resolved_bg(), c.colour);
  }
  EXPECT_EQ(text_of(t().top), "+25 c");
  for (int i = 9; i < UI_TRACE_POINTS; ++i) EXPECT_FALSE(t().points[i]->visible()) << i;

  const uint32_t grey = RG_COL_CAPTION;  // as Timpani tune draws a ring that is not live
  // Without the override these two would differ, −10 c orange and +10 c green; the passed colour
  // replaces both.
  show({-10.0, 10.0}, kA4, &grey);
  EXPECT_EQ(t().points[0]->resolved_bg(), grey);
  EXPECT_EQ(t().points[1]->resolved_bg(), grey);
}

TEST_F(Trace, WithoutATargetNothingIsShown) {
  // show() falls back to A4 for the frequencies, so the points hold real values and only the zero
  // target hides them.
  show({0.0, 1.0, 2.0}, 0.0);
  EXPECT_EQ(text_of(t().top), "");
  EXPECT_EQ(text_of(t().bottom), "");
  for (kit::Obj* p : t().points) EXPECT_FALSE(p->visible());
}

TEST_F(Trace, BoxZeroLineAndTimeMarks) {
  kit::Area box = t().box->coords(), panel = ui.side_panel->coords();
  // The extra 1 takes off the panel's border.
  EXPECT_EQ(box.x1 - panel.x1 - 1, 18);
  EXPECT_EQ(box.y1 - panel.y1 - 1, 44 + 4);
  EXPECT_EQ(t().box->w(), 188);
  EXPECT_EQ(t().box->h(), 136);
  for (int k = 0; k < 2; ++k) EXPECT_FALSE(t().marks[k]->visible());
  ui_trace_marks(ui, 3, 30);
  EXPECT_TRUE(t().marks[0]->visible());
  // Marks are given as point indexes and stand one pixel right of that point's left edge: index 30
  // is at 95, its point at 94.
  EXPECT_EQ(t().marks[0]->coords().x1 - box.x1, 5 + 3 * 3);
  EXPECT_EQ(t().marks[1]->coords().x1 - box.x1, 5 + 3 * 30);
  EXPECT_EQ(text_of(t().mark_labels[0]), "0.1 s");
  EXPECT_EQ(t().mark_labels[1]->coords().x1 - box.x1, 5 + 3 * 30 + 4);
  EXPECT_EQ(t().mark_labels[1]->coords().y1 - box.y1, 120);
  // Both marks are showing by now, so −1 has to hide them again.
  ui_trace_marks(ui, -1, -1);
  EXPECT_FALSE(t().marks[1]->visible());
  EXPECT_FALSE(t().mark_labels[1]->visible());
}

}  // namespace
