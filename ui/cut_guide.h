// The cut guide on screen: where to take material off a bar so that its
// three modes reach the Multi-tone targets, from the bar's own reading.
// A full panel over the views, reached from Multi-tone's strip ("Cut
// guide"): the bar's size, material and thinnest allowed place (kept in
// the settings file); the bar's side view with its profile and the planned
// cuts; the three tuning curves on one scale with their nodes; the tapped
// and modelled modes side by side; and the plan as a table.
//
//   ui_cut_guide_create(ui);          // once, after the views
//   ui_cut_guide_button(ui, on);      // Multi-tone shows its strip's button
//   ui_cut_guide_open(ui);            // "Cut guide"
//   ui_cut_guide_rebuild(ui);         // after a reading, while it is open
//
// The model is made again when the reading or the bar changes, not on every
// pass. "Round cut" tells it the plan's first round is made: the bar keeps
// those cuts (until its size changes or "Blank"), so the plan made from the
// next tap starts from the bar as it is.
#pragma once

#include <vector>

#include "analysis/beam.h"
#include "kit/kit.h"

struct ui_state;

constexpr int UI_CUT_COLUMNS = 100;  // the side view's columns
constexpr int UI_CUT_ROWS = 9;       // plan rows shown
constexpr int UI_CUT_NODES = 9;      // 2 + 3 + 4

struct ui_cut_guide {
  kit::Obj* panel = nullptr;
  kit::Button* open = nullptr;         // in the Multi-tone strip
  kit::Label* open_caption = nullptr;  // its caption, shown with it
  kit::Label* values[5] = {};          // length, width, thickness, minimum, material
  kit::Obj* bar_cols[UI_CUT_COLUMNS] = {};
  kit::Obj* cut_cols[UI_CUT_COLUMNS] = {};
  kit::Line* curves[3] = {};
  kit::Obj* nodes[UI_CUT_NODES] = {};
  kit::Label* scale = nullptr;
  kit::Label* modes[3] = {};
  kit::Label* rows[UI_CUT_ROWS] = {};
  kit::Label* status = nullptr;
  kit::Button* round_made = nullptr;  // the first round is cut: the bar keeps it
  kit::Button* blank = nullptr;       // back to a blank of the settings' size
  int seen_serial = -1;               // the reading the model was made for
  bool stale = true;                  // the bar changed
  // The bar as cut so far (empty: a blank), for the size it was cut at.
  std::vector<double> profile;
  double profile_size[3] = {};
  std::vector<rg_cut> first_round;  // the cuts of the plan's first round
};

void ui_cut_guide_create(ui_state& ui);
void ui_cut_guide_button(ui_state& ui, bool on);
void ui_cut_guide_open(ui_state& ui);
void ui_cut_guide_rebuild(ui_state& ui);
