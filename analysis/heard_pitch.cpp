/*
 * Turns partial frequencies and levels into the pitch that best explains them as harmonics, plus a
 * rival pitch when one qualifies. The entry point copies the usable partials into a
 * frequency-sorted array, weighs each by how far it stands above masking, and divides the audible
 * ones down to get trial pitches. Each trial is scanned and settled, near duplicates are merged,
 * and the best are reported. The helpers index modes in sorted order, and results are mapped back
 * to the caller's indices on output. Weights must be set before the first scan, which skips modes
 * of weight 0.
 */
#include "analysis/heard_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/cents.h"

namespace {

constexpr double kLoudness = 70.0;     // sound level of the strongest mode, dB
constexpr double kMemberCents = 40.0;  // a harmonic this close explains a mode
constexpr double kMergeCents = 30.0;   // candidates this close are one pitch
constexpr double kAltCents = 50.0;     // an alternative lies at least this far away
constexpr int kMaxHarmonic = 10;
constexpr int kMaxDivisor = 12;
constexpr double kLowestPitch = 30.0;
constexpr int kMaxCandidates = RG_HEARD_MODES * kMaxDivisor;

double bark(double f_khz) { return 13.0 * std::atan(0.76 * f_khz) + 3.5 * std::atan(std::pow(f_khz / 7.5, 2)); }

double threshold_db(double f_khz) {
  return 3.64 * std::pow(f_khz, -0.8) - 6.5 * std::exp(-0.6 * std::pow(f_khz - 3.3, 2)) + 0.001 * std::pow(f_khz, 4);
}

struct mode {
  double f;
  double level;  // relative to the strongest, dB
  int input;     // index in the caller's arrays
  double weight;
};

// The two arrays run in parallel, and only their first count entries are meaningful; members holds
// indices into the sorted modes.
struct candidate {
  double pitch = 0.0;
  int fund = -1;  // index into the sorted modes
  int count = 0;
  int members[RG_HEARD_MODES] = {};
  int harmonics[RG_HEARD_MODES] = {};
  double score = 0.0;
};

// Which audible modes the pitch p explains, and how well.
void scan(const mode* m, int n, double p, candidate* c) {
  c->pitch = p;
  c->fund = -1;
  c->count = 0;
  c->score = 0.0;
  double fund_d = 0.0;
  for (int u = 0; u < n; ++u) {
    if (!(m[u].weight > 0.0)) continue;
    const double h = std::floor(m[u].f / p + 0.5);
    if (h < 1.0 || h > kMaxHarmonic) continue;
    const double d = std::fabs(rg_cents(m[u].f, p * h));
    if (!(d < kMemberCents)) continue;
    // Credit fades linearly to nothing at the limit, and higher harmonics earn less. For p = 100,
    // a mode at 203 Hz is harmonic 2, 25.8 cents off, and adds about 0.25 of its weight.
    double add = m[u].weight * (1.0 - d / kMemberCents) / std::sqrt(h);
    if (h == 1.0) {
      add *= 0.7;
      if (c->fund < 0 || d < fund_d) {
        c->fund = u;
        fund_d = d;
      }
    }
    c->score += add;
    c->members[c->count] = u;
    c->harmonics[c->count] = int(h);
    ++c->count;
  }
}

// The weighted geometric mean of the pitches the members imply.
double refined(const mode* m, const candidate& c) {
  double sw = 0.0, s = 0.0;
  for (int k = 0; k < c.count; ++k) {
    const int h = c.harmonics[k];
    const double w = m[c.members[k]].weight / std::sqrt(double(h));
    sw += w;
    s += w * std::log(m[c.members[k]].f / h);
  }
  return sw > 0.0 ? std::exp(s / sw) : c.pitch;
}

// Scans the pitch p and settles it; false when the candidate is dropped.
bool settle(const mode* m, int n, double p, candidate* c) {
  scan(m, n, p, c);
  if (c->fund >= 0) {
    c->pitch = m[c->fund].f;
    return true;
  }
  // Without a mode at the pitch itself, one member is no evidence, since a lone mode fits as a
  // harmonic of many pitches.
  if (c->count < 2) return false;
  // refined() is evaluated before scan() clears the members it reads. The new scan can gain or
  // lose members, so both tests are repeated.
  scan(m, n, refined(m, *c), c);
  if (c->fund >= 0) {
    c->pitch = m[c->fund].f;
    return true;
  }
  if (c->count < 2) return false;
  c->pitch = refined(m, *c);
  return true;
}

bool shares_all(const candidate& low, const candidate& best) {
  for (int k = 0; k < low.count; ++k) {
    bool in_best = false;
    for (int b = 0; b < best.count; ++b) in_best = in_best || best.members[b] == low.members[k];
    if (!in_best) return false;
  }
  return true;
}

void report(const mode* m, const candidate& c, rg_pitch_candidate* out) {
  std::memset(out, 0, sizeof *out);
  out->pitch = c.pitch;
  out->fund = c.fund >= 0 ? m[c.fund].input : -1;
  out->count = c.count;
  out->score = c.score;
  // The sorted modes are scanned in increasing frequency, so members already are.
  for (int k = 0; k < c.count; ++k) {
    out->members[k] = m[c.members[k]].input;
    out->harmonics[k] = c.harmonics[k];
  }
}

}  // namespace

void rg_heard_pitch(const double freq[], const double level_db[], int count, rg_heard* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  out->best.fund = -1;
  out->alternative.fund = -1;
  if (count <= 0 || !freq || !level_db) return;

  mode m[RG_HEARD_MODES];
  int n = 0;
  for (int i = 0; i < count && i < RG_HEARD_MODES; ++i) {
    if (!(freq[i] > 0.0) || !std::isfinite(freq[i]) || !std::isfinite(level_db[i])) continue;
    mode v{freq[i], level_db[i], i, 0.0};
    int at = n++;
    while (at > 0 && m[at - 1].f > v.f) {  // equal frequencies keep their order
      m[at] = m[at - 1];
      --at;
    }
    m[at] = v;
  }
  if (n == 0) return;
  double top = m[0].level;
  for (int i = 1; i < n; ++i) top = std::max(top, m[i].level);
  for (int i = 0; i < n; ++i) m[i].level -= top;

  for (int i = 0; i < n; ++i) {
    const double fk = m[i].f / 1000.0, z = bark(fk), a_i = m[i].level + kLoudness;
    double power = std::pow(10.0, threshold_db(fk) / 10.0);
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double fm = m[j].f / 1000.0, zm = bark(fm), a = m[j].level + kLoudness;
      // Masking spreads upward more easily than downward, and more so for loud maskers: a 70 dB
      // masker at 1 kHz loses about 10.2 dB per Bark above itself but 27 dB per Bark below.
      const double masking = z > zm ? a - (z - zm) * (24.0 + 0.23 / fm - 0.2 * a) : a - 27.0 * (zm - z);
      power += std::pow(10.0, masking / 10.0);
    }
    const double excess = a_i - 10.0 * std::log10(power);
    if (!(excess > 0.0)) continue;
    const double region = std::log2(m[i].f / 1000.0) / 1.8;
    // An excess of 15 dB gives 0.63 in the first factor; the last is 1 at 1 kHz and about 0.54 at
    // 250 Hz.
    m[i].weight = (1.0 - std::exp(-excess / 15.0)) * std::exp2(m[i].level / 10.0) * std::exp(-0.5 * region * region);
  }

  candidate list[kMaxCandidates];
  int listed = 0;
  for (int s = 0; s < n; ++s) {
    if (!(m[s].weight > 0.0)) continue;
    for (int d = 1; d <= kMaxDivisor; ++d) {
      const double p = m[s].f / d;
      // Larger divisors only go lower, so the rest can be skipped: a 60 Hz mode yields trials at
      // 60 and 30 Hz only.
      if (p < kLowestPitch) break;
      candidate c;
      if (!settle(m, n, p, &c)) continue;
      int near = -1;
      for (int k = 0; k < listed && near < 0; ++k)
        if (std::fabs(rg_cents(c.pitch, list[k].pitch)) < kMergeCents) near = k;
      if (near >= 0) {
        // Of two candidates for the same pitch the better score stays, in the same slot; on a tie
        // the earlier one is kept.
        if (c.score > list[near].score) list[near] = c;
      } else if (listed < kMaxCandidates) {
        list[listed++] = c;
      }
    }
  }

  for (int i = 0; i < n; ++i) out->weights[m[i].input] = m[i].weight;
  if (listed == 0) return;
  int best = 0;
  for (int k = 1; k < listed; ++k)
    if (list[k].score > list[best].score) best = k;
  out->found = 1;
  report(m, list[best], &out->best);

  int alt = -1;
  for (int k = 0; k < listed; ++k) {
    if (k == best) continue;
    const double apart = rg_cents(list[k].pitch, list[best].pitch);
    if (!(std::fabs(apart) > kAltCents)) continue;
    // A lower pitch that explains nothing new is just a subharmonic of the best: with modes at 200
    // and 400 Hz, 100 Hz fits both as harmonics 2 and 4 but adds no member.
    if (apart < 0.0 && shares_all(list[k], list[best])) continue;
    if (alt < 0 || list[k].score > list[alt].score) alt = k;
  }
  if (alt >= 0) {
    report(m, list[alt], &out->alternative);
    out->strong_alt = list[alt].score >= 0.85 * list[best].score ? 1 : 0;
  }
}
