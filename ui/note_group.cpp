/*
 * Edits the locked note in the settings (`lock`, `lock_midi`) and shows it as two checked buttons
 * and a note name. The handlers write the settings and pass them on through ui_settings_changed,
 * with true when the change is to be saved. Refresh only reads the settings, so it has to run
 * after create, which sets the pointers it uses.
 */
#include "ui/note_group.h"

#include "engine/glyphs.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

void auto_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app || !ui.app->settings.lock) return;  // already Auto: nothing to change or save
  ui.app->settings.lock = 0;
  ui_settings_changed(ui, true);
}

void note_step(ui_state& ui, int step) {
  if (!ui.app) return;
  rg_settings& s = ui.app->settings;
  if (s.lock)
    s.lock_midi += step;  // the settings keep it within 12 … 132
  else
    s.lock = 1;
  // A held button may step many times, so steps pass false and only note_release passes true.
  ui_settings_changed(ui, false);
}

void note_release(ui_state& ui) {
  if (ui.app) ui_settings_changed(ui, true);
}

}  // namespace

void ui_note_group_create(ui_state& ui, ui_note_group& g, int dx, kit::EventCb on_lock) {
  // Reset first: without a strip, group stays null and ui_note_group_refresh returns at once.
  g = ui_note_group{};
  if (!ui.strip) return;
  kit::Obj& group = kit::obj(*ui.strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false);
  g.group = &group;
  ui_caption(group, "NOTE", 152 + dx, 72);
  g.auto_button = &ui_button(group, 152 + dx, 90, 56, 32, "Auto");
  g.auto_button->on(kit::Ev::Clicked, auto_clicked, &ui);
  g.lock = &ui_button(group, 212 + dx, 90, 56, 32, "Lock");
  g.lock->on(kit::Ev::Clicked, on_lock, &ui);
  g.minus = &ui_button(group, 276 + dx, 90, 34, 32, RG_MINUS);
  ui_hold(*g.minus, ui_hold_record(ui, note_step, note_release, -1));
  g.value = &kit::label(group, "").font(&rg_font_button).color(RG_COL_CAPTION).width(54).pos(310 + dx, 95);
  g.value->text_align(kit::TextAlign::Center);
  g.plus = &ui_button(group, 364 + dx, 90, 34, 32, "+");
  ui_hold(*g.plus, ui_hold_record(ui, note_step, note_release, 1));
}

void ui_note_group_refresh(ui_state& ui, const ui_note_group& g) {
  if (!g.group || !ui.app) return;
  const rg_settings& s = ui.app->settings;
  g.auto_button->checked(s.lock == 0);
  g.lock->checked(s.lock == 1);
  char name[24];
  ui_midi_name(name, sizeof name, s.lock_midi);
  g.value->text(name).color(s.lock ? RG_COL_TEXT : RG_COL_CAPTION);
}

void ui_note_group_lock(ui_state& ui, double hz) {
  if (!ui.app) return;
  rg_settings& s = ui.app->settings;
  // Pressing Lock while already locked keeps the user's note; so does a frequency of 0 or one that
  // is not a number.
  if (!s.lock && hz > 0) {
    rg_note n{};
    rg_app_note_for(ui.app, &n, hz);
    s.lock_midi = n.midi;
  }
  s.lock = 1;
  ui_settings_changed(ui, true);
}
