#include "ui/resonator.h"

#include <cmath>
#include <cstdio>

#include "engine/glyphs.h"
#include "engine/notes.h"
#include "engine/resonator.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

constexpr int kDetailX = 132;      // the detail line starts right of its longer caption
constexpr int kDetailRight = 828;  // and ends where the frame's does
constexpr int kStatusY = 92;       // the status text, where the reading stands when there is one
constexpr int kProgressY = 160;    // under a value still being measured: below its stretch line
// The note: letter, accidental and octave in a row.
constexpr ui_note_layout kNote{&rg_font_mnote, &rg_font_macc, &rg_font_value, 28, 50, 56, 86, 86, 1, 3, true, 0};

ui_state* ready(const kit::Event& e) { return ui_of_view(e, RG_VIEW_RESONATOR); }

void clear_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);  // the button is the frame's, shared with other views
  if (!ui) return;
  rg_app_reset_block(ui->app);
  ui->views_current = false;
}

// "Lock" from Auto locks onto the reading the taps agreed on, if there is one.
void lock_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);
  if (!ui) return;
  const rg_reading& r = ui->app->reading;
  ui_note_group_lock(*ui, ui_bar_has_reading(r) && r.taps_collected > 0 ? r.reading_hz : 0.0);
}

// --- building ---------------------------------------------------------------------

void create_reading(ui_state& ui) {
  ui_resonator& v = ui.resonator;
  kit::Obj& box = kit::obj(*ui.reading_panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  v.box = &box;
  ui_note_create(box, kNote, {v.letter, v.acc, v.oct});
  v.cents = &ui_text(box, rg_font_mcents, RG_COL_TEXT, 196, 62);
  v.unit = &kit::label(box, "cents").font(&rg_font_text).color(RG_COL_CAPTION);
  v.unit->align_to(*v.cents, kit::Align::OutRightBottom, 8, -8).hidden(true);
  v.stretch_line = &ui_text(box, rg_font_tiny, RG_COL_TEXT2, 198, 120).letter_space(1);
  v.freq = &ui_text(box, rg_font_button, RG_COL_TEXT, 432, 56);
  v.q = &ui_text(box, rg_font_text, RG_COL_TEXT2, 432, 84);
  v.wall = &ui_text(box, rg_font_label, RG_COL_CAPTION, 432, 112);
  // The scale and needle as Bar tune has them, and over them the target.
  v.target = &ui_text(box, rg_font_text, RG_COL_TEXT2, 36, 200);
  v.scale = ui_scale_create(box);
  // The reading panel's status text, at y 92 in this view.
  v.status = &ui_text(box, rg_font_value, RG_COL_CAPTION, 28, kStatusY).width(560);
  v.status->text_align(kit::TextAlign::Center);
}

void create_side(ui_state& ui) {
  ui_resonator& v = ui.resonator;
  kit::Obj& side = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  v.side = &side;
  for (int j = 0; j < RG_MAX_TAPS; ++j) {
    const int y = 12 + 28 * j;
    ui_resonator::tap_row& row = v.rows[j];
    row.number = &ui_text(side, rg_font_text, RG_COL_CAPTION, 18, y - 4);
    row.note = &ui_text(side, rg_font_button, RG_COL_TEXT, 42, y - 6);
    // The widest cents ("−44.4", 58 px) end at 158, and the widest Q
    // ("Q 12345", 47 px) starts at least 4 px after them.
    row.cents = &ui_text(side, rg_font_button, RG_COL_TEXT, 92, y - 6).width(66);
    row.cents->text_align(kit::TextAlign::Right);
    row.q = &ui_text(side, rg_font_tiny, RG_COL_CAPTION, 162, y).width(48);
    row.q->text_align(kit::TextAlign::Right);
  }
  // The panel's rule and average caption, at (18, 196) and (18, 206) of the panel.
  ui_panel(side, 18, 152, 188, 1, RG_COL_RULE, 0);
  v.avg_caption = &ui_text(side, rg_font_label, RG_COL_CAPTION, 18, 162).letter_space(2);
  v.avg_value = &ui_text(side, rg_font_button, RG_COL_TEXT, 18, 180);
  v.avg_line = &ui_text(side, rg_font_text, RG_COL_TEXT2, 18, 208);
}

// --- rebuild pieces ---------------------------------------------------------------

// The last tap's ring with a Q no air has (the tube's wall), under the
// reading's Q: "wall ring 1733 Hz, Q 3270".
void wall_line(ui_state& ui) {
  const rg_analysis& w = ui.app->reso_wall;
  char text[64] = "";
  if (w.valid)
    std::snprintf(text, sizeof text, "wall ring %.0f Hz, Q %.0f", w.freq_hz,
                  std::round(rg_reso_q(w.freq_hz, w.decay_ms) / 10.0) * 10.0);
  ui.resonator.wall->text(text);
}

// The reading's note, cents, stretch line, frequency and Q (or those of the
// tap still ringing, at hz with its Q); the status text while there is
// neither.
void reading(ui_state& ui, const rg_reading& r, double hz, double q) {
  ui_resonator& v = ui.resonator;
  const rg_app* app = ui.app;
  char text[96];
  if (!(hz > 0)) {
    for (kit::Label* l : {v.letter, v.acc, v.oct, v.cents, v.stretch_line, v.freq, v.q, v.wall, v.target}) l->text("");
    v.unit->hidden(true);
    ui_scale_show(v.scale, nullptr, 0);
    ui_bar_status_text(text, sizeof text, r, rg_app_per_reading(app), "Tap the resonator");
    v.status->text(text);
    return;
  }
  rg_note n{};
  rg_app_note_for(app, &n, hz);
  ui_note_place(kNote, {v.letter, v.acc, v.oct}, &n);
  ui_cents_text(text, sizeof text, n.cents);
  v.cents->text(text).color(ui_in_tune_colour(n.cents));
  v.unit->hidden(false);
  ui_scale_show(v.scale, &n.cents, ui_in_tune_colour(n.cents));
  char name[24];
  rg_note_name(&n, name, sizeof name);
  std::snprintf(text, sizeof text, "TARGET  %s  %.2f Hz", name, rg_app_target_hz(app, n.midi));
  v.target->text(text);
  ui_raw_stretch_text(text, sizeof text, app, n);
  v.stretch_line->text(text);
  std::snprintf(text, sizeof text, "%.2f Hz", hz);
  v.freq->text(text);
  std::snprintf(text, sizeof text, "Q %.1f", q);
  v.q->text(text);
  wall_line(ui);
  v.status->text("");
}

// The taps of this reading as every tap list shows them, each with its Q.
void tap_rows(ui_state& ui, const ui_shown_reading& s) {
  ui_tap_rows(ui, s, ui.resonator.rows);
  const int t = ui_bar_taps(s.r);
  for (int j = 0; j < RG_MAX_TAPS; ++j) {
    char q[32] = "";
    if (j < t) std::snprintf(q, sizeof q, "Q %.0f", rg_reso_q(s.r.taps[j].hz, s.r.taps[j].decay_ms));
    ui.resonator.rows[j].q->text(q);
  }
}

// The average under the taps: how many taps it keeps, its frequency, its
// spread and mean Q.
void average(ui_state& ui, const rg_reading& r, bool have, int kept, double q) {
  ui_resonator& v = ui.resonator;
  char text[64];
  if (!have) {
    v.avg_caption->text("AVERAGE");
    v.avg_value->text(RG_EN_DASH);
    v.avg_line->text("");
    return;
  }
  std::snprintf(text, sizeof text, "AVERAGE OF %d %s%s", kept, "TAP", kept == 1 ? "" : "S");
  v.avg_caption->text(text);
  std::snprintf(text, sizeof text, "%.2f Hz", r.reading_hz);
  v.avg_value->text(text);
  if (kept == 1)
    std::snprintf(text, sizeof text, "Q %.1f", q);
  else
    std::snprintf(text, sizeof text, RG_PLUS_MINUS "%.2f cents  " RG_MIDDLE_DOT "  Q %.1f", r.spread, q);
  v.avg_line->text(text);
}

// "LAST TAP": the last tap's measurement with its Q and SNR.
void detail(ui_state& ui) {
  if (!ui.detail_line) return;
  const rg_analysis& a = ui.app->last_result;
  char text[160];
  char snr[24];
  ui_snr_text(snr, sizeof snr, a);
  if (a.valid)
    std::snprintf(text, sizeof text, "%.2f Hz   decay %.1f ms   Q %.1f   fit %.3f   SNR %s", a.freq_hz, a.decay_ms,
                  rg_reso_q(a.freq_hz, a.decay_ms), a.fit_quality, snr);
  else
    std::snprintf(text, sizeof text, RG_EN_DASH);
  ui.detail_line->text(text);
}

}  // namespace

void ui_resonator_create(ui_state& ui) {
  ui.resonator = ui_resonator{};
  ui_resonator& v = ui.resonator;
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  create_reading(ui);
  create_side(ui);
  v.g_taps = &ui_taps_group(ui, v.taps_value, "TAPS");
  ui_note_group_create(ui, v.note, 0, lock_clicked);
  ui_stretch_group_create(ui, v.stretch);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked, &ui);
  ui_resonator_show(ui, false);
}

void ui_resonator_show(ui_state& ui, bool on) {
  ui_resonator& v = ui.resonator;
  if (!v.box) return;
  for (kit::Obj* o : {v.box, v.side, v.g_taps, v.note.group, v.stretch.group}) o->hidden(!on);
  if (!on) return;
  if (ui.side_caption) ui.side_caption->text("THIS READING");
  if (ui.detail_line) ui.detail_line->x(kDetailX).width(kDetailRight - kDetailX);
}

void ui_resonator_rebuild(ui_state& ui) {
  ui_resonator& v = ui.resonator;
  if (!v.box || !ui.app) return;
  const ui_shown_reading s = ui_reading_shown(ui.app);
  const rg_reading& r = s.r;
  const int per = rg_app_per_reading(ui.app);
  ui_header_reading(ui, per, s.collected(), r.complete, s.pending >= 0 ? 1 : 0);
  ui_header_mode(ui, "RESONATOR " RG_MIDDLE_DOT " TAP", RG_COL_CAPTION, false);
  double q = 0;
  const int kept = rg_app_reso_q(ui.app, &q);
  const bool have = ui_bar_has_reading(r) && r.taps_collected > 0 && r.reading_hz > 0;
  v.status->y(kStatusY);
  v.status->color(RG_COL_CAPTION);
  if (have) {
    reading(ui, r, r.reading_hz, q);
    // The reading holds a tap whose close tones the fit could not separate:
    // its cents lose the in-tune colour and the status under the value says why.
    if (ui_last_tap_unresolved(*ui.app)) {
      v.cents->color(RG_COL_ORANGE);
      v.status->text(ui_unresolved_status).color(RG_COL_ORANGE).y(kProgressY);
    }
  } else if (s.pending >= 0) {
    const rg_reading_tap& tap = r.taps[s.pending];
    reading(ui, r, tap.hz, rg_reso_q(tap.hz, tap.decay_ms));
    // What the reading waits for, under the value still being measured.
    char text[96];
    ui_bar_status_text(text, sizeof text, r, per, "Tap the resonator");
    v.status->text(text).y(kProgressY);
  } else {
    reading(ui, r, 0.0, 0.0);
  }
  tap_rows(ui, s);
  // A tap that begins a new reading leaves the last one's average standing.
  const rg_reading& last = ui_reading_kept(ui.app, s);
  if (&last != &r)
    average(ui, last, true, kept, q);
  else
    average(ui, r, have, kept, q);
  detail(ui);
  char text[16];
  std::snprintf(text, sizeof text, "%d", per);
  v.taps_value->text(text);
  ui_note_group_refresh(ui, v.note);
  ui_stretch_group_refresh(ui, v.stretch);
}
