#include "ui/screen_frame.h"

#include <cstdio>

#include "engine/glyphs.h"
#include "engine/tone.h"
#include "ui/level_panel.h"
#include "ui/makers.h"
#include "ui/screen_state.h"
#include "ui/settings_panel.h"
#include "ui/stretch.h"
#include "ui/top_bar.h"
#include "ui/views.h"

namespace {

constexpr const char* kClippingText = "Input is clipping " RG_EM_DASH " lower the input level";

kit::Obj& region(kit::Obj& scr, int x, int y, int w, int h) {
  return ui_panel(scr, x, y, w, h, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
}

void build_regions(ui_state& ui) {
  kit::Obj& scr = ui.display->screen();
  ui.reading_panel = &region(scr, 156, 118, 616, 360);

  ui.side_panel = &region(scr, 784, 118, 224, 360);
  ui.side_caption = &ui_caption(*ui.side_panel, "", 18, 18);
  ui.side_clear = &ui_button(*ui.side_panel, 146, 11, 62, 28, "Clear");

  kit::Obj& strip = region(scr, 156, 490, 852, 132);
  ui.strip = &strip;
  ui.detail_caption = &ui_caption(strip, "LAST TAP", 24, 14);
  ui.detail_line = &kit::label(strip, "")
                        .font(&rg_font_text)
                        .color(RG_COL_TEXT2)
                        .size(716, rg_font_text.line_height)
                        .long_mode(kit::LongMode::Dots)
                        .pos(112, 11);
  ui.message_line = &kit::label(strip, "")
                         .font(&rg_font_text)
                         .color(RG_COL_ORANGE)
                         .size(804, rg_font_text.line_height)
                         .long_mode(kit::LongMode::Dots)
                         .pos(24, 36);
  ui.strip_separator = &ui_panel(strip, 24, 62, 804, 1, RG_COL_RULE, 0);
}

// --- the readouts of the view table ---------------------------------------------

// Calls f once for each readout of the view table: rows that share a
// readout name the same operations.
template <class F>
void each_readout(F f) {
  size_t n = 0;
  const ui_view* rows = ui_views(n);
  for (size_t i = 0; i < n; ++i) {
    const ui_view_readout& r = rows[i].readout;
    if (!r.create) continue;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = rows[j].readout.create == r.create;
    if (!seen) f(r);
  }
}

bool frame_owned(const ui_state& ui, const kit::Obj* o) {
  return o == ui.side_caption || o == ui.side_clear || o == ui.detail_caption || o == ui.detail_line ||
         o == ui.message_line || o == ui.strip_separator;
}

// A view without a readout shows empty panels: whatever else is shown in
// them is hidden while it is in force and comes back as it was.
void park_readouts(ui_state& ui) {
  kit::Obj* regions[] = {ui.reading_panel, ui.side_panel, ui.strip};
  for (kit::Obj* r : regions) {
    if (!r) continue;
    for (size_t i = 0; i < r->child_count(); ++i) {
      kit::Obj& c = r->child(i);
      if (frame_owned(ui, &c) || c.is_hidden() || ui.parked_count >= ui_state::PARKED_MAX) continue;
      c.hidden(true);
      ui.parked[ui.parked_count++] = &c;
    }
  }
}

void unpark_readouts(ui_state& ui) {
  for (int i = 0; i < ui.parked_count; ++i) ui.parked[i]->hidden(false);
  ui.parked_count = 0;
}

// The readout of the view in force is shown, every other one hidden.
void show_readout(ui_state& ui, const ui_view& row) {
  each_readout([&](const ui_view_readout& r) {
    if (r.create != row.readout.create) r.show(ui, false);
  });
  if (row.readout.create) {
    unpark_readouts(ui);
    row.readout.show(ui, true);
  } else {
    park_readouts(ui);
    ui.side_caption->text("");
    ui.detail_line->x(112).width(716).text("");
  }
}

// --- the per-view layout and the rebuild ------------------------------------------

void layout_frame(ui_state& ui, const ui_view& row) {
  ui_top_bar_layout(ui, row);
  ui_level_layout(ui, row.view);
  ui.message_line->width(row.message_width);
  ui.strip_separator->width(row.message_width);
  ui.detail_caption->text(row.detail_caption);
  show_readout(ui, row);
  if (ui.output_mode != (row.view == RG_VIEW_REFERENCE)) {
    ui_selector_refresh(ui);
    ui_clock_update(ui);  // no input clock is shown over the output list
    ui_level_reset(ui);
  }
}

void rebuild(ui_state& ui) {
  const rg_settings& s = ui.app->settings;
  const ui_view* row = ui_view_of(s.view, s.metal_kind);
  if (!row) return;
  if (s.view != ui.last_view) {
    layout_frame(ui, *row);
    ui.last_view = s.view;
  }
  ui_top_bar_sync(ui);
  if (row->readout.rebuild) row->readout.rebuild(ui);
}

}  // namespace

void ui_frame_create(ui_state& ui) {
  if (!ui.display || !ui.app) return;
  ui.display->screen().bg(RG_COL_SCREEN).scrollable(false);
  ui_top_bar_create(ui);
  ui_selector_create(ui);
  ui_level_create(ui);
  build_regions(ui);
  ui_readout_create(ui);
  each_readout([&](const ui_view_readout& r) { r.create(ui); });
  ui_stretch_create(ui);
  ui_cut_guide_create(ui);
  ui_settings_create(ui);

  ui.app->settings.reso_method = 1;  // Resonator tune always starts measuring by taps
  ui_selector_refresh(ui);
  ui.views_current = false;
  ui_frame_update(ui);
}

void ui_frame_update(ui_state& ui) {
  if (!ui.display || !ui.app) return;
  const rg_app& a = *ui.app;
  // A reference tone plays only in its own view: anywhere else it fades out.
  // In its view the generator is handed the settings every frame, so that a
  // volume being dragged is heard at once.
  if (a.settings.view != RG_VIEW_REFERENCE)
    rg_app_tone_silence(ui.app);
  else
    rg_app_tone_publish(ui.app);

  ui_level_update(ui);
  ui_clock_update(ui);

  if (a.clipping != ui.seen_clipping) {
    bool clip = a.clipping != 0;
    ui.clip_box->bg(clip ? RG_COL_RED : RG_COL_FIELD);
    ui.clip_label->color(clip ? 0xffffff : RG_COL_CAPTION);
  }

  // A view with a follower of its own redraws at each of its changes.
  const ui_view* row = ui_view_of(a.settings.view, a.settings.metal_kind);
  if (row && row->readout.stale && row->readout.stale(ui)) ui.views_current = false;

  // Every tap's analysis runs to completion inside rg_app_audio, so a
  // changed reading serial is the sign that a tap's readout is out of date.
  if (a.reading_serial != ui.seen_reading_serial) {
    ui.seen_reading_serial = a.reading_serial;
    ui.views_current = false;
  }
  // A tap is saved once, when it is taken: judging it again (a slider, the
  // red line) changes its readout but takes no new tap.
  if (a.tap_serial != ui.seen_tap_serial) {
    ui.seen_tap_serial = a.tap_serial;
    if (!ui.first_pass && a.settings.autosave && ui.ops && ui.ops->save_tap && ui.ops->save_tap(ui.ops->user, 1)) {
      ++ui.saved_tap_count;
      ui_settings_show_saved(ui);
    }
  }
  // A tap's early value came or went: shown, but no tap of the reading, so
  // nothing is saved for it.
  if (a.early_serial != ui.seen_early_serial) {
    ui.seen_early_serial = a.early_serial;
    ui.views_current = false;
  }

  bool clipping_changed = a.clipping != ui.seen_clipping;
  if (a.message_serial != ui.seen_message_serial || clipping_changed || !ui.views_current || ui.first_pass) {
    ui.seen_message_serial = a.message_serial;
    ui.message_line->text(a.clipping ? kClippingText : a.message);
  }
  ui.seen_clipping = a.clipping;

  if (!ui.views_current) {
    rebuild(ui);
    ui.views_current = true;
  }
  ui.first_pass = false;
}

int ui_cursor_at(ui_state& ui, int x, int y) {
  if (ui.web_label && ui.web_label->is_clickable() && ui.web_label->visible()) {
    if (ui.web_label->coords().grown(6).contains(kit::Point{x, y})) return 1;
  }
  if (ui_metal_resize_cursor(ui, x, y)) return 2;
  return 0;
}
