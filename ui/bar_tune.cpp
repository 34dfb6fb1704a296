// Bar tune: the Single tone and Multi-tone readouts, the side panel's
// shared rows, and the bottom strip's controls (ignore contact, taps per
// reading, note detection, locked note, stretch). Every rebuild recomputes
// what they show from the engine; the controls change a setting, apply and
// save the settings and mark the views stale.
#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"

namespace {

struct Bar {
  ui_state* ui = nullptr;  // the hold steps take no datum of their own
  // side panel, shared by Single tone and Multi-tone
  kit::Obj* side_rule = nullptr;
  kit::Label* avg_caption = nullptr;
  // bottom strip groups
  kit::Obj* g_contact = nullptr;
  kit::Obj* g_taps = nullptr;
  kit::Obj* g_detect = nullptr;
  kit::Obj* g_locked = nullptr;
  kit::Obj* g_stretch = nullptr;
  int contact_caption_w = 0;
  kit::Button* contact = nullptr;
  kit::Label* taps_caption = nullptr;
  kit::Label* taps_value = nullptr;
  kit::Button* ringing = nullptr;
  kit::Button* strongest = nullptr;
  kit::Button* lock = nullptr;
  kit::Button* locked_minus = nullptr;
  kit::Button* locked_plus = nullptr;
  kit::Label* locked_value = nullptr;
  kit::Label* stretch_file = nullptr;
  ui_off_on_pair stretch{};
};
Bar bar;

bool in_bar_view(const rg_app& app) {
  return app.settings.view == RG_VIEW_SINGLE || app.settings.view == RG_VIEW_MULTI;
}

// Every control ends the same way: the engine takes the new settings, the
// file keeps them, and the readouts follow at the next update.
void settings_changed(ui_state& ui, bool save) {
  rg_app_apply_settings(ui.app);
  if (save) ui_save_settings(ui);
  ui.views_current = false;
}

kit::Label& caption(kit::Obj& parent, const char* text, int x) {
  return kit::label(parent, text).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2).pos(x, 72);
}

kit::Obj& group(kit::Obj& strip) { return kit::obj(strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false); }

// --- control actions ------------------------------------------------------------

ui_state* live() { return bar.ui && bar.ui->app ? bar.ui : nullptr; }

void clear_clicked(const kit::Event&) {
  ui_state* ui = live();
  if (!ui || !in_bar_view(*ui->app)) return;  // the button is shared with other views
  rg_app_reset_block(ui->app);
  ui->views_current = false;
}

void contact_clicked(const kit::Event&) {
  ui_state* ui = live();
  if (!ui) return;
  rg_app* app = ui->app;
  app->settings.ignore_contact = app->settings.ignore_contact ? 0 : 1;
  // Taps measured one way are not mixed with taps measured the other.
  if (app->reading.taps_collected > 0 && !app->reading.complete) rg_app_reset_block(app);
  settings_changed(*ui, true);
  bar.contact->text(app->settings.ignore_contact ? "Auto" : "OFF").checked(app->settings.ignore_contact != 0);
}

void taps_clicked(const kit::Event& e) {
  ui_state* ui = live();
  if (!ui) return;
  const int step = e.user ? 1 : -1;
  int32_t* per = rg_app_per_reading_ptr(ui->app);
  if (!per) return;
  int v = rg_app_per_reading(ui->app) + step;
  v = v < 1 ? 1 : v > RG_MAX_TAPS ? RG_MAX_TAPS : v;
  // At either end nothing changes, so the reading in hand is kept.
  if (v == rg_app_per_reading(ui->app)) return;
  *per = v;
  rg_app_reset_block(ui->app);
  settings_changed(*ui, true);
}

void pick_clicked(const kit::Event& e) {
  ui_state* ui = live();
  if (!ui) return;
  ui->app->settings.lock = 0;
  ui->app->settings.auto_pick = e.user ? 1 : 0;
  settings_changed(*ui, true);
}

void lock_clicked(const kit::Event&) {
  ui_state* ui = live();
  if (!ui) return;
  rg_app* app = ui->app;
  rg_settings& s = app->settings;
  if (!s.lock) {
    // Lock onto what was last heard: the reading, else its newest tap.
    const rg_reading& r = app->reading;
    double hz = 0;
    if (bar_has_reading(r) && r.reading_hz > 0)
      hz = r.reading_hz;
    else if (r.taps_collected > 0 && r.taps_collected <= RG_MAX_TAPS)
      hz = r.taps[r.taps_collected - 1].hz;
    if (hz > 0) {
      rg_note n{};
      rg_app_note_for(app, &n, hz);
      s.lock_midi = n.midi;
    }
  }
  s.lock = 1;
  settings_changed(*ui, true);
}

void locked_step(int step) {
  ui_state* ui = live();
  if (!ui) return;
  ui->app->settings.lock_midi += step;  // the settings keep it within 12 … 132
  settings_changed(*ui, false);
}

void locked_release() {
  ui_state* ui = live();
  if (!ui) return;
  settings_changed(*ui, true);
}

void stretch_clicked(const kit::Event& e) {
  if (ui_state* ui = live()) ui_stretch_switch(*ui, e.user ? 1 : 0);
}

void edit_clicked(const kit::Event&) {
  if (ui_state* ui = live()) ui_stretch_edit(*ui);
}

void* const UP = reinterpret_cast<void*>(1);

// --- rebuild pieces ---------------------------------------------------------------

void note_detection(ui_state& ui) {
  const rg_settings& s = ui.app->settings;
  char name[24], text[48];
  if (s.lock) {
    ui_midi_name(name, sizeof name, s.lock_midi);
    std::snprintf(text, sizeof text, "LOCKED \xC2\xB7 %s", name);
    ui_header_mode(ui, text, RG_COL_ORANGE, true);
    bar.locked_value->text(name).color(RG_COL_TEXT);
  } else {
    ui_header_mode(ui, s.auto_pick ? "AUTO \xC2\xB7 STRONGEST" : "AUTO \xC2\xB7 RINGING", RG_COL_CAPTION, true);
    bar.locked_value->text(RG_EN_DASH).color(RG_COL_CAPTION);
  }
  bar.locked_minus->disabled(!s.lock);
  bar.locked_plus->disabled(!s.lock);
  bar.lock->checked(s.lock != 0);
  bar.ringing->checked(!s.lock && s.auto_pick == 0);
  bar.strongest->checked(!s.lock && s.auto_pick == 1);
}

void shared_groups(ui_state& ui) {
  const rg_settings& s = ui.app->settings;
  char text[48];
  std::snprintf(text, sizeof text, "%d", rg_app_per_reading(ui.app));
  bar.taps_value->text(text);
  bar.stretch.off->checked(s.stretch_on == 0);
  bar.stretch.on->checked(s.stretch_on == 1);
  ui_short_file_name(text, sizeof text, s.stretch_file, 14);
  bar.stretch_file->text(text).color(s.stretch_edited ? RG_COL_ORANGE : RG_COL_TEXT2);
}

}  // namespace

void ui_bar_create(ui_state& ui) {
  bar = Bar{};
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  ui_readout_create(ui);
  bar_single_create(ui, *ui.side_panel);
  bar_multi_create(ui, *ui.reading_panel, *ui.side_panel);

  kit::Obj& side = *ui.side_panel;
  bar.side_rule = &ui_panel(side, 18, 196, 188, 1, RG_COL_RULE, 0);
  bar.avg_caption =
      &kit::label(side, "AVERAGE").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2).pos(18, 206);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked);

  kit::Obj& strip = *ui.strip;
  // Ignore contact sound, at the right end of the detail line's row.
  kit::Obj& gc = group(strip);
  bar.g_contact = &gc;
  const char* contact_text = "IGNORE CONTACT SOUND";
  bar.contact_caption_w = kit::text_width(rg_font_label, contact_text, std::strlen(contact_text), 1);
  kit::label(gc, contact_text)
      .font(&rg_font_label)
      .color(RG_COL_CAPTION)
      .letter_space(1)
      .pos(748 - bar.contact_caption_w, 14);
  bar.contact = &ui_button(gc, 758, 6, 70, 28, "Auto");
  bar.contact->on(kit::Ev::Clicked, contact_clicked);

  kit::Obj& gt = group(strip);
  bar.g_taps = &gt;
  bar.taps_caption = &caption(gt, "TAPS PER READING", 24);
  ui_button(gt, 24, 90, 36, 32, RG_MINUS).on(kit::Ev::Clicked, taps_clicked, nullptr);
  bar.taps_value = &kit::label(gt, "1").font(&rg_font_button).color(RG_COL_TEXT).width(40).pos(62, 95);
  bar.taps_value->text_align(kit::TextAlign::Center);
  ui_button(gt, 104, 90, 36, 32, "+").on(kit::Ev::Clicked, taps_clicked, UP);

  kit::Obj& gd = group(strip);
  bar.g_detect = &gd;
  caption(gd, "NOTE DETECTION", 196);
  bar.ringing = &ui_button(gd, 196, 90, 80, 32, "Ringing");
  bar.ringing->on(kit::Ev::Clicked, pick_clicked, nullptr);
  bar.strongest = &ui_button(gd, 280, 90, 96, 32, "Strongest");
  bar.strongest->on(kit::Ev::Clicked, pick_clicked, UP);
  bar.lock = &ui_button(gd, 380, 90, 58, 32, "Lock");
  bar.lock->on(kit::Ev::Clicked, lock_clicked);

  kit::Obj& gl = group(strip);
  bar.g_locked = &gl;
  caption(gl, "LOCKED NOTE", 474);
  bar.locked_minus = &ui_button(gl, 474, 90, 36, 32, RG_MINUS);
  ui_hold(*bar.locked_minus, ui_hold_record(locked_step, locked_release, -1));
  bar.locked_value = &kit::label(gl, RG_EN_DASH).font(&rg_font_button).color(RG_COL_CAPTION).width(68).pos(512, 95);
  bar.locked_value->text_align(kit::TextAlign::Center);
  bar.locked_plus = &ui_button(gl, 582, 90, 36, 32, "+");
  ui_hold(*bar.locked_plus, ui_hold_record(locked_step, locked_release, 1));

  kit::Obj& gs = group(strip);
  bar.g_stretch = &gs;
  caption(gs, "STRETCH", 646);
  bar.stretch_file = &kit::label(gs, "").font(&rg_font_label).color(RG_COL_TEXT2).pos(728, 72);
  bar.stretch_file->size(100, rg_font_label.line_height).long_mode(kit::LongMode::Dots);
  bar.stretch = ui_off_on(gs, 646, 90, 50);
  bar.stretch.off->on(kit::Ev::Clicked, stretch_clicked, nullptr);
  bar.stretch.on->on(kit::Ev::Clicked, stretch_clicked, UP);
  ui_button(gs, 758, 90, 70, 32, "Edit").on(kit::Ev::Clicked, edit_clicked);

  bar.ui = &ui;
}

void ui_bar_rebuild(ui_state& ui) {
  if (!bar.ui || !ui.app) return;
  const int view = ui.app->settings.view;
  const bool single = view == RG_VIEW_SINGLE, multi = view == RG_VIEW_MULTI, bar_view = single || multi;

  // What each view shows of the Bar tune widgets.
  if (kit::Obj* box = ui_readout_container())
    box->hidden(!(single || view == RG_VIEW_SUSTAINED || view == RG_VIEW_TIMPANI));
  bar_single_show(single);
  bar_multi_show(multi);
  bar.side_rule->hidden(!bar_view);
  bar.avg_caption->hidden(!bar_view);
  bar.g_contact->hidden(!bar_view);
  bar.g_taps->hidden(view == RG_VIEW_SUSTAINED || view == RG_VIEW_TIMPANI);
  bar.g_detect->hidden(!single);
  bar.g_locked->hidden(!single);
  bar.g_stretch->hidden(view == RG_VIEW_DRUM);
  if (ui.detail_line) {
    ui.detail_line->x(112);
    ui.detail_line->width(bar_view ? 620 - bar.contact_caption_w : 716);
  }
  shared_groups(ui);
  if (!bar_view) return;

  if (ui.detail_caption) ui.detail_caption->text("LAST TAP");
  if (ui.side_caption) ui.side_caption->text("THIS READING");
  bar.taps_caption->text("TAPS PER READING");
  const int ic = ui.app->settings.ignore_contact;
  bar.contact->text(ic ? "Auto" : "OFF").checked(ic != 0);

  if (single) {
    note_detection(ui);
    bar_single_rebuild(ui, *bar.avg_caption);
  } else {
    ui_header_mode(ui, "MULTI-TONE", RG_COL_CAPTION, true);
    bar_multi_rebuild(ui, *bar.avg_caption);
  }
}

// --- texts both views share ---------------------------------------------------------

void bar_status_text(char* out, size_t size, const rg_reading& r, int per_reading) {
  if (!out || size == 0) return;
  const int t = r.taps_collected;
  if (r.complete && r.no_reading)
    std::snprintf(out, size, "Taps disagree \xC2\xB7 no reading");
  else if (r.complete)
    out[0] = 0;
  else if (t <= 0)
    std::snprintf(out, size, "Strike a bar");
  else if (t < per_reading)
    std::snprintf(out, size, "Tap again  \xC2\xB7  %d more", per_reading - t);
  else
    std::snprintf(out, size, "Measuring the reading" RG_ELLIPSIS);
}

void bar_average_caption(char* out, size_t size, const rg_reading& r, const char* not_complete) {
  if (!out || size == 0) return;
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
