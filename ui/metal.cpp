/*
 * Draws the view for struck metal: note columns, a spectrum graph with markers and a draggable
 * floor line, the list of strikes with averages, and the controls in the strip. The widgets are
 * made once by ui_metal_create; ui_metal_rebuild then reads the app's metal results, reduces them
 * to a model of columns and markers and a note axis, and passes both to the drawing steps. Plates
 * take their columns from the consensus modes, the other kinds from the slots of a fixed pattern
 * table. The control callbacks change the app's settings or results and clear views_current
 * instead of drawing.
 */
#include "ui/metal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/cents.h"
#include "engine/glyphs.h"
#include "engine/metal.h"
#include "engine/notes.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

using Column = ui_metal::column;
constexpr int kCols = ui_metal::COLS;
constexpr int kMarkers = ui_metal::MARKERS;
constexpr int kCurve = ui_metal::CURVE;
// A column's note: letter, accidental and octave in a row, centred together
// in the column (the first column's place; each next one 118 px right, all
// moved down by the layout's offset).
constexpr ui_note_layout kColumnNote{
    &rg_font_mnote, &rg_font_macc, &rg_font_value, 12, 40, 46, 76, 76, 1, 3, true, 115};

constexpr uint32_t kGridColour = 0x22262b;  // the graph's level lines
constexpr kit::Opa kMarkerOpa = 127;        // a mode marker lets the curve show through

// The two vertical layouts: plates leave room for the heard pitch under
// the columns, the pattern kinds for the relation texts.
struct layout_class {
  int off;  // rows of the columns move down by this
  int top;  // the graph box
  int h;
};
// In plates the graph spans rows 202 to 272. The pattern kinds push the columns down by 32 and
// start the graph at 242, which leaves rows from 198 on for the two-line relation texts.
constexpr layout_class kPlatesLayout{0, 202, 70};
constexpr layout_class kPatternLayout{32, 242, 84};

// Every kind other than plates shares the pattern layout, which lets apply_layout keep just two
// classes.
const layout_class& layout_of(int kind) { return kind == RG_METAL_PLATE ? kPlatesLayout : kPatternLayout; }

// The graph's note axis.
constexpr double kLowestNote = 22.50637058500631;    // 30 Hz, the spectrum's first point
// graph_axis clamps to whole notes just inside these limits, 23 and 135.
constexpr double kHighestNote = 135.18637058500633;  // the spectrum's last point
// The curve, the floor line and the floor drag all scale by this value. If they used different
// ranges, the red line would no longer stand at its level on the curve.
constexpr double kFloorRangeDb = -50;                // the graph's bottom
constexpr int kCaptionRight = 588;                   // the graph caption ends here
constexpr int kStrikeRowWidth = 222 - 42 - 4;        // a strike row's value, inside the side panel
constexpr int kCaptionGap = 3;                       // marks keep this far from the caption's sides

// Note number on a scale where 440 Hz is 69 and an octave is 12, so 880 Hz gives 81. It is fixed
// to 440 Hz and needs f above zero, which the callers test first.
double note_of(double f) { return 69 + 12 * std::log2(f / 440); }

// The note range across the graph. x() counts from the graph's left, so callers add 20 or 21 for a
// place in the box. On the default 60 to 96, note 78 lands at 18 / 36 * 573 = 286.
struct axis {
  double lo = 60, hi = 96;
  double span() const { return hi - lo; }
  int x(double v) const { return int(std::trunc((v - lo) / span() * 573)); }
};

// --- columns ------------------------------------------------------------------

// A column of a pattern kind: the strike note (slot -1) or a pattern slot,
// with its ideal interval in cents from the strike note.
struct column_def {
  // Index into metal_slots; a negative value takes metal_note instead. Code that indexes by slot
  // must deal with the strike note first.
  int slot;
  // Used twice: to sort a partial that was not found into its expected place, and as the zero
  // point of the cents shown under the column.
  int ideal;
  const char* caption;
  const char* avg_name;
};
// A slot marked on the graph. It need not have a column of its own: the church bell's quint has a
// marker only.
struct marker_def {
  int slot;
  const char* label;
};
// The texts and pattern of one kind. The prompt stands before any strike, the failure text after
// strikes that gave no pattern, and not_one in the row of a single strike without a note.
struct kind_def {
  const char* caption;
  const char* prompt;
  const char* failure;
  const char* not_one;
  column_def cols[kCols];
  int ncols;
  marker_def markers[kMarkers];
  int nmarkers;
  int freq_x, spread_x;  // the average rows' frequency and spread
};

constexpr const char* kStrikeNoteCaption = "PERCEIVED\nSTRIKE NOTE";

// Indexed by metal_kind; plates (0) have no pattern.
const kind_def kKinds[] = {
    {"METAL", "Strike a bar or plate", "", "", {}, 0, {}, 0, 42, 142},
    {"TUBULAR BELLS",
     "Strike the tube",
     RG_METAL_UNFOUND_TEXT[RG_METAL_TUBE],
     "not a tube?",
     {{-1, 0, kStrikeNoteCaption, "S"},
      {4, 1200, "MODE 4", "4"},
      {5, 1902, "MODE 5", "5"},
      {6, 2400, "MODE 6", "6"},
      {7, 2786, "MODE 7", "7"}},
     5,
     {{3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}},
     5,
     42,
     142},
    {"CHURCH BELLS",
     "Strike the bell",
     RG_METAL_UNFOUND_TEXT[RG_METAL_CHURCH],
     "not a church bell?",
     {{-1, 0, kStrikeNoteCaption, "S"},
      {0, -1200, "HUM", "Hum"},
      {1, 0, "PRIME", "Pri"},
      {2, 300, "TIERCE", "Tie"},
      {4, 1200, "NOMINAL", "Nom"}},
     5,
     {{0, "hum"}, {1, "prime"}, {2, "tierce"}, {3, "quint"}, {4, "nom"}},
     5,
     64,
     150},
    {"CROTALES",
     "Strike the crotale",
     RG_METAL_UNFOUND_TEXT[RG_METAL_CROTALE],
     "not a crotale?",
     {{-1, 0, "NOTE " RG_MIDDLE_DOT " (2,0)", "Note"}, {5, 1200, "(3,0) MODE", "3,0"}, {6, 2169, "(4,0) MODE", "4,0"}},
     3,
     {{4, "2,0"}, {5, "3,0"}, {6, "4,0"}},
     3,
     64,
     150},
    {"STEEL/HAND PAN",
     "Strike the note area",
     RG_METAL_UNFOUND_TEXT[RG_METAL_PAN],
     "not a pan note?",
     {{-1, 0, "NOTE", "Note"},
      {5, 1200, "OCTAVE", "Oct"},
      {6, 1902, "TWELFTH", "12th"},
      {7, 2400, "DOUBLE OCTAVE", "15th"}},
     4,
     {{4, "1"}, {5, "2"}, {6, "3"}, {7, "4"}},
     4,
     64,
     150},
};

// A kind outside the table falls back to the plate entry. The table is indexed directly, so its
// order has to follow the kind numbers.
const kind_def& kind_of(int kind) { return kKinds[kind >= 0 && kind <= RG_METAL_PAN ? kind : 0]; }

// Indexed by semitones within an octave. Entry 0 is not reached, because interval_label words
// unisons and whole octaves by itself.
const char* const kIntervalNames[12] = {"",         "semitone", "tone",    "min 3rd", "Maj 3rd", "4th",
                                        "tri-tone", "5th",      "min 6th", "Maj 6th", "min 7th", "Maj 7th"};

// A column as this rebuild shows it.
struct shown_column {
  const column_def* def = nullptr;  // null for plates
  double f = 0;                     // 0: not found
  int mode = -1;                    // plates: the consensus mode
};

// What one rebuild shows, worked out once so that columns, markers, axis and average rows agree.
// The three marker arrays run in parallel, and ncols of 0 means there is nothing to show in the
// columns.
struct model {
  shown_column cols[kCols];
  int ncols = 0;
  int c = -1;  // the strike-note column, -1 for plates
  double markers[kMarkers] = {};
  int marker_slot[kMarkers] = {};
  const char* marker_text[kMarkers] = {};
  int nmarkers = 0;
};

// Plates copy the consensus modes in their given order. The pattern kinds collect the strike note
// and their slots, sorted by frequency, and then the markers of the slots that were found.
model column_model(const rg_app& app) {
  model md;
  const rg_metal& m = app.metal;
  const int kind = app.settings.metal_kind;
  if (kind == RG_METAL_PLATE) {
    // The smallest of three limits: modes found, modes asked for, and places on the screen. Four
    // modes found with three asked for give three columns and three markers.
    const int n = std::min({m.consensus_count, int(app.settings.metal_modes), kCols});
    static const char* const numbers[kMarkers] = {"1", "2", "3", "4", "5"};
    for (int k = 0; k < n; ++k) {
      md.cols[k].f = m.consensus[k].freq_hz;
      md.cols[k].mode = k;
      md.markers[k] = m.consensus[k].freq_hz;
      md.marker_slot[k] = -1;
      md.marker_text[k] = numbers[k];
    }
    md.ncols = md.nmarkers = n;
    return md;
  }
  const kind_def& kd = kind_of(kind);
  // Without the reference partial or a note there is no pattern to show, and the model stays
  // empty. Written as a negated test, it also turns away a NaN.
  if (!(m.metal_slots[RG_PATTERN_REFERENCE] > 0) || !(m.metal_note > 0)) return md;
  // Sorted by frequency, stable: a slot without a frequency sorts at its
  // ideal place, and the strike note stays before a prime at its pitch.
  double key[kCols];
  for (int k = 0; k < kd.ncols; ++k) {
    const column_def& d = kd.cols[k];
    shown_column sc{&d, d.slot < 0 ? m.metal_note : m.metal_slots[d.slot], -1};
    // A missing partial still gets a column at its ideal pitch: with a strike note of 440 Hz and
    // an ideal of 1200 cents it sorts as if at 880 Hz, while its frequency stays 0.
    const double at = sc.f > 0 ? sc.f : m.metal_note * std::exp2(d.ideal / 1200.0);
    int j = md.ncols++;
    // Insertion sort that moves the columns and their keys together. The strict comparison leaves
    // equal keys in table order; with >= the prime would slip in front of the strike note.
    while (j > 0 && key[j - 1] > at) {
      md.cols[j] = md.cols[j - 1];
      key[j] = key[j - 1];
      --j;
    }
    md.cols[j] = sc;
    key[j] = at;
  }
  // The strike note's column is looked up after sorting, since later insertions move it. A church
  // bell's hum an octave lower goes in front and pushes it from column 0 to 1.
  for (int k = 0; k < md.ncols; ++k)
    if (md.cols[k].def->slot < 0) md.c = k;
  for (int j = 0; j < kd.nmarkers; ++j) {
    const marker_def& d = kd.markers[j];
    // Slots without a frequency are left out and the rest packed together, so a marker's index is
    // not its index in the kind's table; marker_slot keeps the link.
    if (!(m.metal_slots[d.slot] > 0)) continue;
    md.markers[md.nmarkers] = m.metal_slots[d.slot];
    md.marker_slot[md.nmarkers] = d.slot;
    md.marker_text[md.nmarkers] = d.label;
    ++md.nmarkers;
  }
  return md;
}

// Plates show the pitch a listener hears when the strikes share a mode and
// one was found.
bool heard_shown(const rg_app& app) {
  const rg_metal& m = app.metal;
  const rg_heard& h = m.metal_heard;
  // The pitch has to be positive and finite because graph_axis and heard_pitch turn it into a note
  // number through a logarithm.
  return app.settings.metal_kind == RG_METAL_PLATE && m.consensus_count >= 1 && h.found && h.best.pitch > 0 &&
         std::isfinite(h.best.pitch);
}

// Fits the axis around the markers with four notes to spare on each side. It takes the first
// marker as the lowest and the last as the highest, so the markers are expected in rising order.
axis graph_axis(const rg_app& app, const model& md) {
  axis a;
  if (md.nmarkers > 0) {
    double f_lo = md.markers[0];
    // The strike note can lie below the first partial found, and its mark needs a place on the
    // axis too.
    if (app.metal.metal_note > 0 && app.metal.metal_note < f_lo) f_lo = app.metal.metal_note;
    double f_hi = md.markers[md.nmarkers - 1];
    // The heard pitch often lies below every mode (a missing fundamental):
    // the axis reaches it, so that its mark stands at its own note.
    if (heard_shown(app)) {
      f_lo = std::min(f_lo, app.metal.metal_heard.best.pitch);
      f_hi = std::max(f_hi, app.metal.metal_heard.best.pitch);
    }
    a.lo = std::floor(note_of(f_lo) - 4);
    a.hi = std::ceil(note_of(f_hi) + 4);
    // Keeps at least 18 notes in view, so that a lone partial does not fill the graph. One marker
    // at 440 Hz gives 65 to 73, which is widened around its middle to 60 to 78.
    if (a.hi - a.lo < 18) {
      a.lo = std::floor((a.lo + a.hi) / 2 - 9);
      a.hi = a.lo + 18;
    }
  }
  // The ends are pulled to the nearest whole notes that the spectrum still covers, since there is
  // no data beyond them.
  if (a.lo < kLowestNote) a.lo = 23;
  if (a.hi > kHighestNote) a.hi = 135;
  return a;
}

void cents_of(char* out, size_t size, double c) { ui_cents_text(out, size, c); }

void freq_text(char* out, size_t size, double f, const char* unit) {
  // Two decimals below 1000 and one from there on: 440 gives "440.00" and 1234.56 gives "1234.6".
  // The unrounded value decides, so 999.996 still prints as "1000.00".
  std::snprintf(out, size, f < 1000 ? "%.2f%s" : "%.1f%s", f, unit);
}

// The note of f as the columns name it, and its cents.
struct named {
  rg_note note{};
  char letter[2] = "", acc[4] = "", oct[12] = "", name[24] = "", cents[32] = "";
};
named name_of(const rg_app& app, double f) {
  named n;
  rg_app_note_for(&app, &n.note, f);
  rg_note_parts(&n.note, n.letter, n.acc, n.oct);
  // The three parts fit whole: at most 1 + 3 + 11 characters and the terminator, against the 24 of
  // the name.
  std::snprintf(n.name, sizeof n.name, "%s%s%s", n.letter, n.acc, n.oct);
  ui_cents_text(n.cents, sizeof n.cents, n.note.cents);
  return n;
}

constexpr const char* kArrow = "\xE2\x86\x92";  // → from the measured ratio to its target

// The relation text under a pattern kind's column: where the mode stands
// against what it is tuned to, as a ratio ("×3.01 → ×3", measured then
// aimed at) or an interval, and its cents from that target. Returns those
// cents, which colour the text, or NAN for a text without them.
double relation_text(char* out, size_t size, const rg_app& app, int kind, const shown_column& sc) {
  const rg_metal& m = app.metal;
  // The accessor wants a non-const app because it hands out a writable pointer; the weight is only
  // read here.
  const int weight = *rg_app_bell_weight_ptr(const_cast<rg_app*>(&app));
  const int slot = sc.def->slot;
  char d[32];
  // The strike note is what the others are measured against, so it gets words on where it comes
  // from instead of cents. It must be handled first, as its negative slot would index outside the
  // tables below.
  if (slot < 0) {
    if (kind == RG_METAL_TUBE && weight > 0)
      std::snprintf(out, size, "modes 4" RG_EN_DASH "7\nweighted %d%%", weight);
    else if (kind == RG_METAL_TUBE)
      std::snprintf(out, size, "an octave\nbelow mode 4");
    else if (kind == RG_METAL_CHURCH && weight > 0)
      std::snprintf(out, size, "nominal + 2 above\nweighted %d%%", weight);
    else if (kind == RG_METAL_CHURCH)
      std::snprintf(out, size, "an octave\nbelow nominal");
    else
      std::snprintf(out, size, "the note");
    return NAN;
  }
  if (!(sc.f > 0)) {
    std::snprintf(out, size, "not found");
    return NAN;
  }
  // Cents away from the ideal place. With a note of 200 Hz and a nominal at 402 Hz the interval is
  // 1208.6 cents, less the ideal 1200 leaves 8.6.
  const double from_note = rg_cents(sc.f, m.metal_note) - sc.def->ideal;
  const double to_note = m.metal_note > 0 ? sc.f / m.metal_note : 0;
  switch (kind) {
    case RG_METAL_CHURCH: {
      // Indexed by slot and filled only for the slots that have a church bell column. Slot 3 is
      // blank and later entries are null, so a new column needs its text here too.
      static const char* const relation[RG_PATTERN_SLOTS] = {"octave below", "unison", "minor 3rd", "", "octave above"};
      cents_of(d, sizeof d, from_note);
      std::snprintf(out, size, "%s\n%s c", relation[slot], d);
      return from_note;
    }
    case RG_METAL_PAN:
      cents_of(d, sizeof d, from_note);
      // Slots 5, 6 and 7 aim at 2, 3 and 4 times the note, hence slot - 3.
      std::snprintf(out, size, RG_TIMES "%.2f %s " RG_TIMES "%d\n%s c", to_note, kArrow, slot - 3, d);
      return from_note;
    case RG_METAL_CROTALE:
      cents_of(d, sizeof d, from_note);
      // The two columns aim at 2 and 3.5 times the note; 3.5 is the 2169 cents of the pattern
      // table.
      std::snprintf(out, size, RG_TIMES "%.2f %s " RG_TIMES "%s\n%s c", to_note, kArrow, slot == 5 ? "2" : "3.5", d);
      return from_note;
    default: {  // tubular bells: each mode against its harmonic of half mode 4
      // Mode 4 defines the scale for the other tube modes, so a deviation of its own would come
      // out as zero.
      if (slot == 4) {
        std::snprintf(out, size, RG_TIMES "2\nthe reference");
        return NAN;
      }
      // Tubes are measured from half of mode 4, not from metal_note. With mode 4 at 400 Hz the
      // half is 200; mode 5 at 602 Hz reads as 3.01 against 3, that is 1200 * log2(602 / 600) =
      // 5.8 cents sharp.
      const double half = m.metal_slots[4] / 2, dev = rg_cents(sc.f, (slot - 2) * half);
      cents_of(d, sizeof d, dev);
      std::snprintf(out, size, RG_TIMES "%.2f %s " RG_TIMES "%d\n%s c", half > 0 ? sc.f / half : 0, kArrow, slot - 2,
                    d);
      return dev;
    }
  }
}

// --- building ----------------------------------------------------------------------

kit::Obj& hidden_panel(kit::Obj& parent, int x, int y, int w, int h, uint32_t colour) {
  return ui_panel(parent, x, y, w, h, colour, 0).hidden(true);
}

void create_columns(ui_metal& mv, kit::Obj& box) {
  // Separators stand only between columns, so there is one fewer than there are columns.
  for (int i = 0; i < kCols - 1; ++i) mv.separators[i] = &ui_panel(box, 130 + 118 * i, 48, 1, 112, RG_COL_RULE, 0);
  mv.frame_right = &hidden_panel(box, 127, 48, 2, 112, RG_COL_BLUE);
  mv.frame_left = &hidden_panel(box, 14, 48, 2, 112, RG_COL_BLUE);
  for (int k = 0; k < kCols; ++k) {
    Column& col = mv.cols[k];
    char number[4];
    std::snprintf(number, sizeof number, "%d", k + 1);
    col.number = &ui_text(box, rg_font_tiny, RG_COL_CAPTION, 18 + 118 * k, 44).text(number);
    col.caption = &ui_centred(box, rg_font_tiny, RG_COL_TEXT2, 15 + 118 * k, 37, 112).letter_space(1);
    col.caption->hidden(true);
    ui_note_create(box, kColumnNote, {col.letter, col.acc, col.oct}, 118 * k);
    col.value = &ui_centred(box, rg_font_value, RG_COL_TEXT, 12 + 118 * k, 112, 118);
    col.freq = &ui_centred(box, rg_font_label, RG_COL_CAPTION, 12 + 118 * k, 146, 118);
    col.relation = &ui_centred(box, rg_font_label, RG_COL_TEXT2, 12 + 118 * k, 198, 118);
    col.relation->hidden(true);
    col.dash = &hidden_panel(box, 17 + 118 * k, 60, 9, 2, RG_COL_BLUE);
  }
}

void create_graph(ui_metal& mv, kit::Obj& box) {
  // Everything starts at the plate places. apply_layout moves what depends only on the layout, and
  // the rebuild places whatever also depends on the axis.
  const layout_class& l = kPlatesLayout;
  mv.graph = &ui_panel(box, 20, l.top, 576, l.h, RG_COL_SCREEN, 4).border(1, RG_COL_RULE);
  // Four lines cut the 50 dB of the graph into five bands of 10 dB, as the caption says. With a
  // height of 84 integer division puts them 16, 33, 50 and 67 rows down.
  for (int j = 1; j <= 4; ++j) mv.grid[j - 1] = &ui_panel(box, 21, l.top + j * l.h / 5, 574, 1, kGridColour, 0);
  for (int i = 0; i < ui_metal::OCTAVES; ++i) {
    mv.octave_lines[i] = &hidden_panel(box, 21, l.top + 1, 1, l.h - 2, RG_COL_RULE);
    mv.octave_labels[i] = &ui_text(box, rg_font_tiny, RG_COL_CAPTION, 21, l.top + l.h + 2);
    mv.octave_labels[i]->hidden(true);
  }
  for (kit::Obj*& t : mv.ticks) t = &hidden_panel(box, 21, l.top + l.h - 5, 1, 4, RG_COL_CAPTION);
  mv.curve = &kit::line(box).line_width(2).line_color(RG_COL_LEVEL).round_ends(true);
  mv.curve->pos(0, 0);
  for (ui_metal::marker& mk : mv.markers) {
    mk.bar = &hidden_panel(box, 20, l.top + 2, 2, l.h - 4, RG_COL_GREEN);
    mk.bar->bg_opa(kMarkerOpa);
    mk.label = &ui_text(box, rg_font_tiny, RG_COL_TEXT, 25, l.top + 16);
    mk.label->hidden(true);
    mk.interval = &ui_centred(box, rg_font_label, RG_COL_TEXT2, 0, l.top + l.h + 18, 116);
    mk.interval->hidden(true);
  }
  mv.graph_caption = &ui_text(box, rg_font_tiny, RG_COL_CAPTION, 0, l.top + 4).letter_space(1);
  for (ui_metal::marker& mk : mv.markers) mk.dash = &hidden_panel(box, 20, l.top + 30, 9, 2, RG_COL_BLUE);
  mv.heard_caption = &ui_text(box, rg_font_tiny, RG_COL_BLUE, 22, 180).letter_space(2).text("HEARD (H)");
  mv.heard_note = &ui_text(box, rg_font_value, RG_COL_BLUE, 118, 168);
  mv.heard_cents = &ui_text(box, rg_font_value, RG_COL_TEXT, 132, 168);
  mv.heard_basis = &ui_text(box, rg_font_text, RG_COL_TEXT2, 0, 163).height(rg_font_text.line_height);
  // Fixed to one line's height with dots at the end, so a long list of modes does not wrap into
  // the alternative under it.
  mv.heard_basis->long_mode(kit::LongMode::Dots);
  mv.heard_alt = &ui_text(box, rg_font_label, RG_COL_CAPTION, 0, 183).height(rg_font_label.line_height);
  mv.heard_alt->long_mode(kit::LongMode::Dots);
  for (kit::Label* l2 : {mv.heard_caption, mv.heard_note, mv.heard_cents, mv.heard_basis, mv.heard_alt})
    l2->hidden(true);
  mv.pitch_line = &kit::line(box).line_width(2).line_color(RG_COL_BLUE).dash(4, 3);
  mv.pitch_line->pos(0, 0).hidden(true);
  mv.pitch_letter = &ui_text(box, rg_font_tiny, RG_COL_BLUE, 0, l.top + 2);
  mv.pitch_letter->hidden(true);
}

void on_floor_pressing(const kit::Event& e);
void on_floor_released(const kit::Event& e);
void on_weight_changed(const kit::Event& e);
void on_weight_released(const kit::Event& e);

void create_floor(ui_state& ui, kit::Obj& box) {
  ui_metal& mv = ui.metal;
  // The area is 16 rows high with the line at its row 8, so the line can be caught a little above
  // or below itself. floor_line subtracts the same 8 when it places the area.
  kit::Obj& area = kit::obj(box).pos(20, 0).size(576, 16).clickable(true).scrollable(false).hidden(true);
  const kit::Point ends[2] = {{1, 8}, {574, 8}};
  kit::line(area).points(ends, 2).line_width(1).line_color(RG_COL_RED).dash(6, 4).clickable(false);
  // A press that is taken away ends like a release; otherwise floor_drag would stay set and the
  // resize cursor with it.
  area.on(kit::Ev::Pressing, on_floor_pressing, &ui)
      .on(kit::Ev::Released, on_floor_released, &ui)
      .on(kit::Ev::PressLost, on_floor_released, &ui);
  mv.floor_area = &area;
  mv.floor_label = &ui_text(box, rg_font_tiny, RG_COL_RED, 26, 0);
  mv.floor_label->hidden(true);
}

void create_side(ui_metal& mv, kit::Obj& side_panel) {
  kit::Obj& side = kit::obj(side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  mv.side = &side;
  // The row places here are repeated in strike_rows and average_rows, which shift a row when it
  // takes a smaller font. Change them together.
  for (int r = 0; r < ui_metal::ROWS; ++r) {
    mv.strike_numbers[r] = &ui_text(side, rg_font_text, RG_COL_CAPTION, 18, 8 + 24 * r);
    mv.strike_values[r] = &ui_text(side, rg_font_text, RG_COL_TEXT, 42, 8 + 24 * r);
  }
  ui_text(side, rg_font_label, RG_COL_CAPTION, 18, 166).letter_space(2).text("AVERAGE (Hz)");
  for (int r = 0; r < ui_metal::ROWS; ++r) {
    ui_metal::average& a = mv.averages[r];
    a.name = &ui_text(side, rg_font_text, RG_COL_CAPTION, 18, 186 + 25 * r);
    a.freq = &ui_text(side, rg_font_text, RG_COL_TEXT, 42, 186 + 25 * r);
    a.spread = &ui_text(side, rg_font_label, RG_COL_TEXT2, 142, 188 + 25 * r);
  }
  side.hidden(true);
}

void create_strip(ui_state& ui, kit::Obj& strip) {
  ui_metal& mv = ui.metal;
  kit::Obj& g = kit::obj(strip).pos(0, 0).size(852, 132).clickable(false).scrollable(false).overflow(true);
  mv.strip = &g;
  mv.weight_caption = &ui_text(g, rg_font_label, RG_COL_CAPTION, 396, 72).letter_space(2).text("STRIKE NOTE FROM");
  mv.weight_value = &ui_text(g, rg_font_text, RG_COL_BLUE, 530, 93);
  mv.weight = &ui_weight_slider(g, 404, 96, ui, on_weight_changed, on_weight_released);
  mv.weight_left = &ui_text(g, rg_font_tiny, RG_COL_CAPTION, 398, 112);
  // The x is left at 0 because strip_group right-aligns the text once it knows the wording.
  mv.weight_right = &ui_text(g, rg_font_tiny, RG_COL_CAPTION, 0, 112);
  mv.pan_hint = &ui_text(g, rg_font_label, RG_COL_TEXT2, 202, 72).width(432);
  mv.pan_hint->text(
      "Steelpan, handpan or handbell: the note, and overtones at whole multiples of it - octave x2; twelfth x3 "
      "(handpan, handbell, mellow steelpan) or double octave x4 (bright steelpan). Tune each to 0 c.");
  g.hidden(true);
}

// --- the rebuild ---------------------------------------------------------------------

void apply_layout(ui_metal& mv, int kind) {
  const int cls = kind == RG_METAL_PLATE ? 0 : 1;
  // Only a change between plates and the pattern kinds moves anything; going from church bells to
  // crotales stops here. Geometry that varies within a class therefore does not belong in this
  // function.
  if (mv.layout == cls) return;
  mv.layout = cls;
  const layout_class& l = layout_of(kind);
  for (kit::Obj* s : mv.separators) s->height(112 + l.off);
  mv.frame_left->height(112 + l.off);
  mv.frame_right->height(112 + l.off);
  // Plates have no strike-note column, so the frame must not stay behind from the kind shown
  // before.
  if (cls == 0) {
    mv.frame_left->hidden(true);
    mv.frame_right->hidden(true);
  }
  for (Column& col : mv.cols) {
    col.value->y(112 + l.off);
    col.freq->y(146 + l.off);
    col.caption->hidden(cls == 0);
  }
  mv.graph->pos(20, l.top).size(576, l.h);
  for (int j = 1; j <= 4; ++j) mv.grid[j - 1]->y(l.top + j * l.h / 5);
  for (kit::Obj* o : mv.octave_lines) o->y(l.top + 1).height(l.h - 2);
  for (kit::Obj* t : mv.ticks) t->y(l.top + l.h - 5);
  for (ui_metal::marker& mk : mv.markers) mk.bar->y(l.top + 2).height(l.h - 4);
  mv.graph_caption->y(l.top + 4);
}

void header(ui_state& ui, const rg_app& app) {
  const rg_metal& m = app.metal;
  const rg_settings& s = app.settings;
  ui_header_reading(ui, rg_app_per_reading(&app), m.metal_strikes, m.metal_complete);
  char caption[64];
  if (s.metal_kind == RG_METAL_PLATE)
    std::snprintf(caption, sizeof caption, "METAL " RG_MIDDLE_DOT " %d %s", s.metal_modes,
                  s.metal_prefer == 1 ? "LOWEST" : "STRONGEST");
  else
    std::snprintf(caption, sizeof caption, "%s", kind_of(s.metal_kind).caption);
  ui_header_mode(ui, caption, RG_COL_CAPTION, false);
  ui_readout& rd = ui.readout;
  if (rd.mode) rd.mode->letter_space(1);
  // The stretch text hangs on the mode text's left edge, so it is aligned after the mode's letter
  // spacing has been set.
  if (rd.stretch && rd.mode) rd.stretch->letter_space(1).align_to(*rd.mode, kit::Align::OutLeftMid, -14, 0);
  ui_big_note_stretch_line(ui, "");
}

void status_line(ui_metal& mv, const rg_app& app, const model& md) {
  const rg_metal& m = app.metal;
  const kind_def& kd = kind_of(app.settings.metal_kind);
  // Readings come first, then disagreement, then the failure text or prompt. A tube struck twice
  // without a pattern shows the failure text, but when those strikes disagree it says that
  // instead.
  const char* t;
  if (app.settings.metal_kind == RG_METAL_PLATE)
    t = m.consensus_count > 0 ? "" : m.metal_disagree ? "Strikes disagree " RG_MIDDLE_DOT " no reading" : kd.prompt;
  else if (md.ncols > 0)
    t = "";
  else if (m.metal_disagree)
    t = "Strikes disagree " RG_MIDDLE_DOT " no reading";
  else
    t = m.metal_strikes > 0 ? kd.failure : kd.prompt;
  mv.status->text(t);
  // Without columns the text stands alone: no separators run through it.
  for (kit::Obj* sep : mv.separators) sep->hidden(t[0] != 0);
}

void strip_group(ui_metal& mv, rg_app& app) {
  const int kind = app.settings.metal_kind;
  const bool bells = kind == RG_METAL_TUBE || kind == RG_METAL_CHURCH;
  const int weight = *rg_app_bell_weight_ptr(&app);
  for (kit::Obj* o : {static_cast<kit::Obj*>(mv.weight_caption), static_cast<kit::Obj*>(mv.weight_value),
                      static_cast<kit::Obj*>(mv.weight), static_cast<kit::Obj*>(mv.weight_left),
                      static_cast<kit::Obj*>(mv.weight_right)})
    o->hidden(!bells);
  if (mv.weight->value() != weight) mv.weight->value(weight);
  char value[16];
  std::snprintf(value, sizeof value, "%d%%", weight);
  mv.weight_value->text(value);
  const bool church = kind == RG_METAL_CHURCH;
  mv.weight_left->text(church ? "NOMINAL" : "MODE 4");
  mv.weight_right->text(church ? "+ 2 ABOVE" : "MODES 4" RG_EN_DASH "7");
  // The text ends at x 518 whatever its wording, about level with the slider's right end at 404 +
  // 112 = 516.
  mv.weight_right->x(518 - kit::text_width(rg_font_tiny, mv.weight_right->text()));
  mv.pan_hint->hidden(kind != RG_METAL_PAN);
}

void place_note(Column& col, int k, int off, const named& n) {
  ui_note_place(kColumnNote, {col.letter, col.acc, col.oct}, &n.note, 118 * k, off);
}

void columns(ui_metal& mv, const rg_app& app, const model& md) {
  const rg_metal& m = app.metal;
  const int kind = app.settings.metal_kind;
  const bool plates = kind == RG_METAL_PLATE;
  const layout_class& l = layout_of(kind);
  // The strike-note frame.
  mv.frame_right->hidden(plates || !(md.c >= 0 && md.c < md.ncols - 1));
  // A frame side at the outer edge is left out: a strike note in the first column has no left
  // line, one in the last column no right line.
  mv.frame_left->hidden(plates || !(md.c > 0));
  if (md.c >= 0) {
    // The lines run just inside the separators of column c: the right one starts at 127 beside the
    // separator at 130, the left one at 14 beside the previous separator at 12, each plus 118 * c.
    mv.frame_right->x(127 + 118 * md.c);
    mv.frame_left->x(14 + 118 * md.c);
  }
  // For plates the index of the mode that carries the heard pitch is also its column, because
  // column k is consensus mode k. -1 matches no column.
  const int heard_fund = m.metal_heard.found ? m.metal_heard.best.fund : -1;
  for (int k = 0; k < kCols; ++k) {
    Column& col = mv.cols[k];
    // Plates number as many columns as were asked for, so the places still without a mode can be
    // seen.
    col.number->hidden(!plates || k >= app.settings.metal_modes);
    if (!plates) {
      const bool here = k < md.ncols;
      col.caption->text(here ? md.cols[k].def->caption : "").color(k == md.c ? RG_COL_BLUE : RG_COL_TEXT2);
    }
    // A frequency of 0 stands for two cases that the else branch tells apart: a column in the
    // model whose partial was not found gets a dash, a place past the model is left empty.
    const double f = k < md.ncols ? md.cols[k].f : 0;
    if (f > 0) {
      named n = name_of(app, f);
      place_note(col, k, l.off, n);
      const bool lit = plates ? k == heard_fund : k == md.c;
      // The letter stays dimmer until the reading is complete, unless it is lit as the strike note
      // or the heard fundamental.
      col.letter->color(lit ? RG_COL_BLUE : m.metal_complete ? RG_COL_TEXT : RG_COL_TEXT2);
      col.acc->color(lit ? RG_COL_BLUE : RG_COL_TEXT);
      col.oct->color(lit ? RG_COL_BLUE : RG_COL_TEXT2);
      col.value->text(n.cents).color(ui_in_tune_colour(n.note.cents));
      char hz[32];
      freq_text(hz, sizeof hz, f, " Hz");
      col.freq->text(hz);
    } else {
      ui_note_place(kColumnNote, {col.letter, col.acc, col.oct}, nullptr);
      col.value->text(k < md.ncols ? RG_EN_DASH : "").color(RG_COL_CAPTION);
      col.freq->text("");
    }
    char rel[96] = "";
    double dev = NAN;
    if (!plates && k < md.ncols) dev = relation_text(rel, sizeof rel, app, kind, md.cols[k]);
    col.relation->text(rel).hidden(rel[0] == 0);
    // A relation without cents comes back as NAN and keeps the plain colour, since there is no
    // deviation to judge.
    col.relation->color(std::isfinite(dev) ? ui_in_tune_colour(dev) : RG_COL_TEXT2);
  }
}

// Walks the whole notes of the axis. A note number divisible by 12 is a C and gets a line and a
// name, 60 being "C4"; the others get ticks while there are enough of them.
void octaves_and_ticks(ui_metal& mv, const axis& a, const layout_class& l) {
  int lines = 0, ticks = 0;
  for (int m = int(std::trunc(a.lo)); m <= int(std::trunc(a.hi)); ++m) {
    const int x = a.x(m) + 21;
    if (m % 12 == 0 && lines < ui_metal::OCTAVES) {
      char name[16];
      std::snprintf(name, sizeof name, "C%d", m / 12 - 1);
      mv.octave_lines[lines]->x(x).hidden(false);
      kit::Label& lab = *mv.octave_labels[lines];
      lab.text(name).pos(x - kit::text_width(rg_font_tiny, name) / 2, l.top + l.h + 2).hidden(false);
      ++lines;
    } else if (ticks < ui_metal::TICKS && a.span() <= 72) {
      // Ticks are drawn only up to a span of 72 notes, where they are about 8 px apart (573 / 72);
      // closer ones would blur into a band.
      mv.ticks[ticks++]->x(x).hidden(false);
    }
  }
  // The lines and ticks are reused from one rebuild to the next, so those this axis does not need
  // have to be hidden.
  for (int i = lines; i < ui_metal::OCTAVES; ++i) {
    mv.octave_lines[i]->hidden(true);
    mv.octave_labels[i]->hidden(true);
  }
  for (int i = ticks; i < ui_metal::TICKS; ++i) mv.ticks[i]->hidden(true);
}

// The curve's height at each x of the graph (container y; the graph's
// bottom where there is no curve), for placing the caption.
using curve_tops = std::array<int, kCurve>;

void spectrum_curve(ui_metal& mv, const rg_metal& m, const axis& a, const layout_class& l, curve_tops& tops) {
  // Set before the test below, so that without a curve place_caption finds the graph free down to
  // its bottom.
  tops.fill(l.top + l.h);
  if (!m.spectrum_valid || mv.cleared) {
    mv.curve->points(nullptr, 0);
    mv.graph_caption->text("SPECTRUM");
  } else {
    kit::Point pts[kCurve];
    auto index = [&](int i) {
      // The inverse of the axis: from a pixel to its note and on to its frequency. The spectrum
      // has 100 points per octave, so a frequency one octave above its low end is point 100.
      const double f = 440 * std::exp2((a.lo + i * a.span() / 572 - 69) / 12);
      return int(std::floor(100 * std::log2(f / RG_SPECTRUM_LOW_HZ) + 0.5));
    };
    for (int i = 0; i < kCurve; ++i) {
      // A pixel covers the points from its own index to that of the next pixel, and takes the
      // loudest of them. On a wide axis several points share a pixel, and picking just one could
      // miss a narrow partial.
      const int ka = std::max(0, index(i)), kb = std::min(RG_SPECTRUM_POINTS - 1, index(i + 1));
      double v = -200;
      // max(ka, kb) still reads one point when the next index was cut off at the end of the
      // spectrum. If no point is left, v stays at -200 and the curve lies on the bottom.
      for (int k = ka; k <= std::max(ka, kb) && k < RG_SPECTRUM_POINTS; ++k) v = std::max(v, double(m.spectrum[k]));
      // 0 dB is the top and -50 dB the bottom, with anything beyond held at the edge. In a graph
      // 70 high, -25 dB gives 0.5 * 66 = 33 rows under the first inner row.
      const double depth = std::min(1.0, std::max(0.0, v / kFloorRangeDb));
      pts[i] = kit::Point{21 + i, l.top + 2 + int(std::trunc(depth * (l.h - 4)))};
      tops[size_t(i)] = pts[i].y;
    }
    mv.curve->points(pts, kCurve);
    mv.graph_caption->text("LAST STRIKE  " RG_MIDDLE_DOT "  10 dB / LINE");
  }
}

void interval_label(kit::Label& lab, double f, double f0) {
  const double e = rg_cents(f, f0);
  // The nearest semitone names the interval and the rest becomes cents. For 276 Hz over 100 Hz,
  // 1757.6 cents round to 18 semitones: "1 Oct + tri-tone" and 42.4 cents flat.
  const int s = int(std::floor(e / 100 + 0.5));
  char d[32], t[96];
  ui_cents_text(d, sizeof d, e - 100 * s);
  if (s < 1)
    std::snprintf(t, sizeof t, "unison\n%s c", d);
  else if (s <= 11)
    std::snprintf(t, sizeof t, "%s\n%s c", kIntervalNames[s], d);
  else if (s % 12 == 0)
    std::snprintf(t, sizeof t, "%d Oct\n%s c", s / 12, d);
  else
    std::snprintf(t, sizeof t, "%d Oct + %s\n%s c", s / 12, kIntervalNames[s % 12], d);
  lab.text(t);
}

void markers(ui_metal& mv, const rg_app& app, const model& md, const axis& a, const layout_class& l) {
  const bool plates = app.settings.metal_kind == RG_METAL_PLATE;
  // The dashes are cleared here and switched on by heard_pitch for its members, so that function
  // has to run afterwards.
  for (ui_metal::marker& mk : mv.markers) mk.dash->hidden(true);
  for (Column& col : mv.cols) col.dash->hidden(true);
  int lane_edge[2] = {-1000, -1000};  // upper, lower
  for (int j = 0; j < kMarkers; ++j) {
    ui_metal::marker& mk = mv.markers[j];
    if (j >= md.nmarkers) {
      mk.bar->hidden(true);
      mk.label->hidden(true);
      mk.interval->hidden(true);
      continue;
    }
    const int xj = a.x(note_of(md.markers[j]));
    // Width, colour and opacity are set again each time, because heard_pitch and strike_note_mark
    // may have turned this bar into a wide blue one in the last rebuild.
    mk.bar->x(xj + 20).width(2).bg(RG_COL_GREEN).bg_opa(kMarkerOpa).hidden(false);
    mk.label->text(md.marker_text[j]).pos(xj + 25, l.top + 16).hidden(false);
    // Intervals are measured from the first mode, so it has none itself; the pattern kinds show
    // theirs under the columns.
    if (!plates || j == 0) {
      mk.interval->hidden(true);
      continue;
    }
    interval_label(*mk.interval, md.markers[j], md.markers[0]);
    // The label is 116 px wide and starts at s - 37, which centres it on the marker. The limits
    // keep it between x 12 and 604 in the box, so near the edges it no longer stands exactly under
    // its marker.
    const int s = std::min(525, std::max(49, xj));
    const int u = s - 37;
    // A label goes to the lower lane only when the upper is taken and the lower is free. Markers
    // at x 100 and 150 start labels at 63 and 113; the first reaches 179, so the second drops.
    // When both lanes are taken it stays in the upper one.
    const bool lower = u < lane_edge[0] && u >= lane_edge[1];
    mk.interval->pos(u, l.top + l.h + (lower ? 50 : 18)).hidden(false);
    lane_edge[lower ? 1 : 0] = s + 79;
  }
}

// "implied by modes 2 · 3 · 4" and the like: the member numbers after a head.
void members_text(char* out, size_t size, const char* head, const rg_pitch_candidate& c) {
  // snprintf returns the length it wanted to write, so len may pass the buffer size when the text
  // is cut. The loop tests this before it works out the next position. Members count from 0 and
  // are shown from 1.
  int len = std::snprintf(out, size, "%s", head);
  for (int i = 0; i < c.count && len > 0 && size_t(len) < size; ++i)
    len += std::snprintf(out + len, size - size_t(len), i ? " " RG_MIDDLE_DOT " %d" : "%d", c.members[i] + 1);
}

// The part naming a candidate's basis: "on mode 2" or the members.
void basis_text(char* out, size_t size, const rg_pitch_candidate& c, const char* members_head) {
  if (c.fund >= 0)
    std::snprintf(out, size, "on mode %d", c.fund + 1);
  else
    members_text(out, size, members_head, c);
}

void pitch_mark(ui_metal& mv, int x, const layout_class& l, const char* letter, int letter_shift) {
  const kit::Point ends[2] = {{x, l.top + 14}, {x, l.top + l.h - 3}};
  // Kept because place_caption and caption_clear need the line's x later.
  mv.pitch_x = x;
  mv.pitch_line->points(ends, 2).hidden(false);
  mv.pitch_letter->text(letter);
  const int w = kit::text_width(rg_font_tiny, letter);
  mv.pitch_letter->pos(x - w / 2 - letter_shift, l.top + 2).hidden(false);
}

void heard_pitch(ui_metal& mv, const rg_app& app, const model& md, const axis& a, const layout_class& l) {
  const rg_metal& m = app.metal;
  const rg_heard& h = m.metal_heard;
  // The line and letter are shared with the strike note's mark, so they are hidden here for every
  // kind. strike_note_mark must run after this, or its "S" would vanish again.
  mv.pitch_line->hidden(true);
  mv.pitch_letter->hidden(true);
  const bool shown = heard_shown(app);
  for (kit::Label* lab : {mv.heard_caption, mv.heard_note, mv.heard_cents, mv.heard_basis, mv.heard_alt})
    lab->hidden(!shown);
  if (!shown) return;
  named n = name_of(app, h.best.pitch);
  mv.heard_note->text(n.name);
  char t[256];
  std::snprintf(t, sizeof t, "%s c", n.cents);
  // The cents follow directly on the note name, whose width changes with accidental and octave, so
  // each text is measured before the next is placed.
  const int cx = 132 + kit::text_width(rg_font_value, n.name);
  mv.heard_cents->text(t).color(ui_in_tune_colour(n.note.cents)).x(cx);
  basis_text(t, sizeof t, h.best, "implied by modes ");
  const int cw = kit::text_width(rg_font_value, mv.heard_cents->text());
  // The width makes the text end at x 596, the right edge of the graph: (cx + cw + 16) + (580 - cx
  // - cw). Long notes leave it at least 60 px.
  const int bx = cx + cw + 16, bw = std::max(60, 580 - cx - cw);
  mv.heard_basis->text(t).pos(bx, 163).width(bw);
  if (h.alternative.pitch > 0) {
    named an = name_of(app, h.alternative.pitch);
    char basis[96];
    basis_text(basis, sizeof basis, h.alternative, "modes ");
    std::snprintf(t, sizeof t, "%salso: %s %s c, %s", h.strong_alt ? "ambiguous " RG_MIDDLE_DOT " " : "", an.name,
                  an.cents, basis);
  } else {
    t[0] = 0;
  }
  mv.heard_alt->text(t).pos(bx, 183).width(bw);
  for (int i = 0; i < h.best.count; ++i) {
    const int k = h.best.members[i];
    // A member index that is not in the consensus, or has no marker on the screen, is skipped,
    // which also keeps the array accesses in range.
    if (k < 0 || k >= m.consensus_count || k >= kMarkers) continue;
    mv.cols[k].dash->hidden(false);
    mv.markers[k].dash->pos(mv.markers[k].label->x() - 1, l.top + 30).hidden(false);
  }
  const int xh = std::clamp(a.x(note_of(h.best.pitch)), 0, 573);
  const int fund = h.best.fund;
  // A heard pitch that sits on a shown mode recolours that mode's own bar instead of drawing a
  // second line on it. The letter moves 8 px to the left of the bar.
  if (fund >= 0 && fund < std::min(kMarkers, m.consensus_count)) {
    mv.markers[fund].bar->x(xh + 20).width(3).bg(RG_COL_BLUE).bg_opa(kit::kOpaCover);
    mv.pitch_letter->text("H");
    const int w = kit::text_width(rg_font_tiny, "H");
    mv.pitch_letter->pos(xh + 21 - w / 2 - 8, l.top + 2).hidden(false);
  } else {
    // With no mode to carry it, as for a missing fundamental, the pitch gets its own dashed line.
    pitch_mark(mv, xh + 21, l, "H", 0);
  }
  (void)md;
}

void strike_note_mark(ui_metal& mv, const rg_app& app, const model& md, const axis& a, const layout_class& l) {
  const int kind = app.settings.metal_kind;
  if (kind == RG_METAL_PLATE) return;
  mv.pitch_letter->text("S");
  // For crotales and pans the marker of the reference slot is itself made wide and blue; a
  // separate line and letter would only cover it.
  if (kind == RG_METAL_CROTALE || kind == RG_METAL_PAN) {
    for (int j = 0; j < md.nmarkers; ++j)
      if (md.marker_slot[j] == RG_PATTERN_REFERENCE) mv.markers[j].bar->width(3).bg(RG_COL_BLUE).bg_opa(kit::kOpaCover);
    return;
  }
  // A tube's or church bell's strike note need not match any partial, so it gets a line of its
  // own. graph_axis has already reached down to it where it lies below the first marker.
  if (app.metal.metal_note > 0) pitch_mark(mv, a.x(note_of(app.metal.metal_note)) + 21, l, "S", 0);
}

// The graph caption goes where the top of the graph is free: no marker,
// pitch mark or floor label under it, and the curve's peaks there as low as
// anywhere; the right end when that is as good as any.
void place_caption(ui_metal& mv, const layout_class& l, const curve_tops& tops) {
  // The last argument is the caption's letter spacing of 1 px; without it the measured width would
  // be too small and the caption would run past its right end.
  const int w = kit::text_width(rg_font_tiny, mv.graph_caption->text(), 1);
  std::array<int, kCurve> room;  // how low the top of the graph is free at each x
  for (int i = 0; i < kCurve; ++i) room[size_t(i)] = tops[size_t(i)];
  // Marks the pixels of a box range as having no room at all. The array starts at box x 21, so the
  // range is cut to the graph and shifted by 21.
  auto block = [&](int x0, int x1) {
    for (int x = std::max(x0, 21); x < std::min(x1, 21 + kCurve); ++x) room[size_t(x - 21)] = l.top;
  };
  for (ui_metal::marker& mk : mv.markers)
    if (!mk.bar->is_hidden()) block(mk.bar->x(), mk.bar->x() + mk.bar->w());
  if (!mv.pitch_letter->is_hidden())
    block(mv.pitch_letter->x(), mv.pitch_letter->x() + kit::text_width(rg_font_tiny, mv.pitch_letter->text()));
  if (!mv.pitch_line->is_hidden()) block(mv.pitch_x - 1, mv.pitch_x + 1);
  // The floor label counts only while it is in the top rows, where it could meet the caption.
  if (!mv.floor_label->is_hidden() && mv.floor_label->y() < l.top + 18)
    block(mv.floor_label->x(), mv.floor_label->x() + kit::text_width(rg_font_tiny, mv.floor_label->text()));
  // Each place is scored by the highest obstacle under the caption and its margins, and a larger
  // row number means more room. Going from right to left with a strict comparison keeps the
  // rightmost of equal places: for scores 262, 262 and 255 the first 262 wins.
  int best_x = kCaptionRight - w, best = -1;
  for (int x = kCaptionRight - w; x >= 24; --x) {
    int free_to = l.top + l.h;
    for (int i = std::max(21, x - kCaptionGap); i < std::min(21 + kCurve, x + w + kCaptionGap); ++i)
      free_to = std::min(free_to, room[size_t(i - 21)]);
    if (free_to > best) best = free_to, best_x = x;
  }
  mv.graph_caption->x(best_x);
}

// Where no place is free, a mark under the caption starts below it (a
// marker bar, an octave line, the pitch line, the pitch letter with its
// line under it).
void caption_clear(ui_metal& mv, const layout_class& l) {
  const int left = mv.graph_caption->x() - kCaptionGap, right = kCaptionRight + kCaptionGap;
  // The first row clear of the caption, which starts 4 rows into the graph and is one line high.
  const int below = l.top + 4 + rg_font_tiny.line_height + 1;
  auto under = [&](int x, int w) { return x + w > left && x < right; };
  for (ui_metal::marker& mk : mv.markers) {
    const bool in = !mk.bar->is_hidden() && under(mk.bar->x(), mk.bar->w());
    // Both cases are written out so that a bar shortened in the last rebuild gets its full height
    // back. The bottom end is l.top + l.h - 2 either way; only the top moves.
    mk.bar->y(in ? below : l.top + 2).height(in ? l.top + l.h - 2 - below : l.h - 4);
  }
  for (kit::Obj* o : mv.octave_lines) {
    const bool in = !o->is_hidden() && under(o->x(), 1);
    o->y(in ? below : l.top + 1).height(in ? l.top + l.h - 1 - below : l.h - 2);
  }
  kit::Label& letter = *mv.pitch_letter;
  const bool letter_in = !letter.is_hidden() && under(letter.x(), kit::text_width(rg_font_tiny, letter.text()));
  // Needs no way back: whichever function shows the letter in the next rebuild also sets its y
  // again.
  if (letter_in) letter.y(below);
  if (!mv.pitch_line->is_hidden() && mv.pitch_line->point_count() == 2) {
    const int x = mv.pitch_x;
    if (under(x - 1, 2)) {
      // When the letter has moved under the caption the line starts below the letter; otherwise it
      // starts right below the caption.
      const int y0 = letter_in ? below + rg_font_tiny.line_height + 1 : below;
      const kit::Point ends[2] = {{x, y0}, {x, l.top + l.h - 3}};
      mv.pitch_line->points(ends, 2);
    }
  }
}

void floor_line(ui_metal& mv, rg_app& app, const layout_class& l) {
  const bool shown = rg_app_metal_line(&app);
  mv.floor_area->hidden(!shown);
  mv.floor_label->hidden(!shown);
  if (!shown) return;
  const float f = *rg_app_floor_ptr(&app);
  // The same scale as the curve, so the line crosses it at the level it stands for. In a graph 70
  // high with its top at 202, -20 dB gives 66 * 0.4 = 26 rows and the line at 230.
  const int yf = l.top + 2 + int(std::trunc((l.h - 4) * f / kFloorRangeDb));
  mv.floor_area->y(yf - 8);
  char t[32];
  // Minus zero compares equal to 0 too and so does not print as "-0 dB".
  if (f == 0)
    std::snprintf(t, sizeof t, "0 dB");
  else
    std::snprintf(t, sizeof t, "%.0f dB", double(f));
  // The label stands above its line, except near the top of the graph, where there is no room and
  // it goes below.
  mv.floor_label->text(t).pos(26, yf < l.top + 18 ? yf + 3 : yf - 15);
}

void strike_rows(ui_metal& mv, const rg_app& app) {
  const rg_metal& m = app.metal;
  const int kind = app.settings.metal_kind;
  const int n = rg_app_per_reading(&app);
  // A strike still ringing shows its early value in grey in the slot it will
  // take, apart from the strikes measured; one that will begin a new reading
  // stands alone, as the reading it begins.
  const rg_early& e = app.early;
  // An early value taken in another view is ignored, as is one without a frequency.
  const bool early = e.shown && e.view == app.settings.view && e.note_hz > 0;
  const bool fresh = early && (m.metal_complete || m.metal_strikes >= n);
  // With three strikes per reading and one measured, a ringing strike takes row 1, the second.
  // After a finished reading it takes row 0 and the old strikes are no longer listed, since
  // strikes becomes 0.
  const int pending = !early ? -1 : fresh ? 0 : m.metal_strikes;
  const int strikes = fresh ? 0 : m.metal_strikes;
  for (int r = 0; r < ui_metal::ROWS; ++r) {
    char number[8] = "", value[96] = "";
    uint32_t colour = RG_COL_TEXT;
    if (r < strikes && (m.metal_complete || r < n)) {
      const rg_metal_strike& s = m.strikes[r];
      std::snprintf(number, sizeof number, "%d", r + 1);
      // Plates list a strike under its first mode, the other kinds under the note worked out for
      // that strike.
      const double f = kind == RG_METAL_PLATE ? s.list[0] : s.note;
      if (kind != RG_METAL_PLATE && !(f > 0)) {
        std::snprintf(value, sizeof value, "%s", kind_of(kind).not_one);
      } else if (kind == RG_METAL_PLATE && s.list_count < 1) {
        std::snprintf(value, sizeof value, "below the red line");
      } else {
        named nn = name_of(app, f);
        if (kind == RG_METAL_PLATE)
          std::snprintf(value, sizeof value, "%s %s  " RG_MIDDLE_DOT "  %d mode%s", nn.name, nn.cents, s.list_count,
                        s.list_count == 1 ? "" : "s");
        else
          std::snprintf(value, sizeof value, "%s %s  " RG_MIDDLE_DOT "  %s", nn.name, nn.cents,
                        kind == RG_METAL_CROTALE || kind == RG_METAL_PAN ? "note" : "strike");
      }
      // A rejected strike keeps its row, so the count stays understandable, but is greyed out.
      if (s.rejected) colour = RG_COL_CAPTION;
    } else if (r == pending) {
      std::snprintf(number, sizeof number, "%d", r + 1);
      named nn = name_of(app, e.note_hz);
      std::snprintf(value, sizeof value, "%s %s", nn.name, nn.cents);
      colour = RG_COL_CAPTION;
    } else if (r < n) {
      // Strikes still to come show their number and a dot, so the list tells how many the reading
      // needs. Rows beyond that stay empty.
      std::snprintf(number, sizeof number, "%d", r + 1);
      std::snprintf(value, sizeof value, RG_MIDDLE_DOT);
    }
    mv.strike_numbers[r]->text(number);
    // A long row ("A♯4 −49.2  ·  5 modes") takes the smaller font rather
    // than run past the panel's edge.
    const bool fits = kit::text_width(rg_font_text, value) <= kStrikeRowWidth;
    mv.strike_values[r]->text(value).color(colour).font(fits ? &rg_font_text : &rg_font_label);
    // The smaller font is set 4 px lower so that the value stays level with its number. The normal
    // place is written too, since the row may have been small before.
    mv.strike_values[r]->y(fits ? 8 + 24 * r : 12 + 24 * r);
  }
}

// --- split partials ---------------------------------------------------------

void beat_text(char* out, size_t size, const rg_analysis& a) {
  // One decimal is enough below ten seconds and none above: 2.34 gives "2.3 s" and 12.6 gives "13
  // s".
  const double s = rg_metal_beat_s(a);
  std::snprintf(out, size, s < 10 ? "%.1f s" : "%.0f s", s);
}

void average_rows(ui_metal& mv, const rg_app& app, const model& md) {
  const rg_metal& m = app.metal;
  const int kind = app.settings.metal_kind;
  const kind_def& kd = kind_of(kind);
  for (int r = 0; r < ui_metal::ROWS; ++r) {
    ui_metal::average& a = mv.averages[r];
    // The kinds with longer row names, such as "Note" or "12th", move the frequency right, so both
    // places are set on every rebuild.
    a.freq->x(kd.freq_x);
    a.spread->x(kd.spread_x);
    char name[16] = "", freq[32] = "", spread[48] = "";
    const double f = r < md.ncols ? md.cols[r].f : 0;
    if (f > 0) {
      freq_text(freq, sizeof freq, f, "");
      if (kind == RG_METAL_PLATE) {
        std::snprintf(name, sizeof name, "%d", r + 1);
        const rg_metal_mode& mode = m.consensus[md.cols[r].mode];
        // A spread needs at least two values; with a single one the space is left empty.
        if (mode.members >= 2)
          std::snprintf(spread, sizeof spread, RG_PLUS_MINUS "%.1f c  (%d)", mode.spread, mode.members);
      } else {
        const column_def& d = *md.cols[r].def;
        std::snprintf(name, sizeof name, "%s", d.avg_name);
        // The strike note has no count of its own and goes by that of the reference slot. The
        // other slots show a count without a spread.
        if (d.slot < 0 && m.metal_slot_counts[RG_PATTERN_REFERENCE] >= 2)
          std::snprintf(spread, sizeof spread, RG_PLUS_MINUS "%.1f c  (%d)", m.metal_note_spread,
                        m.metal_slot_counts[RG_PATTERN_REFERENCE]);
        else if (d.slot >= 0 && m.metal_slot_counts[d.slot] >= 2)
          std::snprintf(spread, sizeof spread, "(%d)", m.metal_slot_counts[d.slot]);
      }
    }
    // A partial the latest strike rang as a split pair gives its weaker
    // component and the beat period in place of the spread, in the small
    // font: the row has no room for more.
    const bool pair_column = kind == RG_METAL_PLATE || (r < md.ncols && md.cols[r].def->slot >= 0);
    // The strike note is left out, as it is not a partial that could ring as a pair. Without a
    // frequency there is nothing to look up.
    const rg_analysis* split = f > 0 && pair_column ? rg_metal_split_at(m, f) : nullptr;
    if (split) {
      char beat[24];
      beat_text(beat, sizeof beat, *split);
      std::snprintf(spread, sizeof spread, "%.1f " RG_MIDDLE_DOT " %s", split->close_hz, beat);
    }
    a.name->text(name);
    a.freq->text(freq);
    // The tiny font sits 2 px lower than the label font. Font and y are written in both cases, so
    // a row returns to normal when the split is gone.
    a.spread->text(spread).font(split ? &rg_font_tiny : &rg_font_label).y(split ? 190 + 25 * r : 188 + 25 * r);
  }
}

void detail(ui_state& ui, const rg_metal& m) {
  if (ui.detail_caption) ui.detail_caption->text("LAST TAP");
  if (!ui.detail_line) return;
  // After Clear the engine still holds the last strike, so the flag has to be tested as well as
  // the count.
  if (m.shown_count < 1 || ui.metal.cleared) {
    ui.detail_line->text(RG_EN_DASH);
    return;
  }
  char t[256];
  int len = 0;
  // The length is tested before every append, because snprintf reports the full length even when
  // it cut the text. Without this the next start would lie past the buffer.
  for (int k = 0; k < m.shown_count && k < RG_METAL_SHOWN && len >= 0 && size_t(len) < sizeof t; ++k) {
    const rg_analysis& a = m.shown[k];
    len += std::snprintf(t + len, sizeof t - size_t(len), k ? "  " RG_MIDDLE_DOT "  %.1f" : "%.1f", a.freq_hz);
    // A split partial: both components and the beat period between them.
    if (a.close_state == RG_CLOSE_FOUND && a.close_hz > 0 && len >= 0 && size_t(len) < sizeof t) {
      char beat[24];
      beat_text(beat, sizeof beat, a);
      len += std::snprintf(t + len, sizeof t - size_t(len), "/%.1f (beat %s)", a.close_hz, beat);
    }
  }
  // The unit is added once for the whole list, and only if the text still fits.
  if (len >= 0 && size_t(len) < sizeof t) std::snprintf(t + len, sizeof t - size_t(len), " Hz");
  ui.detail_line->text(t);
}

// --- controls ---------------------------------------------------------------------

void on_floor_pressing(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  ui_metal& mv = ui.metal;
  if (!ui.app || !mv.graph) return;
  mv.floor_drag = true;
  const layout_class& l = layout_of(ui.app->settings.metal_kind);
  const int y = e.point.y - mv.graph->coords().y1;
  // The inverse of floor_line, rounded to whole decibels. In a graph 70 high, a pointer 35 rows
  // down gives 33 * -50 / 66 = -25 dB.
  float f = float(std::floor((y - 2) * kFloorRangeDb / (l.h - 4) + 0.5));
  // The pointer may leave the graph during a drag; the floor then stays at 0 or -50 dB.
  f = std::min(0.0f, std::max(float(kFloorRangeDb), f));
  float* floor = rg_app_floor_ptr(ui.app);
  // Pressing events keep coming while the pointer rests, so the modes are chosen again only when
  // the whole-decibel value has changed.
  if (f == *floor) return;
  *floor = f;
  rg_app_metal_rechoose(ui.app);
  ui.views_current = false;
}

void on_floor_released(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // Cleared even without an app, so the cursor does not stay in its resize shape.
  ui.metal.floor_drag = false;
  if (ui.app) ui_settings_changed(ui, true);
}

void on_weight_changed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app || !ui.metal.weight) return;
  int32_t* w = rg_app_bell_weight_ptr(ui.app);
  // Nothing is worked out again when the slider reports the weight already in use.
  if (ui.metal.weight->value() == *w) return;
  *w = ui.metal.weight->value();
  rg_app_metal_retube(ui.app);
  ui.views_current = false;
}

void on_weight_released(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // Passed on as a finished change only when the slider is let go; while it moves only the weight
  // and the results follow.
  if (ui.app) ui_settings_changed(ui, true);
}

void on_clear(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // The button is the frame's, shared with the other views.
  if (!ui.app || ui.app->settings.view != RG_VIEW_METALS) return;
  rg_app_metal_clear(ui.app);
  rg_app_reset_block(ui.app);
  // The engine keeps the last strike's spectrum and modes; the screen starts
  // afresh and shows them no more until the next strike is taken.
  ui.metal.cleared = true;
  // Remembers the tap count at Clear. The rebuild ends the cleared state as soon as the count
  // differs, so no other code has to report the next strike.
  ui.metal.cleared_at = ui.app->tap_serial;
  ui.views_current = false;
}

}  // namespace

void ui_metal_create(ui_state& ui) {
  // The state is emptied before the test, so an early return leaves null pointers that the other
  // entry points check for, and none from a previous screen.
  ui.metal = ui_metal{};
  if (!ui.reading_panel || !ui.side_panel || !ui.strip) return;
  ui_metal& mv = ui.metal;
  kit::Obj& box = kit::obj(*ui.reading_panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  mv.box = &box;
  mv.status = &ui_centred(box, rg_font_value, RG_COL_CAPTION, 28, 92, 560);
  create_columns(mv, box);
  create_graph(mv, box);
  create_floor(ui, box);
  box.hidden(true);
  create_side(mv, *ui.side_panel);
  create_strip(ui, *ui.strip);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, on_clear, &ui);
}

void ui_metal_show(ui_state& ui, bool on) {
  ui_metal& mv = ui.metal;
  for (kit::Obj* o : {mv.box, mv.side, mv.strip})
    if (o) o->hidden(!on);
  if (!on) {
    // A view hidden in the middle of a drag may get no release for it, so the drag is ended here.
    mv.floor_drag = false;
    return;
  }
  // Taps taken in another view are no strikes of this one.
  if (mv.cleared && ui.app) mv.cleared_at = ui.app->tap_serial;
  ui_bar_strip_show(ui, true);
  if (ui.side_caption) ui.side_caption->text("THIS READING");
  if (ui.detail_line) ui.detail_line->x(112).width(716);
}

// The order of the steps matters. markers resets the bars that heard_pitch and strike_note_mark
// then recolour, and heard_pitch hides the mark that strike_note_mark may show again.
// place_caption measures the curve, the marks and the floor label, so they must be in place by
// then, and caption_clear needs the caption's final x.
void ui_metal_rebuild(ui_state& ui) {
  ui_metal& mv = ui.metal;
  if (!mv.box || !ui.app) return;
  rg_app& app = *ui.app;
  const int kind = app.settings.metal_kind;
  const layout_class& l = layout_of(kind);
  if (mv.cleared && app.tap_serial != mv.cleared_at) mv.cleared = false;  // a strike after Clear
  apply_layout(mv, kind);
  const model md = column_model(app);
  const axis a = graph_axis(app, md);
  header(ui, app);
  status_line(mv, app, md);
  strip_group(mv, app);
  columns(mv, app, md);
  octaves_and_ticks(mv, a, l);
  curve_tops tops;
  spectrum_curve(mv, app.metal, a, l, tops);
  markers(mv, app, md, a, l);
  heard_pitch(mv, app, md, a, l);
  strike_note_mark(mv, app, md, a, l);
  floor_line(mv, app, l);
  place_caption(mv, l, tops);
  caption_clear(mv, l);
  ui_bar_strip_refresh(ui);
  strike_rows(mv, app);
  average_rows(mv, app, md);
  detail(ui, app.metal);
}

bool ui_metal_resize_cursor(ui_state& ui, int x, int y) {
  const ui_metal& mv = ui.metal;
  // During a drag the cursor keeps its shape even when the pointer has left the graph.
  if (mv.floor_drag) return true;
  if (!ui.app || !mv.graph || !mv.box) return false;
  const rg_settings& s = ui.app->settings;
  // Only the preference that the header names "LOWEST" gives the resize cursor.
  if (s.view != RG_VIEW_METALS || s.metal_prefer != 1) return false;
  // An open settings panel takes precedence over the graph, so the cursor is left alone while it
  // shows.
  if (ui.settings.panel && !ui.settings.panel->is_hidden()) return false;
  return mv.graph->visible() && mv.graph->coords().contains(kit::Point{x, y});
}
