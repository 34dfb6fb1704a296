#include "analysis/pattern.h"

#include <algorithm>
#include <cmath>

#include "analysis/cents.h"

namespace {

struct table {
  double interval[RG_PATTERN_SLOTS];
  double tolerance[RG_PATTERN_SLOTS];
};

// Slots 0 … 7, cents from the reference; a tolerance of 0 is a slot without a role.
constexpr table kTube = {{0, -3700, -1990, -845, 0, 660, 1205, 1665}, {0, 200, 120, 90, 0, 90, 130, 170}};
constexpr table kBell = {{-2400, -1200, -884, -498, 0, 702, 1220, 0}, {200, 150, 110, 180, 0, 120, 160, 0}};
constexpr table kCrotale = {{0, 0, 0, 0, 0, 1080, 1960, 0}, {0, 0, 0, 0, 0, 220, 330, 0}};
constexpr table kPan = {{0, 0, 0, 0, 0, 1200, 1902, 2400}, {0, 0, 0, 0, 0, 150, 150, 150}};
// A pan's fundamental may lie this far below its strongest partial (10 to 20
// dB under the octave is common); a weaker mode an octave down is another
// note ringing in sympathy.
constexpr double kFundamentalBelowDb = 20.0;

// A mode's weight grows by a factor of two for every 10 dB above or below
// the strongest mode (only level differences matter, and measured from the
// strongest no level however large overflows the score).
double level_weight(float level_db, double top_db) { return std::exp2((double(level_db) - top_db) / 10.0); }

// Slots that a rule does not name still raise the score but cannot make a reference acceptable, as
// with slots 1 and 2 of a tube. A bell must have slot 1, plus two of slots 2, 3, 5 and 6, or just
// one of them when slot 0 is filled too. An unknown family accepts nothing.
bool accepted(int family, const int slots[RG_PATTERN_SLOTS]) {
  auto filled = [&](int j) { return slots[j] >= 0 ? 1 : 0; };
  switch (family) {
    case RG_FAMILY_TUBE:
      return (filled(5) || filled(6)) && filled(3) + filled(5) + filled(6) + filled(7) >= 2;
    case RG_FAMILY_BELL:
      return filled(1) && filled(2) + filled(3) + filled(5) + filled(6) >= (filled(0) ? 1 : 2);
    case RG_FAMILY_CROTALE:
      return filled(5);
    case RG_FAMILY_PAN:
      return filled(5) || filled(6);
    default:
      return false;
  }
}

void clear(rg_pattern* out) {
  out->found = 0;
  for (int& s : out->slots) s = -1;
  out->score = 0.0;
}

// The modes a matcher looks at, with the strongest level among them.
struct mode_set {
  const double* freq;
  const float* level_db;
  int count;
  double top = -HUGE_VAL;
  mode_set(const double* f, const float* l, int n) : freq(f), level_db(l), count(n) {
    for (int i = 0; i < count; ++i)
      if (usable(i)) top = std::max(top, double(level_db[i]));
  }
  bool usable(int i) const { return freq[i] > 0.0 && std::isfinite(freq[i]) && std::isfinite(level_db[i]); }
};

// Mode i tried as the reference: each slot takes the nearby mode with the
// largest weight. Returns the summed weight; slots receives the roles.
double match(const mode_set& m, int i, const double interval[RG_PATTERN_SLOTS],
             const double tolerance[RG_PATTERN_SLOTS], int slots[RG_PATTERN_SLOTS]) {
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) slots[j] = -1;
  slots[RG_PATTERN_REFERENCE] = i;
  double score = level_weight(m.level_db[i], m.top);
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) {
    const double t = tolerance[j];
    if (j == RG_PATTERN_REFERENCE || !(t > 0.0)) continue;
    int best = -1;
    double best_w = 0.0;
    for (int k = 0; k < m.count; ++k) {
      if (k == i || !m.usable(k)) continue;
      const double d = std::fabs(rg_cents(m.freq[k], m.freq[i]) - interval[j]);
      if (!(d < t)) continue;
      const double w = (1.0 - 0.5 * d / t) * level_weight(m.level_db[k], m.top);
      if (best < 0 || w > best_w) {
        best = k;
        best_w = w;
      }
    }
    if (best >= 0) {
      slots[j] = best;
      score += best_w;
    }
  }
  return score;
}

void keep(rg_pattern* out, double score, const int slots[RG_PATTERN_SLOTS]) {
  out->found = 1;
  out->score = score;
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) out->slots[j] = slots[j];
}

}  // namespace

void rg_pattern_find(const double freq[], const float level_db[], int count, const double interval[RG_PATTERN_SLOTS],
                     const double tolerance[RG_PATTERN_SLOTS], int family, rg_pattern* out) {
  if (!out) return;
  clear(out);
  if (count <= 0 || !freq || !level_db || !interval || !tolerance) return;
  const mode_set m(freq, level_db, count);
  for (int i = 0; i < count; ++i) {
    if (!m.usable(i)) continue;
    int slots[RG_PATTERN_SLOTS];
    const double score = match(m, i, interval, tolerance, slots);
    if (accepted(family, slots) && score > out->score) keep(out, score, slots);
  }
}

void rg_tube_find(const double freq[], const float level_db[], int count, rg_pattern* out) {
  rg_pattern_find(freq, level_db, count, kTube.interval, kTube.tolerance, RG_FAMILY_TUBE, out);
}

void rg_bell_find(const double freq[], const float level_db[], int count, rg_pattern* out) {
  rg_pattern_find(freq, level_db, count, kBell.interval, kBell.tolerance, RG_FAMILY_BELL, out);
}

void rg_crotale_find(const double freq[], const float level_db[], int count, rg_pattern* out) {
  rg_pattern_find(freq, level_db, count, kCrotale.interval, kCrotale.tolerance, RG_FAMILY_CROTALE, out);
}

void rg_pan_find(const double freq[], const float level_db[], int count, rg_pattern* out) {
  rg_pattern_find(freq, level_db, count, kPan.interval, kPan.tolerance, RG_FAMILY_PAN, out);
  if (!out || !out->found) return;
  // A pan note is tuned by its fundamental, with the octave and the twelfth
  // above it. A split or short-ringing fundamental beside a stronger octave
  // scores about as high as that octave does as a note of its own, so the
  // higher scorer would be the fundamental on one strike and the octave on
  // the next. A mode whose octave is the chosen note, and which has its
  // twelfth or double octave as well, is the note, unless it is so weak that
  // it rings in sympathy rather than as this note.
  const mode_set m(freq, level_db, count);
  const int chosen = out->slots[RG_PATTERN_REFERENCE];
  rg_pattern below{};
  for (int i = 0; i < count; ++i) {
    if (i == chosen || !m.usable(i) || double(level_db[i]) < m.top - kFundamentalBelowDb) continue;
    int slots[RG_PATTERN_SLOTS];
    const double score = match(m, i, kPan.interval, kPan.tolerance, slots);
    if (slots[5] == chosen && (slots[6] >= 0 || slots[7] >= 0) && score > below.score) keep(&below, score, slots);
  }
  if (below.found) *out = below;
}

int rg_pattern_table(int family, double interval[RG_PATTERN_SLOTS], double tolerance[RG_PATTERN_SLOTS]) {
  const table* t = family == RG_FAMILY_TUBE      ? &kTube
                   : family == RG_FAMILY_BELL    ? &kBell
                   : family == RG_FAMILY_CROTALE ? &kCrotale
                   : family == RG_FAMILY_PAN     ? &kPan
                                                 : nullptr;
  if (!t || !interval || !tolerance) return 0;
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) {
    interval[j] = t->interval[j];
    tolerance[j] = t->tolerance[j];
  }
  return 1;
}
