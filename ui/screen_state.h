// The screen's one state: the frame's own fields and widgets, and one member
// for each part of the screen that keeps widgets of its own (the hold pool,
// the shared readout, each view's readout).
//
// Every part is handed this state: its builders and rebuilds take it as an
// argument, and its event handlers get it back from the kit's user datum
// (ui_of). The shell's entry points (ui/ui.h) hold the one instance. Nothing
// is ever deleted: views are switched by hiding and showing.
#pragma once

#include <cstdint>

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/bar_multi.h"
#include "ui/bar_single.h"
#include "ui/bar_tune.h"
#include "ui/drum.h"
#include "ui/host_ops.h"
#include "ui/makers.h"
#include "ui/metal.h"
#include "ui/readout.h"
#include "ui/settings_panel.h"
#include "ui/stretch.h"
#include "ui/cut_guide.h"
#include "ui/sustained.h"
#include "ui/timpani.h"
#include "ui/trace_graph.h"
#include "ui/reference.h"
#include "ui/resonator.h"

struct ui_state {
  kit::Display* display = nullptr;
  rg_app* app = nullptr;
  const rg_host_ops* ops = nullptr;

  bool views_current = false;  // the readouts show the engine's present state
  bool output_mode = false;    // the selector row lists outputs
  bool input_warning = false;
  int bar_view = RG_VIEW_SINGLE;  // the last of Single tone / Multi-tone shown
  int last_view = -1;             // view the frame was last laid out for
  unsigned saved_tap_count = 0;   // file pairs written by saving every tap since it was turned on (or the start)

  // Regions every view builds in (positions on the screen are the frame's).
  kit::Obj* reading_panel = nullptr;     // (156, 118) 616 × 360
  kit::Obj* side_panel = nullptr;        // (784, 118) 224 × 360
  kit::Obj* strip = nullptr;             // (156, 490) 852 × 132
  kit::Label* side_caption = nullptr;    // (18, 18) of the side panel
  kit::Button* side_clear = nullptr;     // "Clear" (146, 11) of the side panel
  kit::Label* detail_caption = nullptr;  // strip (24, 14), "LAST TAP" by default
  kit::Label* detail_line = nullptr;     // strip (112, 11), one line with "…"
  kit::Label* message_line = nullptr;    // strip (24, 36)

  // --- The frame's own state (screen_frame.cpp, top_bar.cpp, level_panel.cpp) ---

  // Meter, peak hold and maximum peak, in dBFS.
  float level_peak_db = -120.f;
  uint32_t level_peak_tick = 0;   // kit tick when level_peak_db was last raised
  float max_peak_db = -120.f;     // highest level since CLEAR PEAK
  float shown_max_peak_db = 1.f;  // value last drawn (1: nothing drawn yet)

  // Gain slider: the last input_gain_get result (0, 1, 2), 3 while it is the
  // output volume, -1 when its meaning changed and the next poll must repaint.
  int gain_state = -1;
  uint32_t gain_poll_tick = 0;
  bool gain_polled = false;

  bool threshold_drag = false;  // the press on the level panel moves the threshold

  // Engine values last seen, to act only on change.
  bool first_pass = true;
  int seen_message_serial = 0;
  int seen_clipping = -1;
  int seen_reading_serial = 0;
  int seen_tap_serial = 0;
  int seen_early_serial = 0;
  int seen_clock_state = -1;
  double seen_clock_cents = 0.0;
  bool seen_clock_output = false;

  char device_text[64] = {};  // the selector's shortened caption
  int device_listed = 0;      // host entries in the selector (0: the "No audio …" text)

  // Objects in the regions hidden while a view without a readout is shown.
  static constexpr int PARKED_MAX = 64;
  kit::Obj* parked[PARKED_MAX] = {};
  int parked_count = 0;

  // The frame's widgets.
  kit::Obj* top_bar = nullptr;
  kit::Label* web_label = nullptr;
  kit::Dropdown* view_dd = nullptr;
  kit::Obj* bar_switch = nullptr;
  kit::Button* seg_single = nullptr;
  kit::Button* seg_multi = nullptr;
  kit::Button* settings_button = nullptr;  // null when the host makes its own

  kit::Label* input_caption = nullptr;
  kit::Label* clock_label = nullptr;
  kit::Dropdown* device_dd = nullptr;
  struct stepper {
    kit::Label* caption = nullptr;
    kit::Button* minus = nullptr;
    kit::Label* value = nullptr;
    kit::Button* plus = nullptr;
  };
  stepper secondary, main_std;

  kit::Obj* level_panel = nullptr;
  kit::Label* level_caption = nullptr;
  kit::Obj* clip_box = nullptr;
  kit::Label* clip_label = nullptr;
  kit::Obj* meter_well = nullptr;
  kit::Obj* level_bar = nullptr;
  kit::Obj* peak_hold_line = nullptr;
  kit::Obj* max_peak_line = nullptr;
  kit::Obj* threshold_line = nullptr;
  kit::Obj* threshold_handle = nullptr;
  kit::Obj* thresh_tag = nullptr;
  kit::Label* thresh_value = nullptr;
  kit::Obj* peak_tag = nullptr;
  kit::Label* peak_value = nullptr;
  kit::Button* clear_peak = nullptr;
  kit::Label* gain_caption = nullptr;
  kit::Label* gain_value = nullptr;
  kit::Slider* gain_slider = nullptr;
  kit::Label* gain_note = nullptr;

  kit::Obj* strip_separator = nullptr;

  // --- The parts with widgets of their own ---
  ui_hold_state hold;          // press-and-hold (ui/makers.h)
  ui_readout readout;          // header row and big note of the reading panel (ui/readout.h)
  ui_bar bar;                  // what the two Bar tune views share (ui/bar_tune.h)
  ui_single single;            // Single tone (ui/bar_single.h)
  ui_multi multi;              // Multi-tone (ui/bar_multi.h)
  ui_settings_panel settings;  // the settings panel, hidden until opened (ui/settings_panel.h)
  ui_metal metal;              // the struck-metal views (ui/metal.h)
  ui_trace trace;              // the pitch trace of the side panel (ui/trace_graph.h)
  ui_sustained sustained;      // Sustained tune (ui/sustained.h)
  ui_timpani timpani;          // Timpani tune (ui/timpani.h)
  ui_stretch stretch;          // the stretch table editor (ui/stretch.h)
  ui_cut_guide cut;            // the cut guide, from Multi-tone (ui/cut_guide.h)
  ui_drum drum;                // Drum head tune (ui/drum.h)
  ui_reference reference;      // Reference tones (ui/reference.h)
  ui_resonator resonator;      // Resonator tune (ui/resonator.h)
};

// The state an event handler was registered with: every handler of the
// screen is given its state as the kit's user datum.
inline ui_state& ui_of(const kit::Event& e) { return *static_cast<ui_state*>(e.user); }
// The same for a handler of a control shared with other views (the frame's
// Clear): the state while the view is in force, else null.
inline ui_state* ui_of_view(const kit::Event& e, int view) {
  ui_state& ui = ui_of(e);
  return ui.app && ui.app->settings.view == view ? &ui : nullptr;
}

// Saves the settings through the host when it has the operation; 0 when the
// host could not write them (its message then says why). The settings
// panel, which covers the message line, says under its title whether
// changes are kept.
int ui_save_settings(ui_state& ui);

// The settings panel's line under its title while changes are kept.
constexpr const char* UI_SETTINGS_KEPT = "Changes take effect and are kept at once.";

// What every control ends with: the engine takes the new settings, the
// readouts follow at the next update, and (save) the file keeps them.
void ui_settings_changed(ui_state& ui, bool save);

// Switches to a view (the drop-down, the Bar tune switch and any readout
// that changes the view use this): resets the reading, posts the view's
// entry message, applies and saves the settings.
void ui_switch_view(ui_state& ui, int view);
