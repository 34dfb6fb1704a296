/*
 * Builds the control strip shared by the single-tone and multi-tone readouts, turns its button
 * presses into settings, and shows or repaints whichever of the two the current view calls for. A
 * handler writes the setting, drops the collected taps where old and new ones must not mix, and
 * reports the change through ui_settings_changed; the rebuild functions then read the settings
 * back into the widgets. ui_bar_create has to succeed first, since showing and rebuilding return
 * early while its widget pointers are null. The text helpers at the end depend only on their
 * arguments, so both readouts word their states alike.
 */
#include "ui/bar_tune.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/cents.h"
#include "engine/glyphs.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui/settings_panel.h"
#include "ui/stretch.h"

namespace {

// Groups all cover the same area from the strip's origin, so children are placed in strip
// coordinates and hiding a group hides its controls together. As the groups overlap, they must not
// be clickable themselves, or one could take presses meant for another's buttons.
kit::Obj& group(kit::Obj& strip) { return kit::obj(strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false); }

// --- control actions ------------------------------------------------------------

// The handlers' datum is the screen's state; ui_of gives it back.
ui_state* live(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // Null while no app is attached; each handler, or the helper it passes the result to, tests for
  // that first.
  return ui.app ? &ui : nullptr;
}

void clear_clicked(const kit::Event& e) {
  ui_state* ui = live(e);
  if (!ui || !ui_bar_tune_view(ui->app->settings.view)) return;  // the button is the frame's, shared with other views
  rg_app_reset_block(ui->app);
  // No setting changed, so ui_settings_changed is not called; this flag marks the views as out of
  // date instead.
  ui->views_current = false;
}

void contact_clicked(const kit::Event& e) {
  ui_state* ui = live(e);
  if (!ui) return;
  ui_bar_set_contact(*ui, ui->app->settings.ignore_contact ? 0 : 1);
  ui_settings_sync(*ui);  // the settings panel shows the same setting
}

void taps_step(ui_state* ui, int step) {
  if (!ui) return;
  int32_t* per = rg_app_per_reading_ptr(ui->app);
  if (!per) return;
  int v = rg_app_per_reading(ui->app) + step;
  // The upper limit is also the size of the views' row arrays. Stepping down from 1 gives 0, which
  // is clamped back to 1 and so leaves through the test below without a reset.
  v = v < 1 ? 1 : v > RG_MAX_TAPS ? RG_MAX_TAPS : v;
  // At either end nothing changes, so the reading in hand is kept.
  if (v == rg_app_per_reading(ui->app)) return;
  *per = v;
  // Comes after the new count is stored, so that what follows works with that count.
  rg_app_reset_block(ui->app);
  // The struck-metal reading is judged again with the new count.
  if (ui->app->settings.view == RG_VIEW_METALS) rg_app_metal_rechoose(ui->app);
  ui_settings_changed(*ui, true);
}
void taps_minus_clicked(const kit::Event& e) { taps_step(live(e), -1); }
void taps_plus_clicked(const kit::Event& e) { taps_step(live(e), 1); }

// Leaves the lock as well as choosing the automatic mode, because a set lock overrides auto_pick
// in the display. lock_midi is untouched, so a later Lock with nothing heard returns to the old
// note.
void pick(ui_state* ui, int strongest) {
  if (!ui) return;
  ui->app->settings.lock = 0;
  ui->app->settings.auto_pick = strongest;
  ui_settings_changed(*ui, true);
}
void ringing_clicked(const kit::Event& e) { pick(live(e), 0); }
void strongest_clicked(const kit::Event& e) { pick(live(e), 1); }

// Lock is not a toggle: pressing it while locked keeps the locked note, and only Ringing or
// Strongest releases it here.
void lock_clicked(const kit::Event& e) {
  ui_state* ui = live(e);
  if (!ui) return;
  rg_app* app = ui->app;
  rg_settings& s = app->settings;
  if (!s.lock) {
    // Lock onto what was last heard: the reading, else its newest tap.
    const rg_reading& r = app->reading;
    double hz = 0;
    // An agreed reading wins over a single tap. Without one, three collected taps give taps[2],
    // the newest; the range test keeps that index inside the array.
    if (ui_bar_has_reading(r) && r.reading_hz > 0)
      hz = r.reading_hz;
    else if (r.taps_collected > 0 && r.taps_collected <= RG_MAX_TAPS)
      hz = r.taps[r.taps_collected - 1].hz;
    // With nothing heard hz stays 0 and the previous lock_midi is kept, yet the lock is still set
    // below.
    if (hz > 0) {
      rg_note n{};
      rg_app_note_for(app, &n, hz);
      s.lock_midi = n.midi;
    }
  }
  s.lock = 1;
  ui_settings_changed(*ui, true);
}

void locked_step(ui_state& ui, int step) {
  if (!ui.app) return;
  // Steps during a hold report the change with false; locked_release reports it once more with
  // true at the end.
  ui.app->settings.lock_midi += step;  // the settings keep it within 12 … 132
  ui_settings_changed(ui, false);
}

void locked_release(ui_state& ui) {
  if (ui.app) ui_settings_changed(ui, true);
}

// --- rebuild pieces ---------------------------------------------------------------

void note_detection(ui_state& ui) {
  ui_bar& bar = ui.bar;
  const rg_settings& s = ui.app->settings;
  char name[24], text[48];
  if (s.lock) {
    ui_midi_name(name, sizeof name, s.lock_midi);
    std::snprintf(text, sizeof text, "LOCKED " RG_MIDDLE_DOT " %s", name);
    ui_header_mode(ui, text, RG_COL_ORANGE, true);
    bar.locked_value->text(name).color(RG_COL_TEXT);
  } else {
    ui_header_mode(ui, s.auto_pick ? "AUTO " RG_MIDDLE_DOT " STRONGEST" : "AUTO " RG_MIDDLE_DOT " RINGING",
                   RG_COL_CAPTION, true);
    bar.locked_value->text(RG_EN_DASH).color(RG_COL_CAPTION);
  }
  // locked_step does not look at the lock itself, so disabling the buttons is what keeps the note
  // still while unlocked.
  bar.locked_minus->disabled(!s.lock);
  bar.locked_plus->disabled(!s.lock);
  bar.lock->checked(s.lock != 0);
  bar.ringing->checked(!s.lock && s.auto_pick == 0);
  bar.strongest->checked(!s.lock && s.auto_pick == 1);
}

void shared_groups(ui_state& ui) {
  ui_bar& bar = ui.bar;
  const rg_settings& s = ui.app->settings;
  char text[48];
  std::snprintf(text, sizeof text, "%d", rg_app_per_reading(ui.app));
  bar.taps_value->text(text);
  ui_stretch_group_refresh(ui, bar.stretch);
  const int ic = s.ignore_contact;
  bar.contact->text(ic ? "Auto" : "OFF").checked(ic != 0);
}

// --- the strip's groups -------------------------------------------------------------

// Ignore contact sound, at the right end of the detail line's row.
void create_contact(ui_state& ui) {
  ui_bar& bar = ui.bar;
  kit::Obj& g = group(*ui.strip);
  bar.g_contact = &g;
  const char* text = "IGNORE CONTACT SOUND";
  // Measured with the same font and letter spacing as the label below, so the caption ends at x
  // 748, 10 px before the button. ui_bar_show takes the same width off the detail line.
  bar.contact_caption_w = kit::text_width(rg_font_label, text, 1);
  kit::label(g, text).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1).pos(748 - bar.contact_caption_w, 14);
  bar.contact = &ui_button(g, 758, 6, 70, 28, "Auto");
  bar.contact->on(kit::Ev::Clicked, contact_clicked, &ui);
}

void create_taps(ui_state& ui) { ui.bar.g_taps = &ui_taps_group(ui, ui.bar.taps_value); }

void create_detection(ui_state& ui) {
  ui_bar& bar = ui.bar;
  kit::Obj& g = group(*ui.strip);
  bar.g_detect = &g;
  ui_caption(g, "NOTE DETECTION", 196, 72);
  bar.ringing = &ui_button(g, 196, 90, 80, 32, "Ringing");
  bar.ringing->on(kit::Ev::Clicked, ringing_clicked, &ui);
  bar.strongest = &ui_button(g, 280, 90, 96, 32, "Strongest");
  bar.strongest->on(kit::Ev::Clicked, strongest_clicked, &ui);
  bar.lock = &ui_button(g, 380, 90, 58, 32, "Lock");
  bar.lock->on(kit::Ev::Clicked, lock_clicked, &ui);
}

void create_locked(ui_state& ui) {
  ui_bar& bar = ui.bar;
  kit::Obj& g = group(*ui.strip);
  bar.g_locked = &g;
  ui_caption(g, "LOCKED NOTE", 474, 72);
  bar.locked_minus = &ui_button(g, 474, 90, 36, 32, RG_MINUS);
  ui_hold(*bar.locked_minus, ui_hold_record(ui, locked_step, locked_release, -1));
  bar.locked_value = &kit::label(g, RG_EN_DASH).font(&rg_font_button).color(RG_COL_CAPTION).width(68).pos(512, 95);
  bar.locked_value->text_align(kit::TextAlign::Center);
  bar.locked_plus = &ui_button(g, 582, 90, 36, 32, "+");
  ui_hold(*bar.locked_plus, ui_hold_record(ui, locked_step, locked_release, 1));
}

}  // namespace

// Needs ui.strip to exist. The value label is handed back through the reference because the caller
// has to keep it up to date; its "1" is only the initial text.
kit::Obj& ui_taps_group(ui_state& ui, kit::Label*& value, const char* caption_text) {
  kit::Obj& g = group(*ui.strip);
  ui_caption(g, caption_text, 24, 72);
  ui_button(g, 24, 90, 36, 32, RG_MINUS).on(kit::Ev::Clicked, taps_minus_clicked, &ui);
  value = &kit::label(g, "1").font(&rg_font_button).color(RG_COL_TEXT).width(40).pos(62, 95);
  value->text_align(kit::TextAlign::Center);
  ui_button(g, 104, 90, 36, 32, "+").on(kit::Ev::Clicked, taps_plus_clicked, &ui);
  return g;
}

void ui_bar_create(ui_state& ui) {
  // Cleared before the test, so a failed create leaves null pointers that the later calls
  // recognise.
  ui.bar = ui_bar{};
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  ui_single_create(ui);
  ui_multi_create(ui);

  ui_bar& bar = ui.bar;
  kit::Obj& side = *ui.side_panel;
  // The rule and caption sit on the side panel itself, outside both views' containers, so they
  // serve either view. Those containers start at y 44, which puts an average at their y 180 at 224
  // here, below the caption.
  bar.side_rule = &ui_panel(side, 18, 196, 188, 1, RG_COL_RULE, 0);
  bar.avg_caption = &ui_caption(side, "AVERAGE", 18, 206);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked, &ui);

  create_contact(ui);
  create_taps(ui);
  create_detection(ui);
  create_locked(ui);
  ui_stretch_group_create(ui, bar.stretch);
  ui_bar_show(ui, false);
}

// Visibility follows from settings.view at the time of the call, so a change of view needs another
// call. With on false both views are hidden, whatever the setting.
void ui_bar_show(ui_state& ui, bool on) {
  ui_bar& bar = ui.bar;
  if (!bar.side_rule || !ui.app) return;
  const int view = ui.app->settings.view;
  const bool single = on && view == RG_VIEW_SINGLE, multi = on && view == RG_VIEW_MULTI;
  ui_big_note_show(ui, single);
  ui_single_show(ui, single);
  ui_multi_show(ui, multi);
  for (kit::Obj* o :
       {bar.side_rule, static_cast<kit::Obj*>(bar.avg_caption), bar.g_contact, bar.g_taps, bar.stretch.group})
    o->hidden(!on);
  bar.g_detect->hidden(!single);
  bar.g_locked->hidden(!single);
  if (!on) return;
  if (ui.side_caption) ui.side_caption->text("THIS READING");
  // The detail line makes room for the ignore-contact group at its right.
  if (ui.detail_line) ui.detail_line->x(112).width(620 - bar.contact_caption_w);
}

void ui_bar_rebuild(ui_state& ui) {
  if (!ui.bar.side_rule || !ui.app) return;
  shared_groups(ui);
  if (ui.app->settings.view == RG_VIEW_SINGLE) {
    note_detection(ui);
    // Has to run before the unresolved mark, which applies to the note this call writes.
    ui_single_rebuild(ui);
    // The reading holds a tap whose close tones the fit could not separate.
    if (ui_last_tap_unresolved(*ui.app)) ui_big_note_unresolved(ui);
  } else if (ui.app->settings.view == RG_VIEW_MULTI) {
    ui_header_mode(ui, "MULTI-TONE", RG_COL_CAPTION, true);
    ui_multi_rebuild(ui);
  }
}

// Switches only the tap count and stretch groups, leaving detection, locked note and contact as
// they are.
void ui_bar_strip_show(ui_state& ui, bool on) {
  if (!ui.bar.g_taps) return;
  ui.bar.g_taps->hidden(!on);
  ui.bar.stretch.group->hidden(!on);
}

void ui_bar_strip_refresh(ui_state& ui) {
  if (ui.bar.g_taps && ui.app) shared_groups(ui);
}

// --- texts both views share ---------------------------------------------------------

void ui_bar_status_text(char* out, size_t size, const rg_reading& r, int per_reading, const char* idle) {
  // The order of the tests matters: a finished reading is settled before taps are counted. With 4
  // taps per reading and 1 collected the text asks for 3 more; with all 4 in but the reading not
  // complete, it says measuring.
  if (!out || size == 0) return;
  const int t = r.taps_collected;
  if (r.complete && r.no_reading)
    std::snprintf(out, size, "Taps disagree " RG_MIDDLE_DOT " no reading");
  else if (r.complete)
    out[0] = 0;
  else if (t <= 0)
    std::snprintf(out, size, "%s", idle ? idle : "");
  else if (t < per_reading)
    std::snprintf(out, size, "Tap again  " RG_MIDDLE_DOT "  %d more", per_reading - t);
  else
    std::snprintf(out, size, "Measuring the reading" RG_ELLIPSIS);
}

// size is the capacity of each buffer, not of both together, so off and level must be equally
// large. The cents become NAN when either frequency is not positive.
void ui_bar_close_tone(char* off, char* level, size_t size, const rg_analysis& a) {
  const double cents = (a.close_hz > 0 && a.freq_hz > 0) ? rg_cents(a.close_hz, a.freq_hz) : NAN;
  ui_signed_whole(off, size, cents, " c");
  ui_signed_whole(level, size, a.close_db, " dB");
}

void ui_bar_average_caption(char* out, size_t size, const rg_reading& r, const char* not_complete) {
  if (!out || size == 0) return;
  // Rejected taps still count in taps_collected: 4 collected with 1 rejected reads "AVERAGE OF 3
  // OF 4 TAPS".
  const int t = r.taps_collected;
  if (!r.complete)
    std::snprintf(out, size, "%s", not_complete ? not_complete : "");
  else if (r.no_reading)
    std::snprintf(out, size, "NO AGREEMENT");
  else if (r.rejected_count > 0)
    std::snprintf(out, size, "AVERAGE OF %d OF %d TAPS", t - r.rejected_count, t);
  else
    std::snprintf(out, size, "AVERAGE OF %d TAP%s", t, t == 1 ? "" : "S");
}

void ui_bar_set_contact(ui_state& ui, int on) {
  if (!ui.app) return;
  rg_app* app = ui.app;
  // Stored before the reset, so new taps start under the new setting. A complete reading is kept,
  // as no further taps would be mixed into it.
  app->settings.ignore_contact = on ? 1 : 0;
  // Taps measured one way are not mixed with taps measured the other.
  if (app->reading.taps_collected > 0 && !app->reading.complete) rg_app_reset_block(app);
  ui_settings_changed(ui, true);
  if (ui.bar.contact) ui.bar.contact->text(on ? "Auto" : "OFF").checked(on != 0);
}
