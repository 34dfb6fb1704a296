#include "analysis/modes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/linear_solve.h"
#include "analysis/tone_fit.h"

namespace {

constexpr int kMaxModes = 16;
constexpr int kDefaultCandidates = 8;  // spectral peaks measured when the params ask for none
constexpr double kMinCycles = 10.0;    // a mode makes at least ten cycles per ringing time: fewer is a knock
constexpr double kWeakest = 1e-4;      // a mode 40 dB under the strongest is left out
constexpr double kDoubleCents = 30.0;  // two modes this close are one mode found twice
constexpr float kShortRingMs = 15.0f;  // a mode ringing less is the strike's noise, unless it is the strongest
constexpr double kApartCents = 200.0;  // rules other than Strongest never choose two modes this close

// A partial split into a pair that beats slower than the fine stage's span.
constexpr float kSlowBeatSpanMs = 500.0f;     // the span it is measured over instead
constexpr double kSlowBeatDriftCents = 30.0;  // a fit further from the coarse peak found something else

// An earlier strike still ringing in the pre-roll.
constexpr double kRingGapS = 0.002;  // the last 2 ms before the onset may hold the new strike's rise
constexpr double kRingMinS = 0.02;   // a shorter pre-roll tells nothing of a ring
constexpr double kRingShare = 0.1;   // a partial this share of the pre-roll's RMS and more is a ring, not noise

enum { kAbsent = 0, kPresent = 1, kChosen = 2 };

struct candidate {
  rg_analysis r{};
  double score = 0.0;
  int state = kAbsent;
};

// The candidates of one tap, as measured and then thinned out.
struct mode_set {
  std::array<candidate, kMaxModes> cand{};
  int nc = 0;
  double emax = 0.0;  // the largest strength e among the present candidates
  bool present(int i) const { return cand[std::size_t(i)].state == kPresent; }
  double freq(int i) const { return cand[std::size_t(i)].r.freq_hz; }
  double score(int i) const { return cand[std::size_t(i)].score; }
  void drop(int i) { cand[std::size_t(i)].state = kAbsent; }
};

// The pre-roll of a tap struck into an instrument that still rings from an
// earlier strike holds that ring: it is no noise floor. Where the pre-roll
// (from its first sound to kRingGapS before the onset) holds a partial at f
// of at least kRingShare of its RMS, the partial is fitted there as a tone
// whose amplitude changes linearly (a ring of a second and more changes
// little in a tenth of one), and that continuation is taken out of the whole
// pre-roll of a copy in `scratch`, so that the noise the fit and the noise
// test see is what lies under the ring. After the onset the ring and the new
// strike of a mode are one tone of one decay, and are measured as one.
// Returns the samples to measure f on: scratch when a ring was taken out,
// else the tap's own.
const float* without_ring(const float samples[], int count, const rg_tap_start& tap, double f, double rate,
                          std::vector<float>& scratch) {
  const int hi = tap.onset - int(std::trunc(kRingGapS * rate));
  int lo = 0;
  while (lo < hi && samples[lo] == 0.0f) ++lo;
  if (hi - lo < int(kRingMinS * rate)) return samples;
  const double w = 2.0 * std::numbers::pi * f / rate;
  const double mid = 0.5 * (lo + hi - 1), half = 0.5 * (hi - lo);
  // Least squares of x over cos, sin, u cos, u sin with u in [-1, 1] across
  // the stretch: the normal equations, 4 x 4.
  double a[16] = {}, b[4] = {}, power = 0.0;
  for (int i = lo; i < hi; ++i) {
    const double u = (i - mid) / half, c = std::cos(w * (i - mid)), s = std::sin(w * (i - mid));
    const double g[4] = {c, s, u * c, u * s};
    const double x = samples[i];
    for (int r = 0; r < 4; ++r) {
      b[r] += g[r] * x;
      for (int q = 0; q < 4; ++q) a[r * 4 + q] += g[r] * g[q];
    }
    power += x * x;
  }
  const double n = hi - lo;
  if (!rg_solve_linear(a, b, 4, 1e-9 * n)) return samples;
  const double rms = std::sqrt(power / n);
  if (!(std::hypot(b[0], b[1]) >= kRingShare * rms) || !(rms > 0.0)) return samples;
  try {
    scratch.assign(samples, samples + count);
  } catch (const std::bad_alloc&) {
    return samples;
  }
  for (int i = lo; i < tap.onset && i < count; ++i) {
    const double u = (i - mid) / half, c = std::cos(w * (i - mid)), s = std::sin(w * (i - mid));
    scratch[std::size_t(i)] = float(samples[i] - (b[0] * c + b[1] * s + b[2] * u * c + b[3] * u * s));
  }
  return scratch.data();
}

// A fit that reads the candidate as one clear tone near the frequency the
// coarse stage found it at (however long it rings).
bool fits_as_one(const rg_analysis& r, double f) {
  return r.valid && r.fit_quality >= RG_CLEAR_FIT && std::fabs(rg_cents(r.freq_hz, f)) < kSlowBeatDriftCents;
}

// A whole-span fit a slowly beating pair may have misread: no clear tone
// near the candidate, or one that does not decay and that the fine stage
// found a poor single tone no pair explained (a steady hum fits cleanly).
bool may_beat_slowly(const rg_analysis& r, double f, float longest) {
  return !fits_as_one(r, f) || (r.decay_ms > longest && r.close_state == RG_CLOSE_UNCERTAIN);
}

// A partial split into two components closer than one beat in the span the
// fine stage fits is no decaying tone there: its amplitude sinks and rises
// by up to 9 dB and its phase turns, so the fit may run off to another
// frequency or fit poorly. Over the shorter span of kSlowBeatSpanMs the
// pair moves too little to tell from one tone, and such a partial is
// measured there. A pair that swells through that span too is still a
// ringing partial: its ringing time is taken as the longest.
void refit_slow_beat(const float x[], int count, const rg_analysis_params& p, const rg_tap_start& tap, double f,
                     double rate, float longest, rg_analysis& r, double& e) {
  rg_analysis_params q = p;
  q.max_span_ms = std::min(p.max_span_ms, kSlowBeatSpanMs);
  q.check_close = 0;
  q.split_partials = 0;
  rg_analysis s{};
  double es = 0.0;
  rg_fit_tone(x, count, &q, tap.start, &s, &es, rate, f);
  if (!fits_as_one(s, f)) {
    // A pair swelling towards its next peak puts the envelope's peak at the
    // end of the span, and a window from that peak holds next to nothing:
    // the span is fitted from the strike on, as a held tone is.
    q.held_note = 1;
    rg_fit_tone(x, count, &q, tap.start, &s, &es, rate, f);
  }
  if (!fits_as_one(s, f)) return;
  if (s.decay_ms > longest) s.decay_ms = longest;
  r = s;
  e = es;
}

// Measures each spectral candidate; the clean ringing ones are present, with
// a score that weighs the fit heavily.
void measure(const float samples[], int count, const rg_analysis_params& p, const rg_tap_start& tap,
             const double freqs[], int nc, double rate, mode_set& m) {
  m.nc = nc;
  std::vector<float> scratch;
  for (int k = 0; k < nc; ++k) {
    const double f = freqs[k];
    const float* x = without_ring(samples, count, tap, f, rate, scratch);
    if (rg_in_noise(x, &tap, f, rate)) continue;
    candidate& c = m.cand[std::size_t(k)];
    double e = 0.0;
    rg_fit_tone(x, count, &p, tap.start, &c.r, &e, rate, f);
    const float longest = p.max_decay_ms > 0.0f ? p.max_decay_ms : RG_TAP_MAX_DECAY_MS;
    if (p.split_partials && may_beat_slowly(c.r, f, longest))
      refit_slow_beat(x, count, p, tap, f, rate, longest, c.r, e);
    const rg_analysis& r = c.r;
    if (!r.valid || r.fit_quality < RG_CLEAR_FIT || r.decay_ms > longest ||
        double(r.decay_ms) * r.freq_hz * 0.001 < kMinCycles) {
      continue;
    }
    c.r.clipped = tap.clipped;
    const double fit = r.fit_quality;
    c.score = e * fit * fit * fit * fit;
    c.state = kPresent;
    m.emax = std::max(m.emax, e);
  }
}

void drop_weak(mode_set& m) {
  for (int i = 0; i < m.nc; ++i) {
    if (m.present(i) && m.score(i) < kWeakest * m.emax) m.drop(i);
  }
}

// Of two modes within kDoubleCents the stronger stays (the first on a tie).
void drop_doubles(mode_set& m) {
  for (int h = 0; h < m.nc; ++h) {
    if (!m.present(h)) continue;
    for (int i = 0; i < m.nc; ++i) {
      if (i == h || !m.present(i)) continue;
      if (std::fabs(rg_cents(m.freq(h), m.freq(i))) < kDoubleCents &&
          (m.score(i) > m.score(h) || (m.score(i) == m.score(h) && i < h))) {
        m.drop(h);
        break;
      }
    }
  }
}

// A beating pair is reported once, through its stronger member, which
// carries the other as its close tone.
void drop_beating_partners(mode_set& m) {
  for (int i = 0; i < m.nc; ++i) {
    if (!m.present(i) || m.cand[std::size_t(i)].r.close_state != RG_CLOSE_FOUND) continue;
    const double partner = m.cand[std::size_t(i)].r.close_hz;
    for (int j = 0; j < m.nc; ++j) {
      if (j == i || !m.present(j)) continue;
      if (!(std::fabs(rg_cents(m.freq(j), partner)) < kDoubleCents)) continue;
      if (m.score(i) >= m.score(j)) {
        m.drop(j);
      } else {
        m.drop(i);
        break;
      }
    }
  }
}

// Short ringers go, except the strongest mode.
void drop_short_ringers(mode_set& m) {
  int top = -1;
  for (int i = 0; i < m.nc; ++i) {
    if (m.present(i) && (top < 0 || m.score(i) > m.score(top))) top = i;
  }
  for (int i = 0; i < m.nc; ++i) {
    if (i != top && m.present(i) && m.cand[std::size_t(i)].r.decay_ms < kShortRingMs) m.drop(i);
  }
}

// The chosen modes, in the order they were chosen.
struct choice {
  rg_analysis* out;
  int max;
  int n = 0;
  bool full() const { return n >= max; }
  void take(mode_set& m, int i) {
    m.cand[std::size_t(i)].state = kChosen;
    out[n++] = m.cand[std::size_t(i)].r;
  }
};

// The present mode of lowest frequency, or -1.
int lowest(const mode_set& m) {
  int best = -1;
  for (int i = 0; i < m.nc; ++i) {
    if (m.present(i) && (best < 0 || m.freq(i) < m.freq(best))) best = i;
  }
  return best;
}

// The present mode nearest want in cents within RG_EXPECTED_CENTS (the
// first on a tie), or -1.
int nearest_within(const mode_set& m, double want) {
  int best = -1;
  double best_d = 0.0;
  for (int i = 0; i < m.nc; ++i) {
    if (!m.present(i)) continue;
    const double d = std::fabs(rg_cents(m.freq(i), want));
    if (d <= RG_EXPECTED_CENTS && (best < 0 || d < best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// Prefer expected outcome: the lowest mode, then those nearest the expected
// places above it.
void choose_expected(mode_set& m, const rg_analysis_params& p, choice& c) {
  const int low = lowest(m);
  if (low < 0) return;
  const double f_low = m.freq(low);
  c.take(m, low);
  for (int place : {p.expect2_semis, p.expect3_semis}) {
    if (c.full()) break;
    const int near = nearest_within(m, f_low * std::pow(2.0, place / 12.0));
    if (near >= 0) c.take(m, near);
  }
}

void choose_lowest(mode_set& m, choice& c) {
  while (!c.full()) {
    const int low = lowest(m);
    if (low < 0) break;
    c.take(m, low);
  }
}

// The strongest left; with apart, never one within kApartCents of a chosen mode.
void choose_strongest(mode_set& m, bool apart, choice& c) {
  while (!c.full()) {
    int best = -1;
    for (int i = 0; i < m.nc; ++i) {
      if (!m.present(i)) continue;
      if (apart) {
        bool near = false;
        for (int k = 0; k < c.n; ++k) {
          if (std::fabs(rg_cents(m.freq(i), c.out[k].freq_hz)) < kApartCents) near = true;
        }
        if (near) continue;
      }
      if (best < 0 || m.score(i) > m.score(best)) best = i;
    }
    if (best < 0) break;
    c.take(m, best);
  }
}

// A stable insertion sort by frequency, lowest first.
void sort_by_frequency(rg_analysis out[], int n) {
  for (int i = 1; i < n; ++i) {
    const rg_analysis v = out[i];
    int j = i - 1;
    while (j >= 0 && out[j].freq_hz > v.freq_hz) {
      out[j + 1] = out[j];
      --j;
    }
    out[j + 1] = v;
  }
}

}  // namespace

int rg_analyze_modes(const float samples[], int count, const rg_analysis_params* params, rg_analysis out[], int max,
                     double rate) {
  const rg_analysis_params p = rg_analysis_params_or_defaults(params);
  if (!out || max < 1) return 0;
  rg_tap_start tap;
  if (rg_find_start(samples, count, &p, rate, &tap) != 0) return 0;

  const int K = std::min(p.candidates > 0 ? p.candidates : kDefaultCandidates, kMaxModes);
  double freqs[kMaxModes];
  const int nc = rg_find_candidates(samples, count, tap.start, freqs, K, rate, p.min_hz,
                                    std::min(double(p.max_hz), RG_MAX_HZ_OF_RATE * rate));
  if (nc <= 0) return 0;

  mode_set m;
  measure(samples, count, p, tap, freqs, nc, rate, m);
  drop_weak(m);
  drop_doubles(m);
  drop_beating_partners(m);
  drop_short_ringers(m);

  choice c{out, std::min(max, kMaxModes)};
  if (p.mode_rule == RG_MODES_EXPECTED) {
    choose_expected(m, p, c);
  } else if (p.mode_rule == RG_MODES_LOWEST) {
    choose_lowest(m, c);
  }
  choose_strongest(m, p.mode_rule != RG_MODES_STRONGEST, c);
  sort_by_frequency(out, c.n);
  return c.n;
}
