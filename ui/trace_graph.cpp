/*
 * Draws up to sixty frequencies as dots around a centre line that stands for the target. The
 * widgets are made once and reused: ui_trace_set picks the scale from the whole set, then moves,
 * colours or hides each dot, and ui_trace_marks places the two time lines on the same horizontal
 * spacing. Showing the holder is separate from filling it, so data may be set while the graph is
 * hidden, but only after ui_trace_create has built it.
 */
#include "ui/trace_graph.h"

#include <cmath>
#include <cstdio>

#include "analysis/cents.h"
#include "engine/glyphs.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

constexpr int kBoxW = 188, kBoxH = 136;           // the graph box
constexpr double kFirstScale = 5.0;               // cents either side of the centre line at first
constexpr double kScales[] = {10.0, 25.0, 50.0};  // the steps it grows by
constexpr double kOffGraphCents = 50.0;           // points further out are left out
constexpr int kEdgePx = 6;                        // a full-scale point stays this far inside the box

// Dots are 3 px wide and touch: the last, at 4 + 3 * 59 = 181, ends at 184 and leaves the same 4
// px margin as the first.
int point_x(int i) { return 4 + 3 * i; }

// Cents of a point from the target; false when it has no value.
bool cents_of(double hz, double target_hz, double& c) {
  // The negated tests also turn NaN away; c is not written in that case.
  if (!(hz > 0) || !(target_hz > 0)) return false;
  c = rg_cents(hz, target_hz);
  return std::isfinite(c);
}

}  // namespace

int ui_trace_scale(const double hz[], int n, double target_hz) {
  double w = kFirstScale;
  for (int i = 0; hz && i < n; ++i) {
    double c;
    // The scale only grows, and points off the graph do not widen it. Cents of 3, -12 and 7 give
    // 5, then 25, then still 25; with no usable point it stays at 5.
    if (!cents_of(hz[i], target_hz, c) || std::fabs(c) > kOffGraphCents || std::fabs(c) <= w) continue;
    for (double s : kScales)
      if (s >= std::fabs(c)) {
        w = s;
        break;
      }
  }
  return static_cast<int>(w);
}

int ui_trace_y(double cents, int scale) {
  // The result is a dot's top edge, one pixel above the centre line at 68, so that a 3 px dot at 0
  // cents sits centred on it at 67. Full scale moves it 62 px, to 5 or 129. Truncating toward zero
  // keeps equal sharp and flat values equally far from the line.
  return kBoxH / 2 - 1 - static_cast<int>(std::trunc(cents / scale * (kBoxH / 2 - kEdgePx)));
}

void ui_trace_create(ui_state& ui) {
  ui_trace& t = ui.trace;
  // Without a side panel nothing is built and holder stays null, so a later call can still do it.
  if (t.holder || !ui.side_panel) return;
  kit::Obj& holder = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  t.holder = &holder;
  kit::Obj& box = ui_panel(holder, 18, 4, kBoxW, kBoxH, RG_COL_SCREEN, 6);
  t.box = &box;
  ui_panel(box, 0, kBoxH / 2, kBoxW, 1, RG_COL_RULE, 0);
  t.top = &kit::label(box, "").font(&rg_font_tiny).color(RG_COL_CAPTION).pos(6, 3);
  t.bottom = &kit::label(box, "").font(&rg_font_tiny).color(RG_COL_CAPTION).pos(6, 120);
  // The marks first, so the points lie over them.
  const char* mark_text[2] = {"0.1 s", "1 s"};
  for (int k = 0; k < 2; ++k) {
    t.marks[k] = &ui_panel(box, 0, 0, 1, kBoxH, RG_COL_RULE, 0);
    t.marks[k]->hidden(true);
    t.mark_labels[k] = &kit::label(box, mark_text[k]).font(&rg_font_tiny).color(RG_COL_CAPTION).pos(0, 120);
    t.mark_labels[k]->hidden(true);
  }
  for (int i = 0; i < UI_TRACE_POINTS; ++i) {
    t.points[i] = &ui_panel(box, point_x(i), 0, 3, 3, RG_COL_GREEN, 1);
    t.points[i]->hidden(true);
  }
  holder.hidden(true);
}

void ui_trace_show(ui_state& ui, bool on) {
  if (ui.trace.holder) ui.trace.holder->hidden(!on);
}

void ui_trace_set(ui_state& ui, const double hz[], int n, double target_hz, const uint32_t* colour) {
  ui_trace& t = ui.trace;
  if (!t.box) return;
  if (n > UI_TRACE_POINTS) n = UI_TRACE_POINTS;
  const int w = ui_trace_scale(hz, n, target_hz);
  for (int i = 0; i < UI_TRACE_POINTS; ++i) {
    double c = 0;
    // Slots from n on are hidden too, or dots of an earlier, longer set would remain.
    const bool shown = i < n && hz && cents_of(hz[i], target_hz, c) && std::fabs(c) <= kOffGraphCents;
    t.points[i]->hidden(!shown);
    if (!shown) continue;
    t.points[i]->pos(point_x(i), ui_trace_y(c, w));
    t.points[i]->bg(colour ? *colour : ui_in_tune_colour(c));
  }
  char top[16] = "", bottom[16] = "";
  // Without a target the scale means nothing, so both labels are emptied.
  if (target_hz > 0) {
    std::snprintf(top, sizeof top, "+%d c", w);
    std::snprintf(bottom, sizeof bottom, RG_MINUS "%d c", w);
  }
  t.top->text(top);
  t.bottom->text(bottom);
}

void ui_trace_marks(ui_state& ui, int first, int second) {
  ui_trace& t = ui.trace;
  if (!t.box) return;
  const int at[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    const bool shown = at[k] >= 0 && at[k] < UI_TRACE_POINTS;
    // One pixel right of point_x, which puts the 1 px line through the middle of its dot: index 6
    // gives 23, and the dot covers 22 to 24.
    const int x = 5 + 3 * at[k];
    t.marks[k]->hidden(!shown).x(x);
    t.mark_labels[k]->hidden(!shown).x(x + 4);
  }
}
