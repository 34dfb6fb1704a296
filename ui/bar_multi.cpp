#include "ui/bar_multi.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/cents.h"
#include "engine/glyphs.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

constexpr int kCols = ui_multi::COLS;
// A column's note: letter, accidental and octave in a row, centred together
// in the column (the first column's place; each next one 189 px right).
constexpr ui_note_layout kColumnNote{
    &rg_font_mnote, &rg_font_macc, &rg_font_value, 24, 62, 68, 98, 98, 1, 3, true, 186};
using Column = ui_multi::column;
using Cell = ui_multi::cell;

// A tap's mode within this many cents of one of the reading's modes is that
// mode; the same distance pairs a column with the last tap's close tones.
constexpr double kSameModeCents = 50;

// A cell of the side table: the note, and under it its cents, both from the
// column's left edge. The two lines fill the row's 28 px; the cents sit 2 px
// higher than a full line so that they stay with their own note rather than
// the next row's.
constexpr int kCellCentsDy = 13;
constexpr int kCellW = 60;  // clear of the column rules, 65 px apart

double cents_between(double a, double b) {
  if (!(a > 0) || !(b > 0)) return INFINITY;
  return rg_cents(a, b);
}

// Replaces every `from` in the zero-terminated text s by the shorter `to`.
void shorten(char* s, const char* from, const char* to) {
  const size_t fl = std::strlen(from), tl = std::strlen(to);
  if (tl > fl) return;
  for (char* p = std::strstr(s, from); p; p = std::strstr(p + tl, from)) {
    std::memmove(p + tl, p + fl, std::strlen(p + fl) + 1);
    std::memcpy(p, to, tl);
  }
}

// The modes of the tap a column's close-tone line reads: the last analysed
// tap's, or those of the tap still ringing.
struct tap_modes {
  const rg_analysis* modes;
  int count;
};

// The close-tone line of a column: the tap's mode nearest this one (within
// kSameModeCents) says whether it beat with a second tone. True when the
// fit could not separate the pair: the column's value is then no confident one.
bool close_line(const tap_modes& tap, double mode_hz, Column& col) {
  int best = -1;
  double best_d = kSameModeCents;
  for (int j = 0; j < tap.count && j < kCols; ++j) {
    const double d = std::fabs(cents_between(tap.modes[j].freq_hz, mode_hz));
    if (d < best_d) {
      best_d = d;
      best = j;
    }
  }
  if (best < 0 || tap.modes[best].close_state == 0) {
    col.close->text("");
    return false;
  }
  const rg_analysis& a = tap.modes[best];
  if (a.close_state == 1) {
    char off[24], level[24], text[80];
    ui_bar_close_tone(off, level, sizeof off, a);
    std::snprintf(text, sizeof text, "CLOSE TONE %s  " RG_MIDDLE_DOT "  %s", off, level);
    col.close->text(text).color(RG_COL_BLUE);
    return false;
  }
  col.close->text("CLOSE TONES?").color(RG_COL_ORANGE);
  return true;
}

void column_empty(Column& col, const char* status) {
  ui_note_place(kColumnNote, {col.letter, col.acc, col.oct}, nullptr);
  col.cents->text("");
  col.ratio->text("");
  col.raw->text("");
  col.close->text("");
  col.needle->hidden(true);
  col.centre->bg(RG_COL_GREEN_FILL);
  col.status->text(status);
}

// How far mode k at hz lies from what it is tuned to: the fundamental from
// its note, an overtone from its target ratio to the fundamental f1 (the
// nearest equal-tempered note says nothing of a bar tuned 1 : 4 : 10).
double mode_cents(const rg_app& app, int k, double hz, double f1, const rg_note& n) {
  if (k == 0) return n.cents;
  return cents_between(hz, f1 * ui_multi_target_ratio(app, k));
}

// "×4.00" and, for an overtone, its target: "×9.92  TARGET ×10".
void ratio_text(char* out, size_t size, const rg_app& app, int k, double hz, double f1) {
  if (k == 0 || !(f1 > 0)) {
    std::snprintf(out, size, RG_TIMES "1.00  FUNDAMENTAL");
    return;
  }
  const double t = ui_multi_target_ratio(app, k);
  if (t == std::floor(t))
    std::snprintf(out, size, RG_TIMES "%.2f  TARGET " RG_TIMES "%.0f", hz / f1, t);
  else
    std::snprintf(out, size, RG_TIMES "%.2f  TARGET " RG_TIMES "%.2f", hz / f1, t);
}

void column_show(const rg_app& app, const tap_modes& tap, int k, double hz, double f1, Column& col) {
  rg_note n{};
  rg_app_note_for(&app, &n, hz);
  ui_note_place(kColumnNote, {col.letter, col.acc, col.oct}, &n, 189 * k);
  char text[80];
  const bool unresolved = close_line(tap, hz, col);
  const double c = mode_cents(app, k, hz, f1, n);
  const uint32_t colour = unresolved ? RG_COL_ORANGE : ui_in_tune_colour(c);
  ui_cents_text(text, sizeof text, c);
  col.cents->text(text).color(colour);
  ratio_text(text, sizeof text, app, k, hz, f1);
  col.ratio->text(text);
  // The stretch concerns the note, and so only the fundamental.
  if (k == 0)
    ui_raw_stretch_text(text, sizeof text, &app, n);
  else
    text[0] = 0;
  col.raw->text(text);
  col.needle->hidden(false).x(ui_needle_x_column(k, c));
  col.needle->bg(colour);
  col.centre->bg(unresolved ? RG_COL_GREEN_FILL : ui_centre_colour(c));
  col.status->text("");
}

// Mode j of a tap at hz, the tap's fundamental at f1.
void cell_note(const rg_app& app, Cell& cell, int j, double hz, double f1, bool left_out) {
  rg_note n{};
  rg_app_note_for(&app, &n, hz);
  char name[24], cents[32];
  rg_note_name(&n, name, sizeof name);
  const double c = mode_cents(app, j, hz, f1, n);
  ui_cents_text(cents, sizeof cents, c);
  cell.note->text(name).color(left_out ? RG_COL_CAPTION : RG_COL_TEXT);
  cell.cents->text(cents).color(left_out ? RG_COL_CAPTION : ui_in_tune_colour(c));
}

void cell_text(Cell& cell, const char* text) {
  cell.note->text(text).color(RG_COL_CAPTION);
  cell.cents->text("");
}

// The modes of a reading or tap shown (at most one per column).
int shown_modes(int mode_count) { return mode_count < 0 ? 0 : mode_count > kCols ? kCols : mode_count; }

// One column per mode of a complete reading, or of the tap still ringing;
// the status text over them.
void mode_columns(ui_state& ui, const ui_shown_reading& s) {
  ui_multi& multi = ui.multi;
  const rg_app& app = *ui.app;
  const rg_reading& r = s.r;
  const bool ringing = s.pending >= 0;
  const int modes = shown_modes(ringing ? app.early.mode_count : r.mode_count);
  const bool agreed = ui_bar_has_reading(r);
  const tap_modes last{app.last_modes, app.last_mode_count}, early{app.early.modes, app.early.mode_count};
  for (int k = 0; k < kCols; ++k) {
    Column& col = multi.cols[k];
    if (ringing && k < modes)
      column_show(app, early, k, app.early.modes[k].freq_hz, app.early.modes[0].freq_hz, col);
    else if (!ringing && r.complete && k < modes && r.modes[k].taps >= 1 && r.modes[k].hz > 0)
      column_show(app, last, k, r.modes[k].hz, r.modes[0].hz, col);
    else
      column_empty(col, !agreed ? "" : k < modes ? "not heard" : "no further mode");
  }
  for (kit::Obj* rule : multi.rules) rule->hidden(!agreed && !ringing);
  char text[128] = "";
  if (!ringing) ui_bar_status_text(text, sizeof text, r, rg_app_per_reading(&app));
  multi.status->text(text);
}

// The cell of tap i under the reading's mode j; the tap still being
// measured shows its own modes, in grey.
void tap_cell(const rg_app& app, const ui_shown_reading& s, Cell& cell, int i, int j) {
  const rg_reading& r = s.r;
  const int n = rg_app_per_reading(&app);
  if (i >= ui_bar_taps(r)) {
    cell_text(cell, j == 0 && i < n ? RG_MIDDLE_DOT : "");  // a tap still to come
    return;
  }
  const rg_reading_tap& tap = r.taps[i];
  const int tm = shown_modes(tap.mode_count);
  if (i == s.pending) {
    if (j < tm)
      cell_note(app, cell, j, tap.modes[j], tap.modes[0], true);
    else
      cell_text(cell, "");
    return;
  }
  // While the reading is being collected the engine keeps its modes up to
  // date, so each tap's modes are placed under them as they come; a
  // disagreement leaves only each tap's first mode.
  if (r.complete && !ui_bar_has_reading(r)) {
    if (j == 0 && tm > 0)
      cell_note(app, cell, 0, tap.modes[0], tap.modes[0], tap.rejected);
    else
      cell_text(cell, j == 0 ? RG_EN_DASH : "");
    return;
  }
  if (j >= shown_modes(r.mode_count)) {
    cell_text(cell, "");
    return;
  }
  int found = -1;
  if (r.modes[j].taps >= 1)
    for (int m = 0; m < tm && found < 0; ++m)
      if (std::fabs(cents_between(tap.modes[m], r.modes[j].hz)) <= kSameModeCents) found = m;
  if (found >= 0)
    cell_note(app, cell, j, tap.modes[found], tap.modes[0], tap.rejected);
  else
    cell_text(cell, RG_EN_DASH);
}

// The side panel's table: a row per tap of the reading, a column per mode.
void tap_table(ui_state& ui, const ui_shown_reading& s) {
  ui_multi& multi = ui.multi;
  const int n = rg_app_per_reading(ui.app);
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    char number[16] = "";
    if (i < n) std::snprintf(number, sizeof number, "%d", i + 1);
    multi.numbers[i]->text(number);
    for (int j = 0; j < kCols; ++j) tap_cell(*ui.app, s, multi.cells[i][j], i, j);
  }
}

// The average caption and each mode's average and spread.
void averages(ui_state& ui, const rg_reading& r) {
  ui_multi& multi = ui.multi;
  char text[64];
  // The values under it are bare frequencies: the caption keeps their unit,
  // in fewer words where a tap was left out so that it fits the panel.
  const int t = r.taps_collected;
  if (r.complete && !r.no_reading && r.rejected_count > 0)
    std::snprintf(text, sizeof text, "AVERAGE OF %d OF %d (Hz)", t - r.rejected_count, t);
  else if (r.complete && !r.no_reading)
    std::snprintf(text, sizeof text, "AVERAGE OF %d TAP%s (Hz)", t, t == 1 ? "" : "S");
  else
    ui_bar_average_caption(text, sizeof text, r, "AVERAGE  (Hz)");
  ui.bar.avg_caption->text(text);
  const int kept = ui_bar_taps(r) - r.rejected_count;
  for (int j = 0; j < kCols; ++j) {
    if (!r.complete) {
      multi.avg_value[j]->text(RG_EN_DASH);
      multi.avg_spread[j]->text("");
    } else if (ui_bar_has_reading(r) && j < shown_modes(r.mode_count) && r.modes[j].taps > 0) {
      std::snprintf(text, sizeof text, "%.2f", r.modes[j].hz);
      multi.avg_value[j]->text(text);
      if (r.modes[j].taps >= 2)
        std::snprintf(text, sizeof text, RG_PLUS_MINUS "%.2f c", r.modes[j].spread);
      else if (kept > 1)
        std::snprintf(text, sizeof text, "1 tap");
      else
        text[0] = 0;
      multi.avg_spread[j]->text(text);
    } else {
      multi.avg_value[j]->text("");
      multi.avg_spread[j]->text("");
    }
  }
}

// "LAST TAP": the last tap's first mode and the intervals of the others
// from it, in short words.
void detail_line(ui_state& ui) {
  if (!ui.detail_line) return;
  const rg_app& app = *ui.app;
  if (app.last_mode_count < 1) {
    ui.detail_line->text("no reading");
    return;
  }
  rg_note first{};
  rg_app_note_for(&app, &first, app.last_modes[0].freq_hz);
  char text[256], name[24], cents[32];
  rg_note_name(&first, name, sizeof name);
  ui_cents_text(cents, sizeof cents, first.cents);
  int len = std::snprintf(text, sizeof text, "%s %s c", name, cents);
  for (int m = 1; m < app.last_mode_count && m < kCols && len > 0 && size_t(len) < sizeof text; ++m) {
    char iv[96];
    rg_app_interval_text(&app, iv, sizeof iv, app.last_modes[m].freq_hz, app.last_modes[0].freq_hz);
    shorten(iv, " Octaves", " Oct");
    shorten(iv, " Octave", " Oct");
    shorten(iv, " cents", " c");
    len += std::snprintf(text + len, sizeof text - size_t(len), " | %s", iv);
  }
  ui.detail_line->text(text);
}

// --- building ---------------------------------------------------------------------

// Column k's scale: a bar with its centre mark, ticks every 10 cents
// (43 … 193 of the column) and labels centred under the −50, 0 and +50 ticks.
void column_scale(kit::Obj& box, int k, Column& col) {
  ui_panel(box, 189 * k + 43, 252, 150, 8, RG_COL_SCREEN, 4).border(1, RG_COL_RULE);
  col.centre = &ui_panel(box, 189 * k + 114, 250, 8, 12, RG_COL_GREEN_FILL, 2);
  for (int j = 0; j <= 10; ++j) {
    const int tx = 43 + 189 * k + 15 * j;
    const bool major = j == 0 || j == 5 || j == 10;
    ui_panel(box, tx, 263, 1, major ? 6 : 3, major ? RG_COL_TEXT2 : RG_COL_CAPTION, 0);
    if (!major) continue;
    const char* t = j == 0 ? RG_MINUS "50" : j == 5 ? "0" : "+50";
    kit::label(box, t)
        .font(&rg_font_tiny)
        .color(RG_COL_CAPTION)
        .width(30)
        .pos(tx - 15, 272)
        .text_align(kit::TextAlign::Center);
  }
}

// The reading panel's container: the mode columns and the status line.
void create_columns(ui_multi& multi, kit::Obj& reading_panel) {
  kit::Obj& box = kit::obj(reading_panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  multi.box = &box;
  multi.rules[0] = &ui_panel(box, 213, 62, 1, 236, RG_COL_RULE, 0);
  multi.rules[1] = &ui_panel(box, 402, 62, 1, 236, RG_COL_RULE, 0);
  for (int k = 0; k < kCols; ++k) {
    Column& col = multi.cols[k];
    const int x = 24 + 189 * k;
    ui_note_create(box, kColumnNote, {col.letter, col.acc, col.oct}, 189 * k);
    col.status = &ui_centred(box, rg_font_text, RG_COL_CAPTION, x, 110, 189);
    col.ratio = &ui_centred(box, rg_font_label, RG_COL_TEXT2, x, 190, 189).letter_space(1);
    col.cents = &ui_centred(box, rg_font_mcents, RG_COL_TEXT, x, 150, 189);
    col.raw = &ui_centred(box, rg_font_tiny, RG_COL_TEXT2, x, 214, 189).letter_space(1);
    col.close = &ui_centred(box, rg_font_tiny, RG_COL_BLUE, x, 229, 189).letter_space(1);
    column_scale(box, k, col);
    col.needle = &ui_panel(box, ui_needle_x_column(k, 0), 245, 4, 22, RG_COL_TEXT, 2);
    col.needle->hidden(true);
  }
  multi.status = &ui_centred(box, rg_font_value, RG_COL_CAPTION, 28, 128, 560);
  box.hidden(true);
}

// The side panel's container: the tap table and the averages under it.
void create_table(ui_multi& multi, kit::Obj& side_panel) {
  kit::Obj& side = kit::obj(side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  multi.side = &side;
  for (int x : {88, 153}) {
    ui_panel(side, x, 2, 1, 142, RG_COL_RULE, 0);
    ui_panel(side, x, 176, 1, 50, RG_COL_RULE, 0);
  }
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    const int g = 7 + 28 * i;
    multi.numbers[i] = &kit::label(side, "").font(&rg_font_label).color(RG_COL_CAPTION).pos(12, g);
    for (int j = 0; j < kCols; ++j) {
      const int h = 27 + 65 * j;
      Cell& cell = multi.cells[i][j];
      cell.note = &kit::label(side, "").font(&rg_font_label).color(RG_COL_TEXT).pos(h, g);
      cell.cents = &kit::label(side, "").font(&rg_font_tiny).color(RG_COL_TEXT).width(kCellW).pos(h, g + kCellCentsDy);
    }
  }
  for (int j = 0; j < kCols; ++j) {
    const int q = 24 + 65 * j;
    multi.avg_value[j] = &ui_centred(side, rg_font_label, RG_COL_TEXT, q, 182, 65).text(RG_EN_DASH);
    multi.avg_spread[j] = &ui_centred(side, rg_font_tiny, RG_COL_TEXT2, q, 204, 65);
  }
  side.hidden(true);
}

}  // namespace

double ui_multi_target_ratio(const rg_app& app, int k) {
  if (k <= 0) return 1.0;
  const int semis = k == 1 ? app.expect_mode2_semis : app.expect_mode3_semis;
  const double tempered = std::exp2(semis / 12.0);
  const double whole = std::floor(tempered + 0.5);
  return whole >= 2 && std::fabs(rg_cents(tempered, whole)) <= 20 ? whole : tempered;
}

void ui_multi_create(ui_state& ui) {
  ui.multi = ui_multi{};
  if (!ui.reading_panel || !ui.side_panel) return;
  create_columns(ui.multi, *ui.reading_panel);
  create_table(ui.multi, *ui.side_panel);
}

void ui_multi_show(ui_state& ui, bool on) {
  if (ui.multi.box) ui.multi.box->hidden(!on);
  if (ui.multi.side) ui.multi.side->hidden(!on);
  ui_cut_guide_button(ui, on);
}

void ui_multi_rebuild(ui_state& ui) {
  if (!ui.multi.box || !ui.app || !ui.bar.avg_caption) return;
  const ui_shown_reading s = ui_reading_shown(ui.app);
  const int n = rg_app_per_reading(ui.app);
  ui_header_reading(ui, n, s.collected(), s.r.complete, s.pending >= 0 ? 1 : 0);
  mode_columns(ui, s);
  tap_table(ui, s);
  averages(ui, ui_reading_kept(ui.app, s));
  detail_line(ui);
  ui_cut_guide_rebuild(ui);
}
