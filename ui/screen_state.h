// The screen's one state, shared by the frame and the view readouts.
//
// The frame (screen.cpp) owns the top bar, the selector row, the level panel,
// the bottom strip's detail and message lines and the view switching; each
// view's readout file builds its own widgets inside the frame's panels and
// rebuilds them from the engine whenever views_current is clear. Nothing is
// ever deleted: views are switched by hiding and showing.
#pragma once

#include <cstdint>

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/host_ops.h"

struct ui_state {
  kit::Display* display = nullptr;
  rg_app* app = nullptr;
  const rg_host_ops* ops = nullptr;

  bool views_current = false;  // the readouts show the engine's present state
  bool output_mode = false;    // the selector row lists outputs
  bool input_warning = false;
  int bar_view = RG_VIEW_SINGLE;  // the last of Single tone / Multi-tone shown
  int last_view = -1;             // view the frame was last laid out for
  unsigned saved_tap_count = 0;

  // Regions every view builds in (positions on the screen are the frame's).
  kit::Obj* reading_panel = nullptr;  // (156, 118) 616 × 360
  kit::Obj* side_panel = nullptr;     // (784, 118) 224 × 360
  kit::Obj* strip = nullptr;          // (156, 490) 852 × 132
  kit::Label* side_caption = nullptr; // (18, 18) of the side panel
  kit::Button* side_clear = nullptr;  // "Clear" (146, 11) of the side panel
  kit::Label* detail_caption = nullptr;  // strip (24, 14), "LAST TAP" by default
  kit::Label* detail_line = nullptr;     // strip (112, 11), one line with "…"
  kit::Label* message_line = nullptr;    // strip (24, 36)
};

// The one instance, for the program's life.
ui_state& ui_get();

// Saves the settings through the host when it has the operation.
inline void ui_save_settings(ui_state& ui) {
  if (ui.ops && ui.ops->save_settings) ui.ops->save_settings();
}

// Switches to a view (the drop-down, the Bar tune switch and any readout
// that changes the view use this).
void ui_switch_view(int view);

// Bar tune readouts: the shared header row of the reading panel, the
// Single tone and Multi-tone containers, their side-panel containers and
// bottom-strip controls. Created once inside the frame's regions; rebuilt
// from the engine by the frame's readout rebuild.
void ui_bar_create(ui_state& ui);
void ui_bar_rebuild(ui_state& ui);

// The stretch switch ("Off" / "On"): stores stretch_on, applies and saves
// the settings, and posts "Stretch table off" or "Stretch table on" when the
// value changes.
void ui_stretch_switch(ui_state& ui, int on);
