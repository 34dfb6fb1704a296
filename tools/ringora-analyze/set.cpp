/*
 * Copies the engine's results into rows of a set, and supplies the status words, names and number
 * forms that go with them. The take functions write the main value through one shared step, which
 * also empties the modes, so a later completed reading replaces the earlier one in the same row.
 * Multi-tone readings and struck-metal strikes then append their modes in order, and the first one
 * appended is the base for every ratio. The row's file and readable fields are left to the caller.
 */
#include "tools/ringora-analyze/set.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/pattern.h"
#include "engine/app.h"
#include "engine/metal.h"
#include "engine/notes.h"
#include "engine/views.h"

namespace {

void name(const rg_app* app, double hz, std::string* note, double* cents, int* midi = nullptr) {
  rg_note n{};
  rg_app_note_for(app, &n, hz);
  char b[16];
  rg_note_name(&n, b, sizeof b);
  *note = b;
  *cents = n.cents;
  if (midi) *midi = n.midi;
}

// A completed reading: its value, or why it has none.
void set_main(const rg_app* app, rg_set_row* row, double hz, const std::string& why_none) {
  row->made = true;
  // Zero, negative, infinite and NaN frequencies all count as no value.
  row->have = hz > 0 && std::isfinite(hz);
  row->hz = row->have ? hz : 0;
  row->modes.clear();
  row->why = row->have ? std::string() : why_none;
  if (row->have) name(app, hz, &row->note, &row->cents, &row->midi);
}

void add_mode(const rg_app* app, rg_set_row* row, double hz, double target, const char* role) {
  rg_set_mode m;
  m.hz = hz > 0 && std::isfinite(hz) ? hz : 0;
  if (m.hz > 0) name(app, m.hz, &m.note, &m.cents);
  // The first mode is its own base and gets ratio 1; after 440 Hz, a mode at 1760 Hz gets 4. If
  // the first was not heard, its stored 0 makes every later ratio 0 too.
  const double first = row->modes.empty() ? m.hz : row->modes.front().hz;
  m.ratio = m.hz > 0 && first > 0 ? m.hz / first : 0;
  m.target = target;
  m.role = role ? role : "";
  row->modes.push_back(m);
}

// The pattern family of a struck-metal kind; -1 for the plates, which have none.
int family_of(int kind) {
  switch (kind) {
    case RG_METAL_TUBE:
      return RG_FAMILY_TUBE;
    case RG_METAL_CHURCH:
      return RG_FAMILY_BELL;
    case RG_METAL_CROTALE:
      return RG_FAMILY_CROTALE;
    case RG_METAL_PAN:
      return RG_FAMILY_PAN;
    default:
      return -1;
  }
}

// A partial's name for a reader: "upper fifth", "mode (2,0)".
std::string readable(const char* key) {
  std::string k = key;
  // "mode_2_0" has eight characters with its digits at 5 and 7; "mode1" is shorter and passes
  // through unchanged.
  if (k.size() == 8 && k.rfind("mode_", 0) == 0) return "mode (" + k.substr(5, 1) + "," + k.substr(7, 1) + ")";
  for (char& c : k)
    if (c == '_') c = ' ';
  return k;
}

}  // namespace

// Leaves rows, stretch_table and version untouched.
void rg_set_begin(rg_set* set, const rg_settings& settings, const char* view_name) {
  set->view = view_name ? view_name : "";
  set->has_modes = settings.view == RG_VIEW_MULTI || settings.view == RG_VIEW_METALS;
  set->a4_hz = settings.a4_hz;
  set->stretch_on = settings.stretch_on != 0;
}

void rg_set_take_reading(const rg_app* app, rg_set_row* row) {
  const rg_reading& r = app->reading;
  set_main(app, row, rg_app_result_hz(app), r.no_reading ? "the taps disagree" : "no tone found");
  if (!row->have || !r.multi) return;
  // Semitones above mode 1: 24 gives a target of 2^(24/12) = 4. A mode without taps is still
  // added, as 0 Hz, so that later modes keep their index and target.
  const int semis[3] = {0, app->expect_mode2_semis, app->expect_mode3_semis};
  for (int m = 0; m < r.mode_count; ++m)
    add_mode(app, row, r.modes[m].taps > 0 ? r.modes[m].hz : 0.0, m < 3 ? std::exp2(semis[m] / 12.0) : 0.0, nullptr);
}

void rg_set_take_strike(const rg_app* app, rg_set_row* row) {
  const rg_metal& m = app->metal;
  // Returning before the row is touched keeps the last completed result while a reading is still
  // being gathered.
  if (!m.last_strike_counted || !m.metal_complete) return;
  const int kind = app->settings.metal_kind;
  set_main(app, row, rg_app_result_hz(app),
           m.metal_disagree ? std::string("the strikes disagree") : std::string("no ") + rg_set_metal_what(kind));
  if (!row->have) return;
  double interval[RG_PATTERN_SLOTS], tolerance[RG_PATTERN_SLOTS];
  if (!rg_pattern_table(family_of(kind), interval, tolerance)) {
    for (int c = 0; c < m.consensus_count; ++c) add_mode(app, row, m.consensus[c].freq_hz, 0.0, nullptr);
    return;
  }
  // The named partials in slot order; the targets are the pattern's
  // intervals, taken from the first partial heard.
  int first = -1;
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) {
    const char* role = rg_set_partial_name(kind, j);
    if (!role || m.metal_slots[j] <= 0) continue;
    if (first < 0) first = j;
    // Cents become a ratio: 1200 above the first heard partial gives 2. Unheard partials are
    // skipped, so target and measured ratio share the same base even when the lowest is missing.
    add_mode(app, row, m.metal_slots[j], std::exp2((interval[j] - interval[first]) / 1200.0), readable(role).c_str());
  }
}

void rg_set_take_live(const rg_app* app, rg_set_row* row) {
  set_main(app, row, rg_app_result_hz(app), "no steady tone found");
}

void rg_set_take_timpani(const rg_app* app, rg_set_row* row) {
  set_main(app, row, rg_app_result_hz(app), "no strike reading");
}

const char* rg_set_metal_what(int kind) {
  static const char* const kWhat[] = {"heard pitch", "tube pattern", "church bell pattern", "crotale pattern",
                                      "pan note pattern"};
  // A kind out of range falls back to the first entry.
  return kWhat[kind >= 0 && kind <= RG_METAL_PAN ? kind : 0];
}

const char* rg_set_status(const rg_set_row& row) {
  return !row.readable ? "not readable" : row.have ? "read" : "no reading";
}

std::string rg_set_a4_text(double a4_hz) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", a4_hz);
  // 440 reads back equal from "440.0"; 441.25 does not survive one decimal, so it is printed again
  // with up to ten digits.
  if (std::strtod(b, nullptr) != a4_hz) std::snprintf(b, sizeof b, "%.10g", a4_hz);
  return b;
}

const char* rg_set_partial_name(int kind, int slot) {
  // Rows follow the kind's value, columns the pattern slot; a null entry makes the strike skip
  // that slot.
  static const char* const kNames[5][RG_PATTERN_SLOTS] = {
      {},
      {nullptr, "mode1", "mode2", "mode3", "mode4", "mode5", "mode6", "mode7"},
      {"hum", "prime", "tierce", "quint", "nominal", "upper_fifth", "upper_octave", nullptr},
      {nullptr, nullptr, nullptr, nullptr, "mode_2_0", "mode_3_0", "mode_4_0", nullptr},
      {nullptr, nullptr, nullptr, nullptr, "note", "octave", "twelfth", "double_octave"},
  };
  return kind >= 0 && kind <= RG_METAL_PAN && slot >= 0 && slot < RG_PATTERN_SLOTS ? kNames[kind][slot] : nullptr;
}

void rg_set_format(char* b, size_t size, const char* fmt, double v) {
  if (!b || size == 0) return;
  std::snprintf(b, size, fmt, v);
  // With "%.4f", -0.00001 prints as "-0.0000": only zeros and a point follow the sign, so the text
  // moves left by one, terminator included.
  if (b[0] == '-' && std::strspn(b + 1, "0.") == std::strlen(b + 1)) std::memmove(b, b + 1, std::strlen(b));
}
