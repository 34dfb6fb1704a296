/*
 * Builds the 68 px header and the selector row below it, then keeps both in step with the app's
 * settings and the host's device lists. The create functions store their widgets in ui_state; the
 * layout, sync, refresh and clock functions later change those stored widgets and skip the work
 * while they are missing. Control runs the other way from the handlers, which write a setting or
 * call a host operation and leave the rest to ui_switch_view or ui_settings_changed. The flag
 * output_mode, derived from the view in ui_selector_refresh, decides whether device choices, the
 * warning and the clock apply, so a change of view needs that refresh.
 */
#include "ui/top_bar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/screen_frame.h"
#include "ui/screen_state.h"
#include "ui/views.h"

namespace {

constexpr const char* kTitle = "Veldane Percussive Ringora";
constexpr const char* kWebText = "veldane-percussive.example";
constexpr const char* kWebUrl = "https://veldane-percussive.example/ringora";

constexpr uint32_t kWhite = 0xffffff;           // the open lists and the chosen segment's text on the top bar
constexpr int kSecondaryX = 352, kMainX = 692;  // the two tuning-standard steppers
constexpr int kOptionsBytes = 2048;             // the joined device list, with its terminating zero
constexpr size_t kDeviceCaptionMax = 20;        // device names longer than this are shortened in the caption
constexpr double kClockRedrawCents = 0.005;     // a smaller move of the clock estimate is not redrawn
constexpr double kClockZeroCents = 0.05;        // below this the clock reads "0.0 c"
constexpr double kClockWholeCents = 9.95;       // from here (10.0 at one decimal) the clock reads whole cents
constexpr double kGridSlack = 1e-6;             // a standard already on the 0.5 Hz grid stays on it

// --- top bar ------------------------------------------------------------------

void on_web_click(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (ui.ops && ui.ops->open_url) ui.ops->open_url(ui.ops->user, kWebUrl);
}

// Metal entries carry a kind as well as a view, so the same view can be chosen again with a
// different kind. The kind is stored before the switch, so that the code behind ui_switch_view
// finds the new one. The old view is tested before switching too, because afterwards it could no
// longer tell a change of kind from an arrival from elsewhere.
void on_view_chosen(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  const ui_view* row = ui_entry_row(static_cast<kit::Dropdown*>(e.target)->selected());
  if (!ui.app || !row) return;
  rg_settings& s = ui.app->settings;
  if (row->metal_kind >= 0) {
    bool changed = s.metal_kind != row->metal_kind;
    s.metal_kind = row->metal_kind;
    if (changed && s.view == RG_VIEW_METALS) {
      // Only the kind changes: the strikes judged for it, its own entry
      // message, applied and kept.
      rg_app_metal_rebell(ui.app);
      rg_app_message(ui.app, row->message);
      ui_settings_changed(ui, true);
    }
  }
  // The Bar tune entry returns to the last Bar tune view shown.
  ui_switch_view(ui, ui_bar_tune_view(row->view) ? ui.bar_view : row->view);
  // Reads the settings back instead of trusting the choice, so the field shows the view in force
  // after the call above.
  ui_top_bar_sync(ui);
}

// The segments do not check themselves on a click; ui_top_bar_layout sets that from the view
// shown.
void on_single_segment(const kit::Event& e) { ui_switch_view(ui_of(e), RG_VIEW_SINGLE); }
void on_multi_segment(const kit::Event& e) { ui_switch_view(ui_of(e), RG_VIEW_MULTI); }

void on_settings_click(const kit::Event& e) { ui_settings_toggle(ui_of(e)); }

// Two segments fill the 238 px track with a 3 px margin: the first runs from 3 to 119, the second
// from 119 to 235. The same margin holds vertically, 3 + 30 + 3 = 36.
kit::Button& segment(ui_state& ui, kit::Obj& track, int x, const char* text, kit::EventCb clicked) {
  kit::Button& b = kit::button(track);
  b.pos(x, 3)
      .size(116, 30)
      .radius(15)
      .bg(RG_COL_TOP_TEXT, kit::ST_CHECKED)
      .bg(RG_COL_SWITCH_PRESSED, kit::ST_PRESSED)
      .ext_click(3)
      .on(kit::Ev::Clicked, clicked, &ui);
  b.label().font(&rg_font_text).color(RG_COL_TOP_TEXT).text(text);
  return b;
}

// --- selector row -------------------------------------------------------------

// The caption shortens device names; the "No audio … found" line is no
// device and shows whole.
void renew_device_text(ui_state& ui) {
  kit::Dropdown& dd = *ui.device_dd;
  if (ui.device_listed > 0)
    ui_shorten_device(ui.device_text, sizeof ui.device_text, dd.option(dd.selected()));
  else
    std::snprintf(ui.device_text, sizeof ui.device_text, "%s", dd.option(dd.selected()));
  dd.shown_text(ui.device_text);
}

void paint_selector(ui_state& ui) {
  if (!ui.device_dd) return;
  // A warning is about the input, so it is not painted while outputs are listed. The flag stays
  // set meanwhile, and the orange comes back when ui_selector_refresh repaints for an input view.
  bool warn = ui.input_warning && !ui.output_mode;
  ui.device_dd->border(warn ? 2 : 1, warn ? RG_COL_ORANGE : RG_COL_RULE).text_color(warn ? RG_COL_ORANGE : RG_COL_TEXT);
}

void on_device_chosen(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.device_dd) return;
  renew_device_text(ui);
  if (ui.device_listed <= 0 || !ui.ops) return;  // only the "No audio … found" line
  // The entry's index goes to the host as its device index. That holds because join_devices keeps
  // the host's order and leaves no gaps.
  int i = static_cast<kit::Dropdown*>(e.target)->selected();
  if (ui.output_mode) {
    if (ui.ops->output_select) ui.ops->output_select(ui.ops->user, i);
  } else if (ui.ops->input_select) {
    ui.ops->input_select(ui.ops->user, i);
  }
}

// Stepper records carry the standard and the direction: bit 0 up, bit 1 secondary.
void standard_step(ui_state& ui, int arg) {
  if (!ui.app) return;
  // A reference, so the step changes the setting in place. The records are 0 and 1 for the main
  // standard down and up, 2 and 3 for the secondary; 3 has both bits set and raises
  // a4_secondary_hz.
  double& f = (arg & 2) ? ui.app->settings.a4_secondary_hz : ui.app->settings.a4_hz;
  f = ui_standard_step(f, (arg & 1) ? 1 : -1);
  // Steps report with false and standard_release reports with true, so a held button ends in one
  // final change instead of one per step.
  ui_settings_changed(ui, false);
}

void standard_release(ui_state& ui) {
  if (ui.app) ui_settings_changed(ui, true);
}

// A stepper spans 316 px from x: minus ends at 184, the value fills 186 to 278 and plus starts at
// 280. The secondary one therefore covers 352 to 668 and the main one 692 to 1008. The value text
// is a placeholder until ui_top_bar_sync writes the setting.
ui_state::stepper make_stepper(ui_state& ui, kit::Obj& scr, int x, const char* text, int secondary) {
  ui_state::stepper st;
  st.caption =
      &kit::label(scr, text).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1).line_space(1).pos(x, 76);
  st.minus = &ui_button(scr, x + 148, 73, 36, 36, RG_MINUS);
  st.value = &kit::label(scr, "440.0 Hz")
                  .font(&rg_font_button)
                  .color(RG_COL_TEXT)
                  .width(92)
                  .text_align(kit::TextAlign::Center)
                  .pos(x + 186, 80);
  st.plus = &ui_button(scr, x + 280, 73, 36, 36, "+");
  ui_hold(*st.minus, ui_hold_record(ui, standard_step, standard_release, secondary * 2));
  ui_hold(*st.plus, ui_hold_record(ui, standard_step, standard_release, secondary * 2 + 1));
  return st;
}

void stepper_shown(ui_state::stepper& st, bool shown) {
  // The four parts are made together, so the caption answers for all of them.
  if (!st.caption) return;
  st.caption->hidden(!shown);
  st.minus->hidden(!shown);
  st.value->hidden(!shown);
  st.plus->hidden(!shown);
}

// The view drop-down: an entry per row of the view table.
void create_view_dropdown(ui_state& ui, kit::Obj& bar) {
  kit::Dropdown& dd = kit::dropdown(bar);
  dd.pos(380, 14)
      .size(228, 40)
      .bg(kWhite)
      .bg(RG_COL_TOP_PRESSED, kit::ST_PRESSED)
      .border(1, RG_COL_TOP_BORDER)
      .radius(8)
      .font(&rg_font_button)
      .text_color(RG_COL_TOP_TEXT)
      .pad(8, 8, 14, 30);
  char options[512];
  ui_view_options(options, sizeof options);
  dd.options(options)
      .arrow(RG_SYMBOL_DOWN, &rg_font_symbol, RG_COL_TOP_TEXT)
      .list_max_height(558)
      .selected_entry(RG_COL_TOP_TEXT, kWhite)
      .pressed_entry(RG_COL_LIST_PRESSED, RG_COL_TOP_TEXT);
  // The entries start where the field's text does, and the list is wide
  // enough for the longest of them, "Metal (plates and other)".
  dd.list_width(300);
  dd.list().bg(kWhite).border(1, RG_COL_TOP_BORDER).font(&rg_font_button).text_color(RG_COL_TOP_TEXT).pad(0, 0, 14, 14);
  dd.on(kit::Ev::ValueChanged, on_view_chosen, &ui);
  ui.view_dd = &dd;
}

// The screen's own Settings button, when the host makes none.
void create_settings_button(ui_state& ui, kit::Obj& bar) {
  kit::Button& b = kit::button(bar);
  b.pos(876, 14)
      .size(132, 40)
      .radius(8)
      .bg(kWhite)
      .bg(RG_COL_TOP_PRESSED, kit::ST_PRESSED)
      .border(1, RG_COL_TOP_BORDER)
      .on(kit::Ev::Clicked, on_settings_click, &ui);
  kit::label(b, RG_SYMBOL_SETTINGS).font(&rg_font_symbol).color(RG_COL_TOP_TEXT).align(kit::Align::LeftMid, 18, 0);
  kit::label(b, "Settings").font(&rg_font_button).color(RG_COL_TOP_TEXT).align(kit::Align::LeftMid, 42, 0);
  ui.settings_button = &b;
}

// The clock label's text: the input clock's deviation in cents.
void clock_text(char* out, size_t size, double c) {
  const double m = std::fabs(c);
  // The negated test also sends NaN here, so no "nan" reaches the label. Otherwise 0.04 reads "0.0
  // c", 3.21 reads "+3.2 c" and 12.3 reads "+12 c". The switch to whole cents at 9.95 keeps "10.0
  // c" from appearing just before "10 c".
  if (!(m >= kClockZeroCents))
    std::snprintf(out, size, "0.0 c");
  else if (m < kClockWholeCents)
    std::snprintf(out, size, "%s%.1f c", c > 0 ? "+" : RG_MINUS, m);
  else
    std::snprintf(out, size, "%s%.0f c", c > 0 ? "+" : RG_MINUS, m);
}

// The host's device names joined by "\n" into out (kOptionsBytes), as many
// as fit; line breaks inside a name become spaces. Returns how many.
int join_devices(char* out, int n, const char* (*name)(void*, int), void* user) {
  size_t len = 0;
  int listed = 0;
  for (int i = 0; i < n; ++i) {
    const char* s = name(user, i);
    // A device without a name keeps an empty entry; skipping it would shift the indexes after it.
    if (!s) s = "";
    size_t sl = std::strlen(s), need = sl + (listed ? 1 : 0);
    // A name goes in whole or ends the list, and one byte stays free for the terminating zero.
    // With 2000 bytes used, a next name of 46 bytes plus its "\n" makes exactly 2047 and fits; one
    // of 47 does not. The first name needs no separator.
    if (len + need > kOptionsBytes - 1) break;
    if (listed) out[len++] = '\n';
    for (size_t k = 0; k < sl; ++k) {
      char c = s[k];
      out[len++] = (c == '\n' || c == '\r') ? ' ' : c;  // a line break would shift every later entry
    }
    ++listed;
  }
  out[len] = '\0';
  return listed;
}

}  // namespace

void ui_top_bar_create(ui_state& ui) {
  kit::Obj& scr = ui.display->screen();
  kit::Obj& bar = ui_panel(scr, 0, 0, 1024, 68, RG_COL_TOP, 0);
  ui.top_bar = &bar;
  kit::image(bar, &rg_img_logo).pos(14, 21);
  kit::label(bar, kTitle).font(&rg_font_button).color(RG_COL_TOP_TEXT).pos(70, 9);

  kit::Label& web = kit::label(bar, kWebText).font(&rg_font_text).color(RG_COL_LINK).underline(true).pos(70, 37);
  ui.web_label = &web;
  // Without a host operation to open it, the address stays plain text with no click or pressed
  // colour.
  if (ui.ops && ui.ops->open_url) {
    web.clickable(true)
        .ext_click(6)
        .color(RG_COL_LINK_PRESSED, kit::ST_PRESSED)
        .on(kit::Ev::Clicked, on_web_click, &ui);
  }

  create_view_dropdown(ui, bar);

  kit::Obj& track = ui_panel(bar, 622, 16, 238, 36, RG_COL_LIST_PRESSED, 18);
  ui.bar_switch = &track;
  ui.seg_single = &segment(ui, track, 3, "Single tone", on_single_segment);
  ui.seg_multi = &segment(ui, track, 119, "Multi-tone", on_multi_segment);

  // The host's own button goes into the same bar. In that case ui.settings_button is not assigned
  // here; only the fallback sets it.
  if (ui.ops && ui.ops->make_settings_button)
    ui.ops->make_settings_button(ui.ops->user, &bar);
  else
    create_settings_button(ui, bar);
}

void ui_selector_create(ui_state& ui) {
  kit::Obj& scr = ui.display->screen();
  ui.input_caption = &ui_caption(scr, "INPUT", 16, 84);
  ui.clock_label = &kit::label(scr, "").font(&rg_font_tiny).color(RG_COL_GREEN).pos(16, 94).hidden(true);

  kit::Dropdown& dd = kit::dropdown(scr);
  dd.pos(72, 73)
      .size(256, 36)
      .bg(RG_COL_FIELD)
      .border(1, RG_COL_RULE)
      .radius(7)
      .font(&rg_font_text)
      .text_color(RG_COL_TEXT)
      .pad(8, 8, 12, 30);
  dd.arrow(RG_SYMBOL_DOWN, &rg_font_symbol, RG_COL_TEXT2)
      .selected_entry(RG_COL_CHECKED, RG_COL_TEXT)
      .pressed_entry(RG_COL_RULE, RG_COL_TEXT);
  // Device names are long; the open list shows them whole where it can.
  dd.list_width(420);
  dd.list().bg(RG_COL_FIELD).border(1, RG_COL_RULE).font(&rg_font_text).text_color(RG_COL_TEXT).pad(0, 0, 12, 12);
  dd.on(kit::Ev::ValueChanged, on_device_chosen, &ui);
  ui.device_dd = &dd;

  ui.secondary = make_stepper(ui, scr, kSecondaryX, "SECONDARY\nTUNING STANDARD", 1);
  ui.main_std = make_stepper(ui, scr, kMainX, "MAIN\nTUNING STANDARD", 0);
}

void ui_top_bar_layout(ui_state& ui, const ui_view& row) {
  const int view = row.view;
  bool bar = ui_bar_tune_view(view);
  // Kept for on_view_chosen, which returns here from the Bar tune entry. Other views leave it as
  // it is.
  if (bar) ui.bar_view = view;
  if (ui.bar_switch) {
    ui.bar_switch->hidden(!bar);
    ui.seg_single->checked(view == RG_VIEW_SINGLE);
    ui.seg_single->label().color(view == RG_VIEW_SINGLE ? kWhite : RG_COL_TOP_TEXT);
    ui.seg_multi->checked(view == RG_VIEW_MULTI);
    ui.seg_multi->label().color(view == RG_VIEW_MULTI ? kWhite : RG_COL_TOP_TEXT);
  }
  stepper_shown(ui.secondary, row.secondary_standard);
}

void ui_top_bar_sync(ui_state& ui) {
  if (!ui.app || !ui.view_dd) return;
  const rg_settings& s = ui.app->settings;
  // At 300 px the field reaches from 380 to 680, past the switch track's start at 622, so the wide
  // form relies on the switch being hidden in that view. At 228 it ends at 608.
  ui.view_dd->selected(ui_view_entry(s.view, s.metal_kind)).width(s.view == RG_VIEW_METALS ? 300 : 228);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f Hz", s.a4_secondary_hz);
  if (ui.secondary.value) ui.secondary.value->text(text);
  std::snprintf(text, sizeof text, "%.1f Hz", s.a4_hz);
  if (ui.main_std.value) ui.main_std.value->text(text);
}

void ui_clock_update(ui_state& ui) {
  if (!ui.clock_label || !ui.app) return;
  const rg_app& a = *ui.app;
  if (a.clock_state != RG_CLOCK_NONE && !ui.output_mode) {
    // The estimate is compared with the value last drawn, not with the previous pass, so a slow
    // drift still adds up to a redraw. Moves of 0.002 per pass show on the third, at 0.006. A
    // hidden label counts as changed, which covers its first appearance.
    bool changed = a.clock_state != ui.seen_clock_state || ui.output_mode != ui.seen_clock_output ||
                   std::fabs(a.clock_cents - ui.seen_clock_cents) >= kClockRedrawCents || ui.clock_label->is_hidden();
    if (changed) {
      ui.seen_clock_state = a.clock_state;
      ui.seen_clock_output = ui.output_mode;
      ui.seen_clock_cents = a.clock_cents;
      char text[32];
      clock_text(text, sizeof text, a.clock_cents);
      ui.clock_label->text(text)
          .color(a.clock_state == RG_CLOCK_CORRECTED ? RG_COL_GREEN : RG_COL_ORANGE)
          .hidden(false);
      // The caption moves up 8 px to make room for the clock text at y 94; the other branch puts
      // it back.
      ui.input_caption->y(76);
    }
  } else {
    ui.seen_clock_state = RG_CLOCK_NONE;
    ui.seen_clock_output = ui.output_mode;
    ui.clock_label->hidden(true);
    ui.input_caption->y(84);
  }
}

void ui_shorten_device(char* out, size_t size, const char* name) {
  if (!out || size == 0) return;
  if (!name) name = "";
  size_t n = std::strlen(name);
  if (n > kDeviceCaptionMax) {
    // Here name[n] is the first byte dropped. If it is a UTF-8 continuation byte, the cut falls
    // inside a character, and stepping back drops that character whole. With a two-byte letter in
    // bytes 18 and 19, n goes from 19 to 18.
    n = kDeviceCaptionMax - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;  // back to a character's start
    while (n > 0 && name[n - 1] == ' ') --n;
    std::snprintf(out, size, "%.*s" RG_ELLIPSIS, int(n), name);
  } else {
    std::snprintf(out, size, "%s", name);
  }
}

// Values between grid points go to the neighbouring point, not half a hertz on: 440.2 steps up to
// 440.5 and down to 440.0, while 440.0 steps to 440.5 or 439.5. Without the slack, a stored
// 439.9999999 would step up to 440.0 and look unchanged at one decimal.
double ui_standard_step(double hz, int dir) {
  if (dir > 0) return std::floor(2.0 * hz + kGridSlack) / 2.0 + 0.5;
  return std::ceil(2.0 * hz - kGridSlack) / 2.0 - 0.5;
}

void ui_selector_refresh(ui_state& ui) {
  if (!ui.device_dd || !ui.app) return;
  // Set first, since the caption, the choice of host operations and the final repaint all read it.
  ui.output_mode = ui.app->settings.view == RG_VIEW_REFERENCE;
  ui.input_caption->text(ui.output_mode ? "OUTPUT" : "INPUT");
  // Both forms end at x 328 (86 + 242 and 72 + 256); the longer word "OUTPUT" takes its room on
  // the left.
  ui.device_dd->x(ui.output_mode ? 86 : 72).width(ui.output_mode ? 242 : 256);

  const rg_host_ops* ops = ui.ops;
  int (*count)(void*) = nullptr;
  const char* (*name)(void*, int) = nullptr;
  int (*current)(void*) = nullptr;
  void* user = ops ? ops->user : nullptr;
  if (ops) {
    count = ui.output_mode ? ops->output_count : ops->input_count;
    name = ui.output_mode ? ops->output_name : ops->input_name;
    current = ui.output_mode ? ops->output_current : ops->input_current;
  }
  char joined[kOptionsBytes];
  // With no count or name operation n is 0, so the null name pointer is never called.
  const int listed = join_devices(joined, count && name ? count(user) : 0, name, user);
  // Stored before the message line is put in, so that renew_device_text and on_device_chosen can
  // tell that line from a real device.
  ui.device_listed = listed;
  if (listed == 0)
    std::snprintf(joined, sizeof joined, "%s", ui.output_mode ? "No audio output found" : "No audio input found");
  ui.device_dd->options(joined);
  int cur = listed && current ? current(user) : -1;
  // The current device may lie beyond the names that fitted, or be unknown at -1; neither is
  // selected.
  if (cur >= 0 && cur < listed) ui.device_dd->selected(cur);
  // Has to follow the selection, because the caption is made from the selected option.
  renew_device_text(ui);
  paint_selector(ui);
}

// May come before the drop-down exists: the flag is kept and the painting skipped until a later
// repaint.
void ui_selector_warning(ui_state& ui, bool on) {
  ui.input_warning = on;
  paint_selector(ui);
}
