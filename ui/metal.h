// The struck-metal views: tubular bells, church bells, crotales, pans and
// plates on one screen, one readout in the view table for all five kinds.
//
// For a pattern kind the reading panel shows the partials that tune the
// instrument in columns around the strike note (framed in blue), each with
// how far it lies from its ideal place; for plates, the modes the strikes
// share and the pitch a listener hears with the modes that explain it. Under
// the columns the last strike's spectrum lies on a note axis with octave
// lines, markers at the modes and the red floor line the user drags to
// decide which modes count. The side panel lists the strikes and the
// averaged partials; the bottom strip holds the strike-note weight slider
// (tubular and church bells) or a hint (pans). Every rebuild recomputes all
// of it from the engine's struck-metal group (engine/metal.h); only the
// layout class and the widgets outlast a rebuild.
#pragma once

#include <array>

#include "kit/kit.h"

struct ui_state;

struct ui_metal {
  static constexpr int COLS = 5;      // columns of partials or modes
  static constexpr int MARKERS = 5;   // mode markers on the graph
  static constexpr int OCTAVES = 12;  // octave lines
  static constexpr int TICKS = 90;    // semitone ticks
  static constexpr int ROWS = 5;      // strike rows and average rows
  static constexpr int CURVE = 573;   // points of the spectrum curve

  struct column {
    kit::Label* number = nullptr;
    kit::Label* caption = nullptr;
    kit::Label* letter = nullptr;
    kit::Label* acc = nullptr;
    kit::Label* oct = nullptr;
    kit::Label* value = nullptr;
    kit::Label* freq = nullptr;
    kit::Label* relation = nullptr;
    kit::Obj* dash = nullptr;  // member of the heard pitch
  };
  struct marker {
    kit::Obj* bar = nullptr;
    kit::Label* label = nullptr;
    kit::Label* interval = nullptr;
    kit::Obj* dash = nullptr;
  };
  struct average {
    kit::Label* name = nullptr;
    kit::Label* freq = nullptr;
    kit::Label* spread = nullptr;
  };

  kit::Obj* box = nullptr;    // the reading panel's container
  kit::Obj* side = nullptr;   // the side panel's container
  kit::Obj* strip = nullptr;  // the bottom strip's group

  kit::Label* status = nullptr;
  kit::Obj* separators[COLS - 1] = {};
  kit::Obj* frame_left = nullptr;  // the strike-note frame
  kit::Obj* frame_right = nullptr;
  column cols[COLS];

  kit::Obj* graph = nullptr;
  kit::Obj* grid[4] = {};
  kit::Obj* octave_lines[OCTAVES] = {};
  kit::Label* octave_labels[OCTAVES] = {};
  kit::Obj* ticks[TICKS] = {};
  kit::Line* curve = nullptr;
  marker markers[MARKERS];
  kit::Label* graph_caption = nullptr;
  kit::Label* heard_caption = nullptr;
  kit::Label* heard_note = nullptr;
  kit::Label* heard_cents = nullptr;
  kit::Label* heard_basis = nullptr;
  kit::Label* heard_alt = nullptr;
  kit::Line* pitch_line = nullptr;
  kit::Label* pitch_letter = nullptr;
  kit::Obj* floor_area = nullptr;
  kit::Label* floor_label = nullptr;

  kit::Label* strike_numbers[ROWS] = {};
  kit::Label* strike_values[ROWS] = {};
  average averages[ROWS];

  kit::Label* weight_caption = nullptr;
  kit::Label* weight_value = nullptr;
  kit::Slider* weight = nullptr;
  kit::Label* weight_left = nullptr;
  kit::Label* weight_right = nullptr;
  kit::Label* pan_hint = nullptr;

  int layout = -1;          // layout class in force: -1 none yet, 0 plates, 1 pattern kinds
  bool floor_drag = false;  // the floor line is being dragged
  int pitch_x = 0;          // where the pitch line stands
  // Clear was pressed and no strike came since (tap_serial then): the last
  // strike's spectrum and modes are not shown.
  bool cleared = false;
  int cleared_at = 0;
};

void ui_metal_create(ui_state& ui);
void ui_metal_show(ui_state& ui, bool on);
void ui_metal_rebuild(ui_state& ui);

// 1 when the pointer at (x, y) on the screen should show the vertical-resize
// cursor: while the floor line is dragged, or over the graph while the red
// line follows "lowest" and the settings panel is hidden.
bool ui_metal_resize_cursor(ui_state& ui, int x, int y);
