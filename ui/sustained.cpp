#include "ui/sustained.h"

#include <cmath>
#include <cstdio>

#include "engine/glyphs.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui/trace_graph.h"

namespace {

constexpr int kNoteGroupDx = 40;  // the note group sits right of the response group
// A held note that clips too much to be measured says so, as the other views
// say of a tap or a strike.
constexpr const char* kOverloadText = "Input overloaded " RG_EM_DASH " lower the input level";

// A value is held from the first clear tone until the view is cleared: live
// while the tone sounds, kept (in grey) after it.
bool value_held(const rg_live& l) { return l.had_note && l.shown_hz > 0; }

// The handlers get the state through this and stop at null, so a click meant for another view has
// no effect here.
ui_state* ready(const kit::Event& e) { return ui_of_view(e, RG_VIEW_SUSTAINED); }

void clear_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);  // the button is the frame's, shared with other views
  if (!ui) return;
  rg_app_live_clear(ui->app);
  rg_app_reset_block(ui->app);
  ui->views_current = false;
}

void zero_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);
  // The value is tested again although the button is disabled without one, because the disabled
  // state dates from the last rebuild.
  if (ui && value_held(ui->app->live)) ui_make_zero_cents(*ui, ui->app->live.shown_hz);
}

void lock_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);
  if (!ui) return;
  const rg_live& l = ui->app->live;
  // shown_hz counts only while a value is held; otherwise 0.0 is passed in place of a frequency.
  ui_note_group_lock(*ui, value_held(l) ? l.shown_hz : 0.0);
}

void response(ui_state* ui, int steady) {
  if (!ui) return;
  rg_settings& s = ui->app->settings;
  if (s.live_response == steady) return;  // the response in force: nothing posted, nothing saved
  s.live_response = steady;
  char text[RG_MESSAGE_BYTES];
  // The time is kept in milliseconds: 1500 is written as "1.5 s".
  if (steady)
    std::snprintf(text, sizeof text, "Steady: readings averaged over %.1f s (Settings > Sustained tune)",
                  s.live_average_ms / 1000.0);
  else
    std::snprintf(text, sizeof text, "Fast: every reading as it comes");
  rg_app_message(ui->app, text);
  ui_settings_changed(*ui, true);
}
void fast_clicked(const kit::Event& e) { response(ready(e), 0); }
void steady_clicked(const kit::Event& e) { response(ready(e), 1); }

// --- rebuild pieces -------------------------------------------------------------

void header(ui_state& ui) {
  const rg_live& l = ui.app->live;
  const rg_settings& s = ui.app->settings;
  const char* caption = l.tone                        ? "LIVE"
                        : l.state == RG_LIVE_OVERLOAD ? "OVERLOAD"
                        : l.state == RG_LIVE_NO_TONE  ? "NO CLEAR TONE"
                        : value_held(l)               ? "HOLD"
                                                      : "LISTENING";
  ui_header_caption(ui, caption, l.tone != 0, RG_COL_GREEN);
  if (s.lock) {
    char name[24], text[64];
    ui_midi_name(name, sizeof name, s.lock_midi);
    std::snprintf(text, sizeof text, "SUSTAINED " RG_MIDDLE_DOT " LOCKED " RG_MIDDLE_DOT " %s", name);
    ui_header_mode(ui, text, RG_COL_ORANGE, false);
  } else {
    ui_header_mode(ui, "SUSTAINED " RG_MIDDLE_DOT " AUTO", RG_COL_CAPTION, false);
  }
}

// The side panel under the graph: the shown value's note, frequency and
// spread (or that it is held), and the button that moves the standard.
void side(ui_state& ui, const rg_note* note) {
  ui_sustained& v = ui.sustained;
  const rg_live& l = ui.app->live;
  const rg_settings& s = ui.app->settings;
  char text[64];
  if (s.live_response == 1)
    std::snprintf(text, sizeof text, "AVERAGED " RG_MIDDLE_DOT " %.1f S", s.live_average_ms / 1000.0);
  else
    std::snprintf(text, sizeof text, "LATEST READING");
  v.avg_caption->text(text);
  v.zero->disabled(!note);
  // A null note means that no value is held. Each label is overwritten, so nothing of the last
  // tone stays on the screen, and the zero button is already disabled above.
  if (!note) {
    v.avg_note->text("");
    v.avg_cents->text("");
    v.value->text(RG_EN_DASH);
    v.spread->text("");
    return;
  }
  char name[24], cents[32];
  rg_note_name(note, name, sizeof name);
  ui_cents_text(cents, sizeof cents, note->cents);
  v.avg_note->text(name);
  v.avg_cents->text(cents).color(ui_in_tune_colour(note->cents));
  std::snprintf(text, sizeof text, "%.2f Hz", l.shown_hz);
  v.value->text(text);
  // The spread describes a sounding tone, so a value kept after its end reads "held" instead.
  if (l.tone)
    std::snprintf(text, sizeof text, RG_PLUS_MINUS "%.2f cents over 1 s", l.spread);
  else
    std::snprintf(text, sizeof text, "held");
  v.spread->text(text);
}

void controls(ui_state& ui) {
  ui_sustained& v = ui.sustained;
  const rg_settings& s = ui.app->settings;
  v.fast->checked(s.live_response == 0);
  v.steady->checked(s.live_response == 1);
  ui_note_group_refresh(ui, v.note);
  ui_stretch_group_refresh(ui, v.stretch);
}

// --- building ---------------------------------------------------------------------

void create_side(ui_state& ui) {
  ui_sustained& v = ui.sustained;
  kit::Obj& side = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  v.side = &side;
  // The panel's rule and average caption, at (18, 196) and (18, 206) of the panel.
  ui_panel(side, 18, 152, 188, 1, RG_COL_RULE, 0);
  v.avg_caption = &ui_caption(side, "", 18, 162);
  v.avg_note = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(18, 180);
  v.avg_cents = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(74, 180);
  v.value = &kit::label(side, RG_EN_DASH).font(&rg_font_button).color(RG_COL_TEXT).pos(18, 208);
  v.spread = &kit::label(side, "").font(&rg_font_text).color(RG_COL_TEXT2).pos(18, 234);
  v.zero = &ui_button(side, 18, 266, 188, 32, "Make this note 0 cents");
  // As in Single tone: a pixel less between letters keeps the words whole.
  v.zero->label().font(&rg_font_text).letter_space(-1);
  v.zero->on(kit::Ev::Clicked, zero_clicked, &ui).disabled(true);
}

void create_response(ui_state& ui) {
  ui_sustained& v = ui.sustained;
  kit::Obj& g = kit::obj(*ui.strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false);
  v.g_response = &g;
  ui_caption(g, "RESPONSE", 24, 72);
  v.fast = &ui_button(g, 24, 90, 60, 32, "Fast");
  v.fast->on(kit::Ev::Clicked, fast_clicked, &ui);
  v.steady = &ui_button(g, 88, 90, 72, 32, "Steady");
  v.steady->on(kit::Ev::Clicked, steady_clicked, &ui);
}

}  // namespace

void ui_sustained_create(ui_state& ui) {
  ui.sustained = ui_sustained{};
  if (!ui.app || !ui.side_panel || !ui.strip) return;
  ui_trace_create(ui);
  create_side(ui);
  create_response(ui);
  ui_note_group_create(ui, ui.sustained.note, kNoteGroupDx, lock_clicked);
  ui_stretch_group_create(ui, ui.sustained.stretch);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked, &ui);
  ui_sustained_show(ui, false);
}

void ui_sustained_show(ui_state& ui, bool on) {
  ui_sustained& v = ui.sustained;
  if (!v.side) return;
  for (kit::Obj* o : {v.side, v.g_response, v.note.group, v.stretch.group}) o->hidden(!on);
  ui_trace_show(ui, on);
  // Switching off hides only this view's own groups and the trace. The big note, side caption and
  // detail line are shared with the frame, so they are set up on each showing and not put back
  // here.
  if (!on) return;
  ui_big_note_show(ui, true);
  ui_trace_marks(ui, -1, -1);
  if (ui.side_caption) ui.side_caption->text("LAST 6 S");
  if (ui.detail_line) ui.detail_line->x(112).width(716);
}

void ui_sustained_rebuild(ui_state& ui) {
  if (!ui.sustained.side || !ui.app) return;
  const rg_live& l = ui.app->live;
  ui.sustained.seen_serial = l.serial;
  header(ui);
  rg_note note{};
  const bool held = value_held(l);
  const char* status = l.state == RG_LIVE_OVERLOAD  ? kOverloadText
                       : l.state == RG_LIVE_NO_TONE ? "Not a clear tone"
                                                    : "Play a note and hold it";
  ui_big_note_of(ui, held ? l.shown_hz : 0.0, status, !l.tone, note);
  // The trace against the note nearest the shown value.
  const double target = held ? l.shown_hz * std::exp2(-note.cents / 1200.0) : 0.0;
  ui_trace_set(ui, l.history, RG_LIVE_HISTORY, target, nullptr);
  side(ui, held ? &note : nullptr);
  if (ui.detail_line) {
    char text[160];
    // Steady says what it does: the value shown is an average, which lags
    // behind a note that moves.
    if (l.tone && ui.app->settings.live_response == 1)
      std::snprintf(text, sizeof text,
                    "%.3f Hz   fit %.3f   (latest reading; shown: %.1f s average, trails a moving pitch)", l.latest_hz,
                    l.latest_quality, ui.app->settings.live_average_ms / 1000.0);
    else if (l.tone)
      std::snprintf(text, sizeof text, "%.3f Hz   fit %.3f   (latest reading)", l.latest_hz, l.latest_quality);
    else
      std::snprintf(text, sizeof text, RG_EN_DASH);
    ui.detail_line->text(text);
  }
  controls(ui);
}

// The engine cleared the view on entering it: what it shows now is seen.
void ui_sustained_enter(ui_state& ui) {
  if (!ui.app) return;
  ui.sustained.seen_serial = ui.app->live.serial;
}

bool ui_sustained_stale(ui_state& ui) {
  // Any difference counts, so several changes between two calls give a single true. The answer
  // also uses the change up: a second call returns false, so the caller has to repaint when it
  // gets true.
  if (!ui.app || ui.app->live.serial == ui.sustained.seen_serial) return false;
  ui.sustained.seen_serial = ui.app->live.serial;
  return true;
}
