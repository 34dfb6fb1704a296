#include "engine/glyphs.h"
#include "engine/readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/modes.h"
#include "engine/app.h"
#include "engine/notes.h"
#include "engine/views.h"

namespace {

constexpr double kAgreeCents = 50.0;  // taps this close are one tone struck again; farther, a different sound
constexpr float kKnockMs = 25.0f;     // a lug tap rings longer; a shorter sound is the tuning key's knock

struct Sorted {
  double cents;
  int index;
};

// A group of frequencies kept as sums of log2 f: its geometric mean and its
// spread in cents (the population form).
struct log_group {
  double sum = 0, sum2 = 0;
  int n = 0;
  void add(double log2_f) {
    sum += log2_f;
    sum2 += log2_f * log2_f;
    ++n;
  }
  double mean() const { return sum / n; }
  double hz() const { return std::exp2(mean()); }
  double spread() const {
    const double m = mean();
    return 1200.0 * std::sqrt(std::max(0.0, sum2 / n - m * m));
  }
  rg_reading_mode mode() const { return {hz(), spread(), n}; }
};

// A tap that rang as a clear tone.
bool clear_tone(const rg_analysis& r) { return r.valid && r.fit_quality >= RG_CLEAR_FIT; }

// Whether every mode of a Multi-tone tap is a knock's noise; a tap without
// its modes at hand counts by its number of modes alone.
bool all_knocks(const rg_analysis* modes, int mode_count) {
  if (!modes || mode_count < 1) return false;
  for (int m = 0; m < mode_count; ++m)
    if (!rg_is_knock(&modes[m])) return false;
  return true;
}

// Prefer the expected outcome: the reported groups (pick[0 .. np-1], low to
// high) placed in three columns, the lowest first, then those nearest the
// places the maker expects, then the rest in the first empty column.
void expected_columns(const rg_app* app, const log_group groups[], const int pick[], int np, rg_reading& r) {
  int column[3] = {pick[0], -1, -1};
  bool placed[3] = {true, false, false};
  const double first = groups[pick[0]].mean();
  const int expect[3] = {0, app->expect_mode2_semis, app->expect_mode3_semis};
  for (int c = 1; c < 3; ++c) {
    const double want = first + expect[c] / 12.0;
    int best = -1;
    double best_d = 0;
    for (int i = 1; i < np; ++i) {
      if (placed[i]) continue;
      const double d = std::fabs(rg_cents_log2(groups[pick[i]].mean(), want));
      if (d <= RG_EXPECTED_CENTS && (best < 0 || d < best_d)) best = i, best_d = d;
    }
    if (best >= 0) {
      column[c] = pick[best];
      placed[best] = true;
    }
  }
  for (int i = 1; i < np; ++i) {
    if (placed[i]) continue;
    for (int c = 1; c < 3; ++c)
      if (column[c] < 0) {
        column[c] = pick[i];
        placed[i] = true;
        break;
      }
  }
  std::memset(r.modes, 0, sizeof r.modes);
  for (int c = 0; c < 3; ++c)
    if (column[c] >= 0) r.modes[c] = groups[column[c]].mode();
  r.mode_count = column[2] >= 0 ? 3 : column[1] >= 0 ? 2 : 1;
}

// The modes a Multi-tone reading reports, from the mode frequencies of its
// taps that were not left out.
void reading_modes(rg_app* app) {
  rg_reading& r = app->reading;
  double v[RG_MAX_TAPS * 3];
  int nv = 0;
  for (int t = 0; t < r.taps_collected; ++t) {
    const rg_reading_tap& tap = r.taps[t];
    if (!tap.used || tap.rejected) continue;
    for (int m = 0; m < tap.mode_count && m < 3; ++m)
      if (tap.modes[m] > 0) v[nv++] = std::log2(tap.modes[m]);
  }
  for (int i = 1; i < nv; ++i)  // a few values: insertion sort
    for (int j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
  log_group groups[RG_MAX_TAPS * 3];
  int ng = 0;
  for (int i = 0; i < nv; ++i) {
    if (ng == 0 || !(rg_cents_log2(v[i], groups[ng - 1].mean()) <= kAgreeCents)) ++ng;
    groups[ng - 1].add(v[i]);
  }
  // Up to three groups with the most members (the lower on equal counts).
  bool chosen[RG_MAX_TAPS * 3] = {};
  int pick[3];
  int np = 0;
  while (np < 3) {
    int best = -1;
    for (int g = 0; g < ng; ++g)
      if (!chosen[g] && (best < 0 || groups[g].n > groups[best].n)) best = g;
    if (best < 0) break;
    chosen[best] = true;
    pick[np++] = best;
  }
  for (int i = 1; i < np; ++i)  // report from low to high
    for (int j = i; j > 0 && pick[j - 1] > pick[j]; --j) std::swap(pick[j - 1], pick[j]);
  std::memset(r.modes, 0, sizeof r.modes);
  r.mode_count = np;
  for (int i = 0; i < np; ++i) r.modes[i] = groups[pick[i]].mode();

  if (app->multi_select == 2 && np >= 2) expected_columns(app, groups, pick, np, r);
}

void complete_reading(rg_app* app) {
  rg_reading& r = app->reading;
  const int n = r.taps_collected;
  double hz[RG_MAX_TAPS] = {};
  int used[RG_MAX_TAPS] = {};
  for (int t = 0; t < n; ++t) hz[t] = r.taps[t].hz;
  int u = rg_agree_within(hz, n, used, kAgreeCents);
  for (int t = 0; t < n; ++t) r.taps[t].rejected = (u > 0 && !used[t]) ? 1 : 0;
  r.complete = 1;
  r.no_reading = u == 0;
  r.rejected_count = u > 0 ? n - u : 0;
  char text[RG_MESSAGE_BYTES];
  if (u == 0) {
    rg_agree_text(text, sizeof text, u, n, "taps", kAgreeCents);
    rg_app_message(app, text);
    r.reading_hz = 0;
    r.spread = 0;
    r.mode_count = 0;
    std::memset(r.modes, 0, sizeof r.modes);
    return;
  }
  if (u < n && rg_agree_text(text, sizeof text, u, n, "taps", kAgreeCents)) rg_app_message(app, text);
  if (r.multi) {
    reading_modes(app);
    if (r.mode_count > 0 && r.modes[0].hz > 0) {
      r.reading_hz = r.modes[0].hz;
      r.spread = r.modes[0].spread;
      rg_app_note_for_a4(app, &r.reading_note, r.reading_hz, app->settings.a4_hz);
    } else {
      r.reading_hz = 0;
      r.spread = 0;
    }
    return;
  }
  log_group g;
  for (int t = 0; t < n; ++t)
    if (used[t]) g.add(std::log2(hz[t]));
  r.reading_hz = g.hz();
  r.spread = g.spread();
  rg_app_note_for_a4(app, &r.reading_note, r.reading_hz, app->settings.a4_hz);
}

// Why a tap does not count, in the words posted for it; "" when it counts.
// A Multi-tone tap counts when it had a mode; a single-tone, resonator or
// drum tap when it rang as a clear tone (and, on a drum, longer than a knock).
void refusal(const rg_app* app, const rg_analysis& result, const rg_analysis* modes, int mode_count, int multi,
             char* text, size_t size) {
  text[0] = '\0';
  if (!result.valid && result.error == RG_ERR_BELOW_RANGE && !(multi && mode_count >= 1)) {
    std::snprintf(text, size, "Tone below the range (%.0f Hz " RG_ELLIPSIS ") " RG_EM_DASH " tap not counted",
                  double(app->params.min_hz));
    return;
  }
  if (multi) {
    if (mode_count >= 1 && !all_knocks(modes, mode_count)) return;
    if (mode_count >= 1) {
      std::snprintf(text, size, "Not a clear tone " RG_EM_DASH " tap not counted");
      return;
    }
    std::snprintf(text, size, "%s",
                  (!result.valid && result.error == RG_ERR_CLIPPED)
                      ? "Input overloaded on that tap " RG_EM_DASH " not counted. Lower the input level"
                      : "No clear ringing tones (noise?) " RG_EM_DASH " tap not counted");
    return;
  }
  if (!result.valid) {
    switch (result.error) {
      case RG_ERR_BRIEF:
        std::snprintf(text, size, "Tone too short to measure " RG_EM_DASH " tap not counted");
        break;
      case RG_ERR_CLIPPED:
        std::snprintf(text, size, "Input overloaded on that tap " RG_EM_DASH " not counted. Lower the input level");
        break;
      case RG_ERR_NOT_CLEAR:
        std::snprintf(text, size, "Not a clear tone " RG_EM_DASH " tap not counted");
        break;
      case RG_ERR_NO_LUG: {
        // Where the tone was looked for and why there, so that a lug tone
        // outside the band is not taken for a stray sound.
        char lo[48], hi[48], basis[64];
        rg_app_note_cents(app, 0, lo, sizeof lo, app->drum.lug_band_hz[0]);
        rg_app_note_cents(app, 0, hi, sizeof hi, app->drum.lug_band_hz[1]);
        rg_app_drum_band_basis(app, basis, sizeof basis);
        std::snprintf(text, size, "Ignored: no lug tone from %s to %s%s%s%s", lo, hi, basis[0] ? " (" : "", basis,
                      basis[0] ? ")" : "");
        break;
      }
      default:
        std::snprintf(text, size, "No tone found " RG_EM_DASH " tap not counted");
    }
    return;
  }
  if (!clear_tone(result)) {
    std::snprintf(text, size, "Not a clear tone (noise?) " RG_EM_DASH " tap not counted");
    return;
  }
  if (rg_view_row_of(app->settings.view).knocks && result.decay_ms < kKnockMs)
    std::snprintf(text, size, "Ignored a knock (it died in %.0f ms; a lug tap rings longer) - the tuning key?",
                  result.decay_ms);
}

// Whether a tap counts; posts why not.
bool tap_counts(rg_app* app, const rg_analysis& result, const rg_analysis* modes, int mode_count, int multi) {
  app->last_has_tone = multi ? mode_count >= 1 && !all_knocks(modes, mode_count) : clear_tone(result);
  char text[RG_MESSAGE_BYTES * 2];
  refusal(app, result, modes, mode_count, multi, text, sizeof text);
  if (text[0]) rg_app_message(app, text);
  return text[0] == '\0';
}

// A tap's slot as the reading keeps it.
void fill_tap(const rg_app* app, rg_reading_tap& tap, const rg_analysis& result, const rg_analysis* modes,
              int mode_count, int multi) {
  std::memset(&tap, 0, sizeof tap);
  tap.used = 1;
  tap.hz = result.freq_hz;
  tap.quality = result.fit_quality;
  rg_app_note_for_a4(app, &tap.note, tap.hz, app->settings.a4_hz);
  tap.decay_ms = result.decay_ms;
  tap.mode_count = multi ? mode_count : 0;
  for (int m = 0; m < tap.mode_count; ++m) tap.modes[m] = modes[m].freq_hz;
}

// Whether the next counting tap begins a new reading: the last is complete or full.
bool next_starts_reading(const rg_app* app) {
  const rg_reading& r = app->reading;
  return r.complete || r.taps_collected >= rg_app_per_reading(app);
}

// Puts a counting tap into the reading, starting a new one when the last is
// complete or full.
void place_tap(rg_app* app, const rg_analysis& result, const rg_analysis* modes, int mode_count, int multi) {
  rg_reading& r = app->reading;
  if (next_starts_reading(app)) rg_app_reset_block(app);
  if (r.taps_collected == 0) r.multi = multi ? 1 : 0;
  fill_tap(app, r.taps[r.taps_collected++], result, modes, mode_count, multi);
}

}  // namespace

int rg_agree_within(const double* values, int count, int* used, double tolerance) {
  if (count <= 0 || !values) return 0;
  if (used)
    for (int i = 0; i < count; ++i) used[i] = 0;
  Sorted v[RG_MAX_TAPS];
  int n = 0;
  for (int i = 0; i < count && i < RG_MAX_TAPS; ++i) {
    if (!(values[i] > 0) || !std::isfinite(values[i])) continue;
    Sorted s{rg_cents(values[i], 1.0), i};  // cents above 1 Hz
    int at = n;
    while (at > 0 && v[at - 1].cents > s.cents) {  // equal values keep their order
      v[at] = v[at - 1];
      --at;
    }
    v[at] = s;
    ++n;
  }
  if (count == 1) {
    if (n == 1 && used) used[0] = 1;
    return n == 1 ? 1 : 0;
  }
  int best_s = 0, best_e = -1;
  for (int s = 0; s < n; ++s) {
    int e = s;
    while (e + 1 < n && v[e + 1].cents - v[s].cents <= tolerance) ++e;
    int size = e - s + 1, best = best_e - best_s + 1;
    // Spans that differ only by rounding count as equal: the earlier group keeps its place.
    if (best_e < 0 || size > best ||
        (size == best && v[e].cents - v[s].cents < v[best_e].cents - v[best_s].cents - 1e-9)) {
      best_s = s;
      best_e = e;
    }
  }
  int best = best_e - best_s + 1;
  if (best_e < 0 || best < 2) return 0;
  // The largest other group, which may not reach into the best one.
  for (int s = 0; s < n; ++s) {
    if (s >= best_s && s <= best_e) continue;
    int e = s;
    while (e + 1 < n && !(e + 1 >= best_s && e + 1 <= best_e) && v[e + 1].cents - v[s].cents <= tolerance) ++e;
    if (e - s + 1 >= best) return 0;  // no clear majority
  }
  if (used)
    for (int i = best_s; i <= best_e; ++i) used[v[i].index] = 1;
  return best;
}

int rg_agree(const double* values, int count, int* used) { return rg_agree_within(values, count, used, kAgreeCents); }

int rg_agree_text(char* out, size_t size, int used, int count, const char* noun, double tolerance) {
  if (!out || !size) return 0;
  out[0] = '\0';
  if (used > 0 && used < count)
    std::snprintf(out, size, "%d of %d %s used: %d rejected " RG_EM_DASH " more than %.0f cents from the others", used,
                  count, noun, count - used, tolerance);
  else if (used <= 0)
    std::snprintf(out, size, "The %s disagree (more than %.0f cents apart) " RG_EM_DASH " no reading. Measure again",
                  noun, tolerance);
  return out[0] != '\0';
}

void rg_app_tap_analysed(rg_app* app, const rg_analysis* result, const rg_analysis* modes, int mode_count, int multi) {
  if (!app || !result) return;
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  // A tap analysed for the other bar mode is not this view's.
  if ((multi != 0) != (row.multi != 0)) return;
  if (mode_count < 0 || !modes) mode_count = 0;
  if (mode_count > 3) mode_count = 3;
  app->last_tap_kind = RG_TAP_READING;
  if (row.taken) row.taken(app);

  rg_reading& r = app->reading;
  if (r.taps_collected > 0 && r.multi != (multi ? 1 : 0)) rg_app_reset_block(app);

  app->last_result = *result;
  std::memset(app->last_modes, 0, sizeof app->last_modes);
  app->last_mode_count = multi ? mode_count : 0;
  for (int m = 0; m < app->last_mode_count; ++m) app->last_modes[m] = modes[m];
  app->reading_serial++;
  app->tap_serial++;

  app->last_tap_counted = 0;
  if (!tap_counts(app, *result, modes, mode_count, multi)) return;
  app->last_tap_counted = 1;
  place_tap(app, *result, modes, mode_count, multi);
  if (multi) reading_modes(app);

  rg_app_message(app, result->clipped ? "Input overloaded at the strike " RG_EM_DASH
                                        " measured the clean ringing after it. Lower the input level"
                                      : "");
  if (r.taps_collected >= rg_app_per_reading(app)) complete_reading(app);
  if (row.read && r.complete && !r.no_reading && r.reading_hz > 0) row.read(app, r.reading_hz);
}

int rg_app_tap_would_count(const rg_app* app, const rg_analysis* result, int mode_count, int multi) {
  if (!app || !result) return 0;
  char text[RG_MESSAGE_BYTES * 2];
  refusal(app, *result, nullptr, mode_count < 0 ? 0 : mode_count, multi, text, sizeof text);
  return text[0] == '\0';
}

int rg_app_early_reading(const rg_app* app, rg_reading* out) {
  if (!app || !out) return -1;
  *out = app->reading;
  const rg_early& e = app->early;
  if (!e.shown || e.view != app->settings.view) return -1;
  const int multi = rg_view_row_of(app->settings.view).multi;
  // The tap will begin a new reading, as the full analysis will place it.
  if (next_starts_reading(app) || (out->taps_collected > 0 && out->multi != multi)) {
    std::memset(out, 0, sizeof *out);
    out->multi = multi;
  }
  const int at = out->taps_collected;
  if (at < 0 || at >= RG_MAX_TAPS) return -1;
  fill_tap(app, out->taps[at], e.result, e.modes, e.mode_count, multi);
  out->taps_collected = at + 1;
  return at;
}
