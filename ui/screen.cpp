// The screen: building it, the per-pass update that follows the engine, the
// view switch, the frame's per-view layout, the readout rebuild, the
// settings panel's opening and closing, and the pointer hooks.
#include <cmath>
#include <cstdio>

#include "ui/makers.h"
#include "ui/screen_frame.h"
#include "ui/ui.h"

namespace {

// The one state of the screen. The event handlers and the rg_ui_ hooks take no state of their own
// and work on this object, so there is one screen at a time; rg_ui_create replaces it whole.
ui_state the_ui;

kit::Label& caption(kit::Obj& parent, const char* text, int x, int y) {
  return kit::label(parent, text).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2).pos(x, y);
}

kit::Obj& region(kit::Obj& scr, int x, int y, int w, int h) {
  return ui_panel(scr, x, y, w, h, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
}

// Positions of the panels are on the screen, those of the labels inside their panel. The gaps are
// 12 pixels: the reading panel ends at 156 + 616 = 772 and the side panel starts at 784; both end
// at 118 + 360 = 478 and the strip starts at 490. The strip ends at 156 + 852 = 1008, as the side
// panel does.
void build_regions(ui_state& ui) {
  kit::Obj& scr = ui.display->screen();
  ui.reading_panel = &region(scr, 156, 118, 616, 360);

  ui.side_panel = &region(scr, 784, 118, 224, 360);
  ui.side_caption = &caption(*ui.side_panel, "", 18, 18);
  ui.side_clear = &ui_button(*ui.side_panel, 146, 11, 62, 28, "Clear");

  kit::Obj& strip = region(scr, 156, 490, 852, 132);
  ui.strip = &strip;
  ui.detail_caption = &caption(strip, "LAST TAP", 24, 14);
  // Ends at 112 + 716 = 828, the same right edge as the message line and the separator, 24 + 804.
  // A change to one width needs the others changed too, here and in layout_frame.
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

// The toggle would open a hidden panel, so the check makes this button close only.
void on_done(const kit::Event&) {
  ui_state& ui = ui_get();
  if (ui.settings_panel && !ui.settings_panel->is_hidden()) rg_ui_settings_toggle();
}

// The settings panel's frame: it covers everything under the top bar and
// takes the clicks meant for the views below it. Its sections go into the
// scrolling column.
void build_settings_panel(ui_state& ui) {
  kit::Obj& panel = ui_panel(ui.display->screen(), 0, 68, 1024, 566, RG_COL_SCREEN, 0);
  panel.clickable(true).hidden(true);
  kit::Obj& inner = ui_panel(panel, 16, 12, 992, 542, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
  kit::label(inner, "Settings").font(&rg_font_value).color(RG_COL_TEXT).pos(24, 16);
  kit::label(inner, "Changes take effect and are kept at once.").font(&rg_font_text).color(RG_COL_TEXT2).pos(190, 26);
  ui_button(inner, 858, 16, 110, 40, "Done").on(kit::Ev::Clicked, on_done);
  ui_panel(inner, 24, 70, 944, 1, RG_COL_RULE, 0);
  // The column starts at 71, just under the one-pixel rule at 70, and ends at 541, within the
  // inner panel's height of 542. Title and Done button lie outside it and stay put while it
  // scrolls.
  kit::Obj& column = kit::obj(inner);
  column.pos(0, 71)
      .size(992, 470)
      .pad(14, 14, 24, 24)
      .flex_column(10)
      .scrollable(true)
      .clickable(false)
      .scrollbar(RG_COL_LEVEL, 153, 6);
  ui.settings_panel = &panel;
  ui.settings_column = &column;
}

// The frame's own objects are children of the same panels as the readouts, so parking has to tell
// them apart by address. Another frame object added to these panels must be listed here, or it
// vanishes with the readouts.
bool frame_owned(const ui_state& ui, const kit::Obj* o) {
  return o == ui.side_caption || o == ui.side_clear || o == ui.detail_caption || o == ui.detail_line ||
         o == ui.message_line || o == ui.strip_separator;
}

// Views whose readouts are not built yet show an empty reading panel: the
// Bar tune readouts' objects are hidden while such a view is shown and come
// back as they were.
void park_readouts(ui_state& ui) {
  kit::Obj* regions[] = {ui.reading_panel, ui.side_panel, ui.strip};
  for (kit::Obj* r : regions) {
    if (!r) continue;
    for (size_t i = 0; i < r->child_count(); ++i) {
      kit::Obj& c = r->child(i);
      // A child already hidden is not recorded, so unparking cannot reveal something its readout
      // had hidden itself. It also keeps a second parking, on going from one such view to another,
      // from listing an object twice. The count check keeps writes inside the array.
      if (frame_owned(ui, &c) || c.is_hidden() || ui.parked_count >= ui_state::PARKED_MAX) continue;
      c.hidden(true);
      ui.parked[ui.parked_count++] = &c;
    }
  }
}

// Shows exactly what was parked and empties the list; with nothing parked, as between Single and
// Multi, it does nothing.
void unpark_readouts(ui_state& ui) {
  for (int i = 0; i < ui.parked_count; ++i) ui.parked[i]->hidden(false);
  ui.parked_count = 0;
}

const char* detail_caption_for(int view) {
  switch (view) {
    case RG_VIEW_TIMPANI:
      return "STRIKE";
    case RG_VIEW_SUSTAINED:
      return "LIVE";
    case RG_VIEW_REFERENCE:
      return "TONE";
    default:
      return "LAST TAP";
  }
}

bool bar_tune(int view) { return view == RG_VIEW_SINGLE || view == RG_VIEW_MULTI; }

// Runs on a change of view, not on each rebuild, so whatever depends on more than the view belongs
// in rebuild.
void layout_frame(ui_state& ui, int view) {
  ui_top_bar_layout(ui, view);
  ui_level_layout(ui, view);
  int msg_w = view == RG_VIEW_DRUM ? 296 : 804;
  ui.message_line->width(msg_w);
  ui.strip_separator->width(msg_w);
  ui.detail_caption->text(detail_caption_for(view));
  if (bar_tune(view)) {
    unpark_readouts(ui);
  } else {
    park_readouts(ui);
    // Parking leaves the frame's lines alone, so they are cleared here, and the detail line goes
    // back to the place build_regions gave it.
    ui.side_caption->text("");
    ui.detail_line->x(112).width(716).text("");
  }
  // True when the selector's mode does not match the view. With output_mode false, going from
  // Timpani to Drum compares false with false and skips this; going to Reference compares false
  // with true and swaps the lists.
  if (ui.output_mode != (view == RG_VIEW_REFERENCE)) {
    rg_ui_refresh_inputs();
    ui_clock_update(ui);  // no input clock is shown over the output list
    // Levels measured before the swap are dropped. The shown maximum gets 1, which differs from
    // the new maximum of -120, so the two do not pass for equal.
    ui.max_peak_db = -120.f;
    ui.level_peak_db = -120.f;
    ui.shown_max_peak_db = 1.f;
    ui.gain_polled = false;
  }
}

void rebuild(ui_state& ui) {
  int view = ui.app->settings.view;
  // Another metal kind within the metals view leaves the view number as it was: the layout is
  // skipped, but the top bar is still synced below.
  if (view != ui.last_view) {
    layout_frame(ui, view);
    ui.last_view = view;
  }
  ui_top_bar_sync(ui);
  if (bar_tune(view)) ui_bar_rebuild(ui);
}

}  // namespace

ui_state& ui_get() { return the_ui; }

// metal_kind counts only for RG_VIEW_METALS, the one case that breaks out to the second switch. An
// unknown view gives an empty text, an unknown metal kind the text for plates.
const char* ui_entry_message(int view, int metal_kind) {
  switch (view) {
    case RG_VIEW_SINGLE:
      return "Single tone";
    case RG_VIEW_MULTI:
      return "Multi-tone: every ringing mode of the bar, low to high";
    case RG_VIEW_RESONATOR:
      return "Resonator tune: tap the tube's closed end";
    case RG_VIEW_SUSTAINED:
      return "Sustained tune: play a note and hold it";
    case RG_VIEW_TIMPANI:
      return "Timpani tune: strike the drum";
    case RG_VIEW_DRUM:
      return "Drum head tune: tap about an inch in from each lug in turn";
    case RG_VIEW_REFERENCE:
      return "Reference tones: choose a note and its octave, then Play or Hold to play";
    case RG_VIEW_METALS:
      break;
    default:
      return "";
  }
  switch (metal_kind) {
    case RG_METAL_TUBE:
      return "Tubular bells: the strike note, an octave below mode 4, as it sounds";
    case RG_METAL_CHURCH:
      return "Church bells: the strike note, an octave below the nominal; hum, prime and tierce against the ideal bell";
    case RG_METAL_CROTALE:
      return "Crotales: the note is the (2,0) mode; the (3,0) should be an octave above it, the (4,0) 3.5 times";
    case RG_METAL_PAN:
      return "Steel/Hand Pan: strike a note area or a handbell - the note, its octave, and its twelfth or double "
             "octave";
    default:
      return "Metal (plates and other): strike the bar or plate; up to 5 modes are read";
  }
}

// Single and Multi share entry 0, while the metals view spreads over entries 3 to 7 by metal kind:
// kind 0 gives 7, kind 1 gives 3. A kind outside 0 to 4 counts as plates.
int ui_view_entry(int view, int metal_kind) {
  switch (view) {
    case RG_VIEW_SINGLE:
    case RG_VIEW_MULTI:
      return 0;
    case RG_VIEW_RESONATOR:
      return 1;
    case RG_VIEW_TIMPANI:
      return 2;
    case RG_VIEW_METALS: {
      static constexpr int entries[5] = {7, 3, 4, 5, 6};  // plates, tubes, church, crotales, pans
      return metal_kind >= 0 && metal_kind < 5 ? entries[metal_kind] : 7;
    }
    case RG_VIEW_SUSTAINED:
      return 8;
    case RG_VIEW_DRUM:
      return 9;
    case RG_VIEW_REFERENCE:
      return 10;
    default:
      return 0;
  }
}

// The way back from ui_view_entry, with less detail: entry 0 gives whichever view bar_view holds,
// and entries 3 to 7 all give the metals view, so the metal kind must be set separately. An
// unknown entry gives -1, which ui_switch_view ignores.
int ui_entry_view(const ui_state& ui, int entry) {
  switch (entry) {
    case 0:
      return ui.bar_view;
    case 1:
      return RG_VIEW_RESONATOR;
    case 2:
      return RG_VIEW_TIMPANI;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return RG_VIEW_METALS;
    case 8:
      return RG_VIEW_SUSTAINED;
    case 9:
      return RG_VIEW_DRUM;
    case 10:
      return RG_VIEW_REFERENCE;
    default:
      return -1;
  }
}

void ui_switch_view(int view) {
  ui_state& ui = the_ui;
  if (!ui.app || view < 0 || view >= RG_VIEW_COUNT) return;
  rg_settings& s = ui.app->settings;
  if (view != s.view) {
    // Stored before the engine calls, so that whatever they read from the settings is already the
    // new view.
    s.view = view;
    rg_app_reset_block(ui.app);
    rg_app_message(ui.app, ui_entry_message(view, s.metal_kind));
    rg_app_apply_settings(ui.app);
    // Nothing is laid out here: the next rg_ui_update sees the flag, and rebuild finds the view
    // differs from last_view.
    ui.views_current = false;
    ui_save_settings(ui);
  }
  ui_top_bar_sync(ui);
}

void rg_ui_create(kit::Display* display, rg_app* app, const rg_host_ops* ops) {
  // A new screen starts from nothing: the old state's objects belonged to
  // the old display. The state goes first so that a hold ended by the
  // reset finds no engine to act on.
  the_ui = ui_state{};
  ui_hold_reset();
  // Without a display or an engine the state stays empty, and the other entry points return at
  // their null checks.
  if (!display || !app) return;
  ui_state& ui = the_ui;
  ui.display = display;
  ui.app = app;
  ui.ops = ops;

  display->screen().bg(RG_COL_SCREEN).scrollable(false);
  ui_top_bar_create(ui);
  ui_selector_create(ui);
  ui_level_create(ui);
  // The panels come before the readouts that ui_bar_create puts in them.
  build_regions(ui);
  ui_bar_create(ui);
  build_settings_panel(ui);

  app->settings.reso_method = 1;  // Resonator tune always starts measuring by taps
  rg_ui_refresh_inputs();
  ui.views_current = false;
  rg_ui_update();
}

void rg_ui_update() {
  ui_state& ui = the_ui;
  if (!ui.display || !ui.app) return;
  const rg_app& a = *ui.app;

  ui_level_update(ui);
  ui_clock_update(ui);

  // seen_clipping is not updated here: the message line below needs the same comparison, so it is
  // stored only after both have used it.
  if (a.clipping != ui.seen_clipping) {
    bool clip = a.clipping != 0;
    ui.clip_box->bg(clip ? RG_COL_RED : RG_COL_FIELD);
    ui.clip_label->color(clip ? 0xffffff : RG_COL_CAPTION);
  }

  // Every analysis runs to completion inside rg_app_audio, so a changed
  // reading serial is the one sign that the readouts are out of date.
  if (a.reading_serial != ui.seen_reading_serial) {
    ui.seen_reading_serial = a.reading_serial;
    // On the first pass the serial may differ merely because the screen is new, so no tap is saved
    // for it.
    if (!ui.first_pass && a.settings.autosave && ui.ops && ui.ops->save_tap) {
      if (ui.ops->save_tap(1)) ++ui.saved_tap_count;
    }
    ui.views_current = false;
  }

  bool clipping_changed = a.clipping != ui.seen_clipping;
  // The clipping text stands in for the engine's message without replacing it; when clipping ends,
  // the change brings a.message back.
  if (a.message_serial != ui.seen_message_serial || clipping_changed || !ui.views_current || ui.first_pass) {
    ui.seen_message_serial = a.message_serial;
    ui.message_line->text(a.clipping ? UI_CLIPPING_TEXT : a.message);
  }
  ui.seen_clipping = a.clipping;

  if (!ui.views_current) {
    // However many changes came since the last pass, they cost one rebuild. The flag is set
    // afterwards, so a view marked stale during the rebuild counts as done.
    rebuild(ui);
    ui.views_current = true;
  }
  ui.first_pass = false;
}

// Returns 1 over the web label, widened by 6 pixels on each side for easier aiming, while it is
// visible and clickable; otherwise 0.
int rg_ui_cursor_at(int x, int y) {
  ui_state& ui = the_ui;
  if (ui.web_label && ui.web_label->is_clickable() && ui.web_label->visible()) {
    if (ui.web_label->coords().grown(6).contains(kit::Point{x, y})) return 1;
  }
  return 0;
}

void rg_ui_wheel(int amount) {
  ui_state& ui = the_ui;
  if (!ui.settings_panel || !ui.settings_column || ui.settings_panel->is_hidden() || amount == 0) return;
  // Sixty pixels a step with the sign turned: an amount of 2 scrolls by -120.
  ui.settings_column->scroll_by(-60 * amount, true);
}

void rg_ui_settings_toggle() {
  ui_state& ui = the_ui;
  if (!ui.settings_panel) return;
  if (!ui.settings_panel->is_hidden()) {
    ui.settings_panel->hidden(true);
    return;
  }
  // Raised before it is shown, so that it covers its sibling objects on the screen.
  ui.settings_panel->to_front().hidden(false);
}
