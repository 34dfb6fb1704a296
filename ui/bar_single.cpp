#include "ui/bar_single.h"

#include <cstdio>

#include "engine/glyphs.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

void zero_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  const rg_reading& r = ui.app->reading;
  // Only a reading the taps agreed on may move the standard.
  if (ui_bar_has_reading(r)) ui_make_zero_cents(ui, r.reading_hz);
}

// "LAST TAP": the last tap's measurement, whether or not it counted.
void detail_text(char* out, size_t size, const rg_analysis& a) {
  if (!a.valid) {
    std::snprintf(out, size, "no reading");
    return;
  }
  if (a.close_state == 0) {
    char snr[24];
    ui_snr_text(snr, sizeof snr, a);
    std::snprintf(out, size, "%.2f Hz   decay %.0f ms   fit %.3f   SNR %s", a.freq_hz, a.decay_ms, a.fit_quality, snr);
    return;
  }
  char close[64];
  if (a.close_state == 1) {
    char off[24], level[24];
    ui_bar_close_tone(off, level, sizeof off, a);
    std::snprintf(close, sizeof close, "close tone %s, %s", off, level);
  } else {
    std::snprintf(close, sizeof close, "close tones?");  // a second tone likely, not measured
  }
  std::snprintf(out, size, "%.2f Hz   fit %.3f   %s", a.freq_hz, a.fit_quality, close);
}

// The reading in the big note readout, recomputed against the standard and
// stretch in force now, or the value of the tap still ringing; the status
// text while there is neither. True, with the note, when a reading stands.
bool big_note(ui_state& ui, const ui_shown_reading& s, rg_note& note) {
  const rg_reading& r = s.r;
  char status[160] = "";
  const bool has = ui_bar_has_reading(r) && r.reading_hz > 0;
  const double hz = has ? r.reading_hz : s.pending >= 0 ? r.taps[s.pending].hz : 0.0;
  if (!has) ui_bar_status_text(status, sizeof status, r, rg_app_per_reading(ui.app));
  ui_big_note_of(ui, hz, status, false, note);
  // The tap still ringing: its value, with what the reading waits for.
  if (!has && hz > 0) ui_big_note_progress(ui, status);
  return has;
}

// The average under the taps: its caption, note, cents, frequency and
// spread, and the button that moves the standard onto it (note: the
// reading's, or null while none stands).
void average(ui_state& ui, const rg_reading& r, const rg_note* note) {
  ui_single& single = ui.single;
  char text[64];
  ui_bar_average_caption(text, sizeof text, r, "AVERAGE");
  ui.bar.avg_caption->text(text);
  single.zero->disabled(!note);
  if (!note) {
    single.avg_value->text(RG_EN_DASH);
    single.avg_spread->text("");
    single.avg_note->text("");
    single.avg_cents->text("");
    return;
  }
  std::snprintf(text, sizeof text, "%.2f Hz", r.reading_hz);
  single.avg_value->text(text);
  if (ui_bar_taps(r) - r.rejected_count < 2)
    std::snprintf(text, sizeof text, "single tap");
  else
    std::snprintf(text, sizeof text, "spread " RG_PLUS_MINUS "%.2f cents", r.spread);
  single.avg_spread->text(text);
  char name[24], cents[32];
  rg_note_name(note, name, sizeof name);
  ui_cents_text(cents, sizeof cents, note->cents);
  single.avg_note->text(name);
  single.avg_cents->text(cents).color(ui_in_tune_colour(note->cents));
}

}  // namespace

void ui_single_create(ui_state& ui) {
  ui_single& single = ui.single;
  single = ui_single{};
  if (!ui.side_panel) return;
  kit::Obj& side = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  single.side = &side;
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    const int y = 8 + 28 * i;
    ui_single::tap_row& row = single.rows[i];
    row.number = &kit::label(side, "").font(&rg_font_text).color(RG_COL_CAPTION).pos(18, y);
    row.note = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(48, y - 2);
    row.cents = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).width(96).pos(110, y - 2);
    row.cents->text_align(kit::TextAlign::Right);
  }
  single.avg_note = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(18, 180);
  single.avg_cents = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(74, 180);
  single.avg_value = &kit::label(side, RG_EN_DASH).font(&rg_font_button).color(RG_COL_TEXT).pos(18, 208);
  single.avg_spread = &kit::label(side, "").font(&rg_font_text).color(RG_COL_TEXT2).pos(18, 234);
  single.zero = &ui_button(side, 18, 266, 188, 32, "Make this note 0 cents");
  // At the text font's size the words are 192 px, a little more than the
  // button holds; a pixel less between letters keeps them whole.
  single.zero->label().font(&rg_font_text).letter_space(-1);
  single.zero->on(kit::Ev::Clicked, zero_clicked, &ui).disabled(true);
}

void ui_single_show(ui_state& ui, bool on) {
  if (ui.single.side) ui.single.side->hidden(!on);
}

void ui_single_rebuild(ui_state& ui) {
  if (!ui.single.side || !ui.app || !ui.bar.avg_caption) return;
  const ui_shown_reading s = ui_reading_shown(ui.app);
  ui_header_reading(ui, rg_app_per_reading(ui.app), s.collected(), s.r.complete, s.pending >= 0 ? 1 : 0);
  rg_note note{};
  const bool has = big_note(ui, s, note);
  ui_tap_rows(ui, s, ui.single.rows);
  const rg_reading& kept = ui_reading_kept(ui.app, s);
  if (&kept != &s.r) {
    rg_note last{};
    rg_app_note_for(ui.app, &last, kept.reading_hz);
    average(ui, kept, &last);
  } else {
    average(ui, s.r, has ? &note : nullptr);
  }
  if (ui.detail_line) {
    char text[160];
    detail_text(text, sizeof text, ui.app->last_result);
    ui.detail_line->text(text);
  }
}
