// Single tone: one tone per tap, taps averaged into a reading. The big note
// readout shows the reading; the side panel lists the taps, the average and
// the button that moves the main standard onto the reading.
#include <cmath>
#include <cstdio>

#include "engine/glyphs.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"

namespace {

struct TapRow {
  kit::Label* number = nullptr;
  kit::Label* note = nullptr;
  kit::Label* cents = nullptr;
};

struct Single {
  ui_state* ui = nullptr;
  kit::Obj* side = nullptr;
  TapRow rows[RG_MAX_TAPS];
  kit::Label* avg_note = nullptr;
  kit::Label* avg_cents = nullptr;
  kit::Label* avg_value = nullptr;
  kit::Label* avg_spread = nullptr;
  kit::Button* zero = nullptr;
};
Single sg;

void zero_clicked(const kit::Event&) {
  if (!sg.ui || !sg.ui->app) return;
  const rg_reading& r = sg.ui->app->reading;
  // Only a reading the taps agreed on may move the standard.
  if (bar_has_reading(r)) ui_make_zero_cents(*sg.ui, r.reading_hz);
}

// "LAST TAP": the last tap's measurement, whether or not it counted.
void detail_text(char* out, size_t size, const rg_analysis& a) {
  if (!a.valid) {
    std::snprintf(out, size, "no reading");
    return;
  }
  if (a.close_state == 0) {
    // Without a noise sample before the onset the ratio is not known.
    char snr[24];
    if (a.snr_known)
      std::snprintf(snr, sizeof snr, "%.0f dB", a.snr_db);
    else
      std::snprintf(snr, sizeof snr, "not known");
    std::snprintf(out, size, "%.2f Hz   decay %.0f ms   fit %.3f   SNR %s", a.freq_hz, a.decay_ms, a.fit_quality, snr);
    return;
  }
  char close[64];
  if (a.close_state == 1) {
    char off[24], level[24];
    const double cents = (a.close_hz > 0 && a.freq_hz > 0) ? 1200.0 * std::log2(a.close_hz / a.freq_hz) : NAN;
    ui_signed_whole(off, sizeof off, cents, " c");
    ui_signed_whole(level, sizeof level, a.close_db, " dB");
    std::snprintf(close, sizeof close, "close tone %s, %s", off, level);
  } else {
    std::snprintf(close, sizeof close, "close tones?");  // a second tone likely, not measured
  }
  std::snprintf(out, size, "%.2f Hz   fit %.3f   %s", a.freq_hz, a.fit_quality, close);
}

}  // namespace

void bar_single_create(ui_state& ui, kit::Obj& side_panel) {
  sg = Single{};
  sg.ui = &ui;
  kit::Obj& side = kit::obj(side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  sg.side = &side;
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    const int y = 8 + 28 * i;
    TapRow& row = sg.rows[i];
    row.number = &kit::label(side, "").font(&rg_font_text).color(RG_COL_CAPTION).pos(18, y);
    row.note = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(48, y - 2);
    row.cents = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).width(96).pos(110, y - 2);
    row.cents->text_align(kit::TextAlign::Right);
  }
  sg.avg_note = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(18, 180);
  sg.avg_cents = &kit::label(side, "").font(&rg_font_button).color(RG_COL_TEXT).pos(74, 180);
  sg.avg_value = &kit::label(side, RG_EN_DASH).font(&rg_font_button).color(RG_COL_TEXT).pos(18, 208);
  sg.avg_spread = &kit::label(side, "").font(&rg_font_text).color(RG_COL_TEXT2).pos(18, 234);
  sg.zero = &ui_button(side, 18, 266, 188, 32, "Make this note 0 cents");
  // At the text font's size the words are 192 px, a little more than the
  // button holds; a pixel less between letters keeps them whole.
  sg.zero->label().font(&rg_font_text).letter_space(-1);
  sg.zero->on(kit::Ev::Clicked, zero_clicked).disabled(true);
}

void bar_single_show(bool on) {
  if (sg.side) sg.side->hidden(!on);
}

void bar_single_rebuild(ui_state& ui, kit::Label& average_caption) {
  if (!sg.side || !ui.app) return;
  rg_app* app = ui.app;
  const rg_settings& s = app->settings;
  const rg_reading& r = app->reading;
  const int n = rg_app_per_reading(app);
  const int t = r.taps_collected < 0 ? 0 : r.taps_collected > RG_MAX_TAPS ? RG_MAX_TAPS : r.taps_collected;
  char text[160], name[24], cents[32];

  ui_header_reading(n, t, r.complete);

  // The reading, recomputed against the standard and stretch in force now.
  const bool has = bar_has_reading(r) && r.reading_hz > 0;
  rg_note note{};
  if (has) {
    rg_app_note_for(app, &note, r.reading_hz);
    ui_big_note(&note, "");
    if (s.stretch_on) {
      const int st = rg_app_stretch_of(app, note.midi);
      char raw[32], sc[16];
      ui_note_name(name, sizeof name, note);
      ui_cents_text(raw, sizeof raw, note.cents + st);
      ui_whole_cents_text(sc, sizeof sc, st);
      std::snprintf(text, sizeof text, "%s  %s CENTS   \xC2\xB7   STRETCH %s APPLIED", name, raw, sc);
      ui_big_note_stretch_line(text);
    } else {
      ui_big_note_stretch_line("");
    }
    rg_note second{};
    rg_app_note_for_a4(app, &second, r.reading_hz, s.a4_secondary_hz);
    ui_big_note_secondary(&second, s.a4_secondary_hz);
  } else {
    bar_status_text(text, sizeof text, r, n);
    ui_big_note(nullptr, text);
    ui_big_note_stretch_line("");
    ui_big_note_secondary(nullptr, s.a4_secondary_hz);
  }

  // The taps of this reading; left-out taps in grey.
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    TapRow& row = sg.rows[i];
    if (i < t) {
      const rg_reading_tap& tap = r.taps[i];
      rg_note tn{};
      rg_app_note_for(app, &tn, tap.hz);
      ui_note_name(name, sizeof name, tn);
      ui_cents_text(cents, sizeof cents, tn.cents);
      std::snprintf(text, sizeof text, "%d", i + 1);
      row.number->text(text);
      row.note->text(name).color(tap.rejected ? RG_COL_CAPTION : RG_COL_TEXT);
      row.cents->text(cents).color(tap.rejected ? RG_COL_CAPTION : ui_in_tune_colour(tn.cents));
    } else if (i < n) {
      std::snprintf(text, sizeof text, "%d", i + 1);
      row.number->text(text);
      row.note->text("\xC2\xB7").color(RG_COL_CAPTION);  // a tap still to come
      row.cents->text("");
    } else {
      row.number->text("");
      row.note->text("");
      row.cents->text("");
    }
  }

  bar_average_caption(text, sizeof text, r, "AVERAGE");
  average_caption.text(text);
  if (has) {
    std::snprintf(text, sizeof text, "%.2f Hz", r.reading_hz);
    sg.avg_value->text(text);
    const int kept = t - r.rejected_count;
    if (kept < 2)
      std::snprintf(text, sizeof text, "single tap");
    else
      std::snprintf(text, sizeof text, "spread \xC2\xB1%.2f cents", r.spread);
    sg.avg_spread->text(text);
    ui_note_name(name, sizeof name, note);
    ui_cents_text(cents, sizeof cents, note.cents);
    sg.avg_note->text(name);
    sg.avg_cents->text(cents).color(ui_in_tune_colour(note.cents));
    sg.zero->disabled(false);
  } else {
    sg.avg_value->text(RG_EN_DASH);
    sg.avg_spread->text("");
    sg.avg_note->text("");
    sg.avg_cents->text("");
    sg.zero->disabled(true);
  }

  if (ui.detail_line) {
    detail_text(text, sizeof text, app->last_result);
    ui.detail_line->text(text);
  }
}
