// The trace graph: how a note's pitch moved, as cents from its target, in a
// small box of the side panel. Sixty points from oldest to newest; the scale
// is ±5, ±10, ±25 or ±50 cents, the smallest that holds every point within
// ±50 (points further out are left out), so a small wobble stays visible.
// Sustained tune shows its last 6 s in it, Timpani tune the ring since the
// strike with two time marks; one graph serves both, in the side panel's
// container the two views share.
//
//   ui_trace_create(ui);                 // each view that shows it; made once
//   ui_trace_show(ui, true);
//   ui_trace_set(ui, history, 60, target_hz, nullptr);   // in-tune colours
//   ui_trace_marks(ui, -1, -1);          // no time marks
#pragma once

#include <cstdint>

#include "kit/kit.h"

struct ui_state;

constexpr int UI_TRACE_POINTS = 60;

struct ui_trace {
  kit::Obj* holder = nullptr;  // the side panel's container, from y 44
  kit::Obj* box = nullptr;
  kit::Label* top = nullptr;
  kit::Label* bottom = nullptr;
  kit::Obj* marks[2] = {};
  kit::Label* mark_labels[2] = {};
  kit::Obj* points[UI_TRACE_POINTS] = {};
};

// Builds the graph, hidden, in the side panel; a second call does nothing.
void ui_trace_create(ui_state& ui);
void ui_trace_show(ui_state& ui, bool on);
// Shows n (at most 60) frequencies against the target (0 or less: no
// value). Points take the in-tune colour of their cents, or one colour when
// `colour` is given.
void ui_trace_set(ui_state& ui, const double hz[], int n, double target_hz, const uint32_t* colour);
// The time marks "0.1 s" and "1 s" at points first and second; a negative
// index hides its mark.
void ui_trace_marks(ui_state& ui, int first, int second);

// The scale in cents (5, 10, 25 or 50) for these points and target.
int ui_trace_scale(const double hz[], int n, double target_hz);
// The top of a point at these cents on that scale, in the box.
int ui_trace_y(double cents, int scale);
