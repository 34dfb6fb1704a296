/*
 * Passes a changed setting to the engine, the readouts and the host's file. A view switch does its
 * own work first, then ends the same way.
 */
#include "ui/screen_state.h"

#include "ui/top_bar.h"
#include "ui/views.h"

void ui_save_settings(ui_state& ui) {
  if (ui.ops && ui.ops->save_settings) ui.ops->save_settings();
}

void ui_settings_changed(ui_state& ui, bool save) {
  rg_app_apply_settings(ui.app);
  ui.views_current = false;
  if (save) ui_save_settings(ui);
}

void ui_switch_view(ui_state& ui, int view) {
  if (!ui.app || view < 0 || view >= RG_VIEW_COUNT) return;
  rg_settings& s = ui.app->settings;
  // Choosing the view already in force resets and saves nothing; only the top bar is synced.
  if (view != s.view) {
    s.view = view;
    rg_app_reset_block(ui.app);
    if (view == RG_VIEW_METALS) rg_app_metal_rebell(ui.app);  // the strikes kept, judged for the kind
    const ui_view* row = ui_view_of(view, s.metal_kind);
    if (row && row->readout.enter) row->readout.enter(ui);
    rg_app_message(ui.app, row ? row->message : "");
    ui_settings_changed(ui, true);
  }
  ui_top_bar_sync(ui);
}
