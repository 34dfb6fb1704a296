// The shell's entry points, each on the one UI state.
#include "ui/ui.h"

#include "ui/screen_frame.h"
#include "ui/screen_state.h"
#include "ui/stretch.h"
#include "ui/top_bar.h"

namespace {

ui_state the_ui;  // the screen's one state, for the program's life

}  // namespace

ui_state& ui_get() { return the_ui; }

void rg_ui_create(kit::Display* display, rg_app* app, const rg_host_ops* ops) {
  // A new screen starts from nothing: the old state's objects belonged to
  // the old display, and a hold still running on it ends without acting.
  ui_hold_reset(the_ui);
  the_ui = ui_state{};
  if (!display || !app) return;
  the_ui.display = display;
  the_ui.app = app;
  the_ui.ops = ops;
  ui_frame_create(the_ui);
}

void rg_ui_update() { ui_frame_update(the_ui); }

void rg_ui_refresh_inputs() { ui_selector_refresh(the_ui); }

void rg_ui_input_warning(int on) { ui_selector_warning(the_ui, on != 0); }

int rg_ui_cursor_at(int x, int y) { return ui_cursor_at(the_ui, x, y); }

void rg_ui_wheel(int amount) { ui_settings_wheel(the_ui, amount); }

void rg_ui_settings_toggle() { ui_settings_toggle(the_ui); }

void rg_ui_settings_show(int section) {
  ui_settings_panel& p = the_ui.settings;
  if (!p.panel) return;
  if (p.panel->is_hidden()) ui_settings_toggle(the_ui);
  if (section >= 0 && section < UI_SECTION_COUNT && p.sections[section].body && p.sections[section].body->is_hidden())
    ui_settings_section_click(the_ui, section);
}

void rg_ui_stretch_show(int octave) { ui_stretch_show(the_ui, octave); }

void rg_ui_cut_guide_show() { ui_cut_guide_open(the_ui); }

int rg_ui_play_button_at(int* x, int* y) {
  kit::Button* play = the_ui.reference.play;
  if (!play || !play->visible() || !x || !y) return 0;
  const kit::Area a = play->coords();
  *x = (a.x1 + a.x2) / 2;
  *y = (a.y1 + a.y2) / 2;
  return 1;
}
