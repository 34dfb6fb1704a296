#include "ui/screen_state.h"

#include "engine/views.h"
#include "ui/palette.h"
#include "ui/top_bar.h"
#include "ui/views.h"

int ui_save_settings(ui_state& ui) {
  if (!ui.ops || !ui.ops->save_settings) return 1;
  const int saved = ui.ops->save_settings(ui.ops->user);
  // The settings panel hides the message line: its own line, which says the
  // changes are kept, says instead why they are not.
  if (kit::Label* kept = ui.settings.kept; kept && ui.app) {
    if (saved)
      kept->text(UI_SETTINGS_KEPT).color(RG_COL_TEXT2);
    else
      kept->text(ui.app->message).color(RG_COL_ORANGE);
  }
  return saved;
}

void ui_settings_changed(ui_state& ui, bool save) {
  rg_app_apply_settings(ui.app);
  ui.views_current = false;
  if (save) ui_save_settings(ui);
}

void ui_switch_view(ui_state& ui, int view) {
  if (!ui.app || view < 0 || view >= RG_VIEW_COUNT) return;
  rg_settings& s = ui.app->settings;
  if (view != s.view) {
    rg_app_enter_view(ui.app, view, s.metal_kind);  // for the metals: the strikes kept, judged for the kind
    const ui_view* row = ui_view_of(view, s.metal_kind);
    if (row && row->readout.enter) row->readout.enter(ui);
    rg_app_message(ui.app, row ? row->message : "");
    ui_settings_changed(ui, true);
  }
  ui_top_bar_sync(ui);
}
