/*
 * Turns notes, cents and tap counts into text, colours and pixel positions on the reading panel.
 * ui_readout_create builds the widgets once into ui.readout; after that the header and big-note
 * functions only change their text, colour, place and visibility, and do nothing while the widgets
 * are missing. ui_big_note_of is the whole path from a frequency to the screen: it finds the note,
 * then fills the big note, the stretch line and the secondary line. ui_big_note resets the status
 * and progress lines, so ui_big_note_progress and ui_big_note_unresolved have to be called after
 * it.
 */
#include "ui/readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "engine/readings.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/screen_state.h"

namespace {

constexpr double kShownZeroCents = 0.05;  // smaller deviations round to "0.0" at one decimal
// From here on a tenth of a cent says nothing a maker acts on, and a fourth
// digit would not fit the readouts: whole cents ("+123").
constexpr double kWholeCentsFrom = 99.95;
constexpr double kCentreLitCents = 1.0;  // the scale's centre mark lights this close to the target
// ui_needle_x, ui_needle_x_column and the tick loop in ui_scale_create write this range out as 50
// and 100, so a change here must be made there as well.
constexpr double kScaleCents = 50;       // the needle scales span this much either side

// Cents as a needle shows them: held at the ends of the scale.
double on_scale(double c) {
  // The comparison is negated because every ordered comparison with NaN is false; NaN lands on −50
  // here instead of reaching the int conversions of the needle functions, where it would be
  // undefined.
  if (!(c > -kScaleCents)) return -kScaleCents;  // also a value that is not a number
  return c > kScaleCents ? kScaleCents : c;
}

// The big note: the accidental and the octave stacked after the letter.
constexpr ui_note_layout kBigNote{&rg_font_note, &rg_font_acc, &rg_font_oct, 28, 34, 50, 130, 152, 2, 6, false, 0};

// --- building ---------------------------------------------------------------------

// The header row: reading caption, progress dots, and the mode, long-mode
// and stretch labels from the right.
void create_header(ui_readout& rd, kit::Obj& panel) {
  rd.caption = &ui_caption(panel, "READY", 24, 18);
  // One dot for each possible tap is built up front; the header functions later move them behind
  // the caption and hide those not needed.
  for (int i = 0; i < RG_MAX_TAPS; ++i) rd.dots[i] = &ui_panel(panel, 36 + 15 * i, 19, 9, 9, RG_COL_RULE, 5);
  rd.mode = &kit::label(panel, "").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1);
  rd.mode->align(kit::Align::TopRight, -24, 17);
  rd.long_mode = &kit::label(panel, "LONG MODE OFF").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1);
  rd.long_mode->align_to(*rd.mode, kit::Align::OutLeftMid, -14, 0);
  rd.stretch = &kit::label(panel, "STRETCH OFF").font(&rg_font_label).color(RG_COL_RED).letter_space(1);
  // A starting place only: ui_header_mode aligns this label again, to the mode label when the
  // long-mode label is hidden.
  rd.stretch->align_to(*rd.long_mode, kit::Align::OutLeftMid, -14, 0);
}

// The cents scale under the note: its well and centre mark, a tick every
// 5 cents (longer every 10, longest at −50, 0 and +50), labels every 10,
// and the needle.
void create_scale(ui_readout& rd, kit::Obj& box) {
  const ui_scale sc = ui_scale_create(box);
  // The pointers are kept in the readout because ui_big_note moves the needle and lights the
  // centre mark itself, without ui_scale_show.
  rd.centre = sc.centre;
  rd.needle = sc.needle;
}

// The line under the scale: the reading against the secondary standard.
void create_secondary(ui_readout& rd, kit::Obj& box) {
  ui_panel(box, 28, 296, 560, 1, RG_COL_RULE, 0);
  kit::label(box, "SECONDARY\nTUNING\nSTANDARD")
      .font(&rg_font_label)
      .color(RG_COL_CAPTION)
      .letter_space(1)
      .line_space(1)
      .pos(30, 305);
  rd.sec_value = &kit::label(box, "").font(&rg_font_value).color(RG_COL_GREEN).pos(136, 308);
  // Value, unit and standard start hidden and are shown or hidden together by
  // ui_big_note_secondary. Each is aligned to the one before it, so they are built in this order.
  rd.sec_value->hidden(true);
  rd.sec_unit = &kit::label(box, "cents").font(&rg_font_text).color(RG_COL_CAPTION);
  rd.sec_unit->align_to(*rd.sec_value, kit::Align::OutRightBottom, 8, -4).hidden(true);
  rd.sec_std = &kit::label(box, "").font(&rg_font_text).color(RG_COL_CAPTION);
  rd.sec_std->align_to(*rd.sec_unit, kit::Align::OutRightBottom, 14, 0).hidden(true);
}

// The big note readout's container: note, cents, stretch and status lines,
// the scale and the secondary reading.
void create_big_note(ui_readout& rd, kit::Obj& panel) {
  kit::Obj& box = kit::obj(panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  rd.box = &box;
  ui_note_create(box, kBigNote, {rd.letter, rd.acc, rd.oct});
  // As wide as the widest value ("−44.4", 334 px) with a few pixels to spare,
  // still clear of the widest note with its accidental and octave (241 px).
  rd.cents = &kit::label(box, "").font(&rg_font_cents).color(RG_COL_TEXT).width(340).pos(246, 84);
  rd.cents->text_align(kit::TextAlign::Right);
  rd.unit = &kit::label(box, "cents").font(&rg_font_text).color(RG_COL_CAPTION).width(120).pos(462, 200);
  rd.unit->text_align(kit::TextAlign::Right).hidden(true);
  rd.stretch_line = &kit::label(box, "").font(&rg_font_label).color(RG_COL_TEXT2).letter_space(1);
  rd.stretch_line->align(kit::Align::TopRight, -24, 38);
  rd.status = &kit::label(box, "").font(&rg_font_value).color(RG_COL_CAPTION).width(560).pos(28, 128);
  rd.status->text_align(kit::TextAlign::Center);
  rd.progress = &kit::label(box, "").font(&rg_font_text).color(RG_COL_CAPTION).width(400).pos(36, 200);
  create_scale(rd, box);
  create_secondary(rd, box);
}

}  // namespace

ui_scale ui_scale_create(kit::Obj& box) {
  ui_scale sc;
  kit::Obj& well = ui_panel(box, 36, 246, 544, 10, RG_COL_SCREEN, 5);
  well.border(1, RG_COL_RULE);
  sc.centre = &ui_panel(box, 302, 244, 12, 14, RG_COL_GREEN_FILL, 3);
  for (int c = -50; c <= 50; c += 5) {
    // Multiplying before dividing keeps each tick within a pixel of its true place, with no error
    // adding up: −45 gives 36 + 27 = 63, 0 gives 308, and 50 gives 580, the right end of the well
    // (36 + 544).
    const int x = 36 + 272 * (c + 50) / 50;  // 27.2 px per 5 cents, truncated
    const bool major = c == 0 || c == 50 || c == -50;
    const bool ten = c % 10 == 0;
    ui_panel(box, x, 260, 1, major ? 9 : ten ? 5 : 3, major ? RG_COL_TEXT2 : RG_COL_CAPTION, 0);
    if (!ten) continue;
    char t[16];
    ui_whole_cents_text(t, sizeof t, c);
    kit::label(box, t)
        .font(&rg_font_label)
        .color(RG_COL_CAPTION)
        .width(36)
        .pos(x - 18, 272)
        .text_align(kit::TextAlign::Center);
  }
  // Zero cents puts the needle's left edge at 305; with its width of 6 it is centred on 308, as
  // are the centre mark (302 + 6) and the tick for 0.
  sc.needle = &ui_panel(box, ui_needle_x(0), 235, 6, 32, RG_COL_TEXT, 3);
  sc.needle->hidden(true);
  return sc;
}

// A null cents means there is no reading: the needle is hidden and the mark goes dark. With lit
// false the needle still moves, but the mark stays dark however close the value is.
void ui_scale_show(const ui_scale& sc, const double* cents, uint32_t colour, bool lit) {
  if (!sc.needle) return;
  if (!cents) {
    sc.needle->hidden(true);
    sc.centre->bg(RG_COL_GREEN_FILL);
    return;
  }
  sc.needle->hidden(false).x(ui_needle_x(*cents));
  sc.needle->bg(colour);
  sc.centre->bg(lit ? ui_centre_colour(*cents) : RG_COL_GREEN_FILL);
}

// --- shared number formats ------------------------------------------------

void ui_cents_text(char* out, size_t size, double c) {
  if (!out || size == 0) return;
  // The order of the cases matters: non-finite values go first, then those that would round to a
  // signed zero, then those too wide for a decimal. So −0.04 gives "0.0", 12.34 gives "+12.3",
  // 99.94 gives "+99.9" and 99.95 gives "+100". Whole cents are rounded by adding 0.5 to the
  // magnitude before truncation, and the cap of 1e6 keeps the conversion to int in range.
  if (!std::isfinite(c))
    std::snprintf(out, size, RG_EN_DASH);  // –
  else if (std::fabs(c) < kShownZeroCents)
    std::snprintf(out, size, "0.0");
  else if (std::fabs(c) >= kWholeCentsFrom)
    ui_whole_cents_text(out, size, c > 0 ? int(std::min(c + 0.5, 1e6)) : -int(std::min(-c + 0.5, 1e6)));
  else if (c > 0)
    std::snprintf(out, size, "+%.1f", c);
  else
    std::snprintf(out, size, RG_MINUS "%.1f", -c);
}

// One-sided: a sharp value is green however large, and orange starts at −0.05. The limit is the
// one ui_cents_text uses for zero, so a value shown as "0.0" is green.
uint32_t ui_in_tune_colour(double c) { return c > -kShownZeroCents ? RG_COL_GREEN : RG_COL_ORANGE; }

// Unlike ui_in_tune_colour this looks at both sides: at +30 cents the number is green but the
// centre mark stays dark.
uint32_t ui_centre_colour(double c) { return std::fabs(c) <= kCentreLitCents ? RG_COL_GREEN : RG_COL_GREEN_FILL; }

void ui_midi_name(char* out, size_t size, int midi) {
  rg_note n{};
  n.midi = midi;
  // The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
  // again: −1 gives pitch class 11.
  n.pitch_class = ((midi % 12) + 12) % 12;
  // Taking off the pitch class first makes the division exact, also below 0: 69 gives (69 − 9) /
  // 12 − 1 = 4, and −1 gives −12 / 12 − 1 = −2.
  n.octave = (midi - n.pitch_class) / 12 - 1;
  rg_note_name(&n, out, size);
}

void ui_whole_cents_text(char* out, size_t size, int cents) {
  if (!out || size == 0) return;
  if (cents > 0)
    std::snprintf(out, size, "+%d", cents);
  else if (cents < 0)
    std::snprintf(out, size, RG_MINUS "%d", -cents);
  else
    std::snprintf(out, size, "0");
}

void ui_raw_stretch_text(char* out, size_t size, const rg_app* app, const rg_note& note) {
  if (!out || size == 0) return;
  // Emptied before the checks, so the caller gets an empty string when stretch is off or there is
  // no app.
  out[0] = 0;
  if (!app || !app->settings.stretch_on) return;
  const int st = rg_app_stretch_of(app, note.midi);
  char raw[32], sc[16];
  // The note's cents are counted from the stretched target, so adding the stretch back gives the
  // raw deviation: +1.5 with a stretch of 4 reads "+5.5 RAW" and "STRETCH +4".
  ui_cents_text(raw, sizeof raw, note.cents + st);
  ui_whole_cents_text(sc, sizeof sc, st);
  std::snprintf(out, size, "%s RAW  " RG_MIDDLE_DOT "  STRETCH %s", raw, sc);
}

void ui_snr_text(char* out, size_t size, const rg_analysis& a) {
  if (!out || size == 0) return;
  if (a.snr_known)
    std::snprintf(out, size, "%.0f dB", a.snr_db);
  else
    std::snprintf(out, size, "%s", RG_EN_DASH);
}

void ui_signed_whole(char* out, size_t size, double v, const char* suffix) {
  if (!out || size == 0) return;
  if (!suffix) suffix = "";
  if (!std::isfinite(v)) {
    std::snprintf(out, size, RG_EN_DASH "%s", suffix);
    return;
  }
  char mag[32];
  // The magnitude is rounded to text before the sign is chosen, so a small negative value does not
  // read as minus zero: −0.4 gives "+0" and −2.6 gives "−3".
  std::snprintf(mag, sizeof mag, "%.0f", std::fabs(v));
  const bool neg = v < 0 && std::strcmp(mag, "0") != 0;
  std::snprintf(out, size, "%s%s%s", neg ? RG_MINUS : "+", mag, suffix);
}

// Left edge of the 6 px needle: 33 is the well's left end, 36, less half the needle. −50 gives 33,
// 0 gives 305 and +50 gives 577. The numbers must follow the well drawn in ui_scale_create.
int ui_needle_x(double cents) { return 33 + int((on_scale(cents) + 50) * 544 / 100); }

// The same mapping on a scale 150 px wide, repeated every 189 px: column 1 at 0 cents gives 41 +
// 189 + 75 = 305.
int ui_needle_x_column(int k, double cents) { return 41 + 189 * k + int((on_scale(cents) + 50) * 150 / 100); }

// --- header row ---------------------------------------------------------------

void ui_header_reading(ui_state& ui, int per_reading, int collected, int complete, int pending) {
  ui_readout& rd = ui.readout;
  if (!rd.caption) return;
  const int n = per_reading < 1 ? 1 : per_reading;
  // The taps heard: those collected and those still being measured.
  const int t = (collected < 0 ? 0 : collected) + (pending < 0 ? 0 : pending);
  char text[40];
  // A complete reading counts the collected taps alone. Otherwise pending taps count too: with 3
  // per reading, 1 collected and 1 pending shows "TAP 2 OF 3", and 2 collected and 1 pending
  // already shows "READING 3 OF 3".
  if (complete)
    std::snprintf(text, sizeof text, "READING  %d OF %d", collected, n);
  else if (t >= n)
    std::snprintf(text, sizeof text, "READING  %d OF %d", t, n);
  else if (t > 0)
    std::snprintf(text, sizeof text, "TAP %d OF %d", t, n);
  else
    std::snprintf(text, sizeof text, "READY");
  rd.caption->text(text).color(RG_COL_CAPTION);
  // The dots follow the caption's end, so they are placed anew each time its text changes.
  const int x0 = 36 + kit::text_width(rg_font_label, text, 2);
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    kit::Obj& dot = *rd.dots[i];
    dot.hidden(i >= n).pos(x0 + 15 * i, 19);
    // Dots of taps heard are orange while the reading is open and turn to the text colour once it
    // is complete.
    dot.bg(i < t ? (complete ? RG_COL_TEXT : RG_COL_ORANGE) : RG_COL_RULE);
  }
}

void ui_header_caption(ui_state& ui, const char* caption, bool dot, uint32_t dot_colour, uint32_t colour) {
  ui_readout& rd = ui.readout;
  if (!rd.caption) return;
  rd.caption->text(caption ? caption : "").color(colour);
  const int x0 = 36 + kit::text_width(rg_font_label, caption ? caption : "", 2);
  // Only the first dot can show here; the rest are hidden until ui_header_reading lays out the row
  // again.
  for (int i = 0; i < RG_MAX_TAPS; ++i) rd.dots[i]->hidden(i > 0 || !dot).pos(x0 + 15 * i, 19);
  rd.dots[0]->bg(dot_colour);
}

void ui_header_mode(ui_state& ui, const char* caption, uint32_t colour, bool bar_tune) {
  ui_readout& rd = ui.readout;
  if (!rd.mode || !ui.app) return;
  const rg_settings& s = ui.app->settings;
  rd.mode->text(caption ? caption : "").color(colour).letter_space(bar_tune ? 1 : 2);
  rd.long_mode->hidden(!bar_tune);
  if (s.bar_long_sustain)
    rd.long_mode->text("LONG MODE ON").color(RG_COL_BLUE);
  else
    rd.long_mode->text("LONG MODE OFF").color(RG_COL_CAPTION);
  if (s.stretch_on)
    rd.stretch->text("STRETCH ON").color(RG_COL_GREEN);
  else
    rd.stretch->text("STRETCH OFF").color(RG_COL_RED);
  rd.stretch->letter_space(bar_tune ? 1 : 2);
  // With the long-mode label hidden, the stretch label moves up to the mode label so that no gap
  // is left.
  if (bar_tune)
    rd.stretch->align_to(*rd.long_mode, kit::Align::OutLeftMid, -14, 0);
  else
    rd.stretch->align_to(*rd.mode, kit::Align::OutLeftMid, -20, 0);
}

// --- a tap in progress ------------------------------------------------------------

int ui_shown_reading::collected() const { return ui_bar_taps(r) - (pending >= 0 ? 1 : 0); }

ui_shown_reading ui_reading_shown(const rg_app* app) {
  ui_shown_reading s;
  // Without an app the defaults stay. A pending of 0 or more is the index in r.taps of the tap
  // still being measured, which is why collected() takes one off.
  if (app) s.pending = rg_app_early_reading(app, &s.r);
  return s;
}

const rg_reading& ui_reading_kept(const rg_app* app, const ui_shown_reading& s) {
  // While the first tap of a new reading is still being measured, the last reading stays in view;
  // once a tap is collected the new one takes over. The result refers into either the app or s, so
  // s has to outlive it.
  if (app && s.pending >= 0 && s.collected() == 0 && ui_bar_has_reading(app->reading) && app->reading.reading_hz > 0)
    return app->reading;
  return s.r;
}

void ui_tap_rows(ui_state& ui, const ui_shown_reading& s, ui_tap_row (&rows)[RG_MAX_TAPS]) {
  const rg_app* app = ui.app;
  const rg_reading& r = s.r;
  const int n = rg_app_per_reading(app), t = ui_bar_taps(r);
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    ui_tap_row& row = rows[i];
    char number[16] = "";
    // Rows are numbered up to the larger of the taps expected and the taps present, so extra taps
    // still get a number; a row expected but not yet tapped shows a dot, and the rest are blank.
    if (i < n || i < t) std::snprintf(number, sizeof number, "%d", i + 1);
    row.number->text(number);
    if (i < t) {
      const rg_reading_tap& tap = r.taps[i];
      rg_note tn{};
      rg_app_note_for(app, &tn, tap.hz);
      char name[24], cents[32];
      rg_note_name(&tn, name, sizeof name);
      ui_cents_text(cents, sizeof cents, tn.cents);
      // Grey: left out, or still being measured (as a tap waiting for its analysis).
      const bool grey = tap.rejected || i == s.pending;
      row.note->text(name).color(grey ? RG_COL_CAPTION : RG_COL_TEXT);
      row.cents->text(cents).color(grey ? RG_COL_CAPTION : ui_in_tune_colour(tn.cents));
    } else if (i < n) {
      row.note->text(RG_MIDDLE_DOT).color(RG_COL_CAPTION);
      row.cents->text("");
    } else {
      row.note->text("");
      row.cents->text("");
    }
  }
}

// --- big note readout ------------------------------------------------------------

void ui_note_create(kit::Obj& parent, const ui_note_layout& l, ui_note_labels n, int dx, int dy) {
  // These places only serve until ui_note_place sets the text, as it then moves the accidental and
  // octave to suit the letter's width.
  n.letter = &ui_text(parent, *l.letter, RG_COL_TEXT, dx + l.x, dy + l.letter_y);
  n.acc = &ui_text(parent, *l.acc, RG_COL_TEXT, dx + l.x + l.acc_dx, dy + l.acc_y);
  n.oct = &ui_text(parent, *l.oct, RG_COL_TEXT2, dx + l.x + l.oct_dx, dy + l.oct_y);
}

void ui_note_place(const ui_note_layout& l, ui_note_labels n, const rg_note* note, int dx, int dy) {
  if (!note) {
    for (kit::Label* p : {n.letter, n.acc, n.oct}) p->text("");
    return;
  }
  char letter[2], acc[4], oct[12];
  rg_note_parts(note, letter, acc, oct);
  const int a = kit::text_width(*l.letter, letter);
  // In a row layout the accidental pushes the octave right by its width plus one. Otherwise b is
  // 0, and accidental and octave both start from the letter's right edge, one above the other.
  const int b = l.row && acc[0] ? kit::text_width(*l.acc, acc) + 1 : 0;
  int x = dx + l.x;
  // Centres the row in its room: with a room of 100 and widths of 30, 11 and 15, the 44 px left
  // over move it 22 px right.
  if (l.row && l.room > 0) x += (l.room - a - b - kit::text_width(*l.oct, oct)) / 2;
  n.letter->text(letter).pos(x, dy + l.letter_y);
  n.acc->text(acc).pos(x + a + l.acc_dx, dy + l.acc_y);
  // A note with an accidental uses its own octave height, since the accidental takes up space
  // beside the letter.
  n.oct->text(oct).pos(x + a + b + l.oct_dx, dy + (acc[0] ? l.oct_y_acc : l.oct_y));
}

void ui_big_note_show(ui_state& ui, bool on) {
  if (ui.readout.box) ui.readout.box->hidden(!on);
}

void ui_big_note(ui_state& ui, const rg_note* note, const char* status, bool dimmed) {
  ui_readout& rd = ui.readout;
  if (!rd.box) return;
  rd.progress->text("");
  // The status is shown only when there is no note; with one, the line is cleared. The stretch and
  // secondary lines are not touched in either case, so a caller that wants them changed does it
  // separately, as ui_big_note_of does.
  if (!note) {
    ui_note_place(kBigNote, {rd.letter, rd.acc, rd.oct}, nullptr);
    rd.letter->color(RG_COL_CAPTION);
    rd.acc->color(RG_COL_CAPTION);
    rd.cents->text("");
    rd.unit->hidden(true);
    rd.needle->hidden(true);
    rd.centre->bg(RG_COL_GREEN_FILL);
    rd.status->text(status ? status : "").color(RG_COL_CAPTION);
    return;
  }
  ui_note_place(kBigNote, {rd.letter, rd.acc, rd.oct}, note);
  const uint32_t letter_col = dimmed ? RG_COL_CAPTION : RG_COL_TEXT;
  rd.letter->color(letter_col);
  rd.acc->color(letter_col);
  char cents[32];
  const double c = note->cents;
  const uint32_t col = dimmed ? RG_COL_CAPTION : ui_in_tune_colour(c);
  ui_cents_text(cents, sizeof cents, c);
  rd.cents->text(cents).color(col);
  rd.unit->hidden(false);
  rd.status->text("").color(RG_COL_CAPTION);
  rd.needle->hidden(false).x(ui_needle_x(c));
  rd.needle->bg(col);
  // A dimmed reading keeps its needle in place but never lights the centre mark.
  rd.centre->bg(dimmed ? RG_COL_GREEN_FILL : ui_centre_colour(c));
}

void ui_big_note_progress(ui_state& ui, const char* text) {
  if (ui.readout.progress) ui.readout.progress->text(text ? text : "");
}

bool ui_last_tap_unresolved(const rg_app& app) {
  // All three must hold: a tap that was not counted, or whose result is not valid, raises no
  // warning whatever its close state says.
  return app.last_tap_counted && app.last_result.valid && app.last_result.close_state == RG_CLOSE_UNCERTAIN;
}

const char* const ui_unresolved_status =
    "Close tones? Two tones beat, not resolved " RG_EM_DASH " damp one or tap again";

void ui_big_note_unresolved(ui_state& ui) {
  ui_readout& rd = ui.readout;
  // ui_big_note hides the unit when it has no note and shows it when it has one, so a hidden unit
  // means there is nothing to mark and the prompt in the status line stays.
  if (!rd.box || rd.unit->is_hidden()) return;
  rd.cents->color(RG_COL_ORANGE);
  rd.needle->bg(RG_COL_ORANGE);
  rd.centre->bg(RG_COL_GREEN_FILL);
  rd.status->text(ui_unresolved_status).color(RG_COL_ORANGE);
}

void ui_big_note_stretch_line(ui_state& ui, const char* text) {
  if (ui.readout.stretch_line) ui.readout.stretch_line->text(text ? text : "");
}

// a4_secondary_hz is only printed here; the note must already have been worked out against that
// same A4.
void ui_big_note_secondary(ui_state& ui, const rg_note* note, double a4_secondary_hz, bool dimmed) {
  ui_readout& rd = ui.readout;
  if (!rd.box) return;
  if (!note) {
    rd.sec_value->text("").hidden(true);
    rd.sec_unit->hidden(true);
    rd.sec_std->text("").hidden(true);
    return;
  }
  char name[24], cents[32], text[64];
  rg_note_name(note, name, sizeof name);
  ui_cents_text(cents, sizeof cents, note->cents);
  std::snprintf(text, sizeof text, "%s  %s", name, cents);
  rd.sec_value->text(text).color(dimmed ? RG_COL_CAPTION : ui_in_tune_colour(note->cents)).hidden(false);
  rd.sec_unit->hidden(false);
  std::snprintf(text, sizeof text, "at A4 %.1f Hz", a4_secondary_hz);
  rd.sec_std->text(text).hidden(false);
}

bool ui_big_note_of(ui_state& ui, double hz, const char* status, bool dimmed, rg_note& note) {
  note = rg_note{};
  if (!ui.app) return false;
  const rg_app* app = ui.app;
  const rg_settings& s = app->settings;
  // The negated comparison catches zero, negative values and NaN, and isfinite catches infinity.
  // All three displays are then cleared, so nothing of an earlier reading stays beside the status.
  if (!(hz > 0) || !std::isfinite(hz)) {
    ui_big_note(ui, nullptr, status);
    ui_big_note_stretch_line(ui, "");
    ui_big_note_secondary(ui, nullptr, s.a4_secondary_hz);
    return false;
  }
  rg_app_note_for(app, &note, hz);
  ui_big_note(ui, &note, "", dimmed);
  char text[160] = "";
  if (s.stretch_on) {
    const int st = rg_app_stretch_of(app, note.midi);
    char name[24], raw[32], sc[16];
    rg_note_name(&note, name, sizeof name);
    ui_cents_text(raw, sizeof raw, note.cents + st);
    ui_whole_cents_text(sc, sizeof sc, st);
    std::snprintf(text, sizeof text, "%s  %s CENTS   " RG_MIDDLE_DOT "   STRETCH %s APPLIED", name, raw, sc);
  }
  ui_big_note_stretch_line(ui, text);
  rg_note second{};
  // The same frequency is looked up afresh against the other A4, so the secondary line can name a
  // different note from the big one.
  rg_app_note_for_a4(app, &second, hz, s.a4_secondary_hz);
  ui_big_note_secondary(ui, &second, s.a4_secondary_hz, dimmed);
  return true;
}

// --- "Make this note 0 cents" ------------------------------------------------------

void ui_make_zero_cents(ui_state& ui, double f) {
  if (!ui.app || !(f > 0)) return;
  // Settings are saved and the views marked out of date only when the new A4 was taken; otherwise
  // nothing changes.
  if (rg_app_a4_from_reading(ui.app, f)) {
    ui_save_settings(ui);
    ui.views_current = false;
  }
}

// --- building ---------------------------------------------------------------------

void ui_readout_create(ui_state& ui) {
  // Cleared first, so that without a reading panel the pointers stay null and the checks in the
  // functions above hold.
  ui.readout = ui_readout{};
  if (!ui.reading_panel) return;
  create_header(ui.readout, *ui.reading_panel);
  create_big_note(ui.readout, *ui.reading_panel);
}
