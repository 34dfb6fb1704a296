#include "analysis/modes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/analyze.h"
#include "analysis/goertzel.h"
#include "analysis/tone_fit.h"

namespace {

constexpr int kMaxModes = 16;

double cents_between(double a, double b) { return 1200.0 * std::log2(a / b); }

int trunc_int(double v) {
  if (!(v > -2e9)) return -2000000000;
  if (!(v < 2e9)) return 2000000000;
  return int(std::trunc(v));
}

enum { kAbsent = 0, kPresent = 1, kChosen = 2 };

struct candidate {
  rg_analysis r{};
  double score = 0.0;
  int state = kAbsent;
};

bool all_finite(const float x[], int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) ok &= std::fabs(x[i]) <= std::numeric_limits<float>::max();
  return ok;
}

}  // namespace

int rg_analyze_modes(const float samples[], int count, const rg_analysis_params* params, rg_analysis out[], int max,
                     double rate) {
  rg_analysis_params p;
  if (params) {
    p = *params;
  } else {
    rg_analysis_defaults(&p);
  }
  const int s0 = std::max(0, p.onset);
  if (!samples || !out || max < 1 || s0 >= count || !(rate > 0.0) || !std::isfinite(rate)) return 0;
  const int n_max = std::min(max, kMaxModes);

  const int c = rg_find_clipping(samples + s0, count - s0);
  const bool clipped = c >= 0;
  int start = s0;
  if (!clipped) {
    if (p.lead_in_ms > 0.0f) start = s0 + trunc_int(double(p.lead_in_ms) * 0.001 * rate + 0.5);
  } else {
    start = s0 + c + trunc_int(0.002 * rate);
    if (count - start <= trunc_int(0.015 * rate)) return 0;
  }
  // NaN or infinite samples leave nothing to trust.
  if (!all_finite(samples, count)) return 0;

  const int K = std::min(p.candidates > 0 ? p.candidates : 8, kMaxModes);
  double freqs[kMaxModes];
  const int nc =
      rg_find_candidates(samples, count, start, freqs, K, rate, p.min_hz, std::min(double(p.max_hz), 0.45 * rate));
  if (nc <= 0) return 0;

  const int Nn = std::min({trunc_int(0.08 * rate), s0, count - start});
  std::array<candidate, kMaxModes> cand{};
  double emax = 0.0;
  for (int k = 0; k < nc; ++k) {
    const double f = freqs[k];
    if (Nn >= trunc_int(0.02 * rate)) {
      const double pn = rg_goertzel_hann_power(samples + s0 - Nn, Nn, f, rate);
      const double ps = rg_goertzel_hann_power(samples + start, Nn, f, rate);
      if (2.0 * pn > ps) continue;
    }
    candidate& m = cand[std::size_t(k)];
    double e = 0.0;
    rg_fit_tone(samples, count, &p, start, &m.r, &e, rate, f);
    const rg_analysis& r = m.r;
    if (!r.valid || r.fit_quality < 0.5f || r.decay_ms > 20000.0f || double(r.decay_ms) * r.freq_hz * 0.001 < 10.0) {
      continue;
    }
    m.r.clipped = clipped;
    const double fit = r.fit_quality;
    m.score = e * fit * fit * fit * fit;
    m.state = kPresent;
    emax = std::max(emax, e);
  }
  auto present = [&](int i) { return cand[std::size_t(i)].state == kPresent; };
  auto freq = [&](int i) { return cand[std::size_t(i)].r.freq_hz; };
  auto score = [&](int i) { return cand[std::size_t(i)].score; };

  // Weak modes.
  for (int i = 0; i < nc; ++i) {
    if (present(i) && score(i) < 1e-4 * emax) cand[std::size_t(i)].state = kAbsent;
  }
  // Doubles: the stronger of two within 30 cents stays (the first on a tie).
  for (int h = 0; h < nc; ++h) {
    if (!present(h)) continue;
    for (int i = 0; i < nc; ++i) {
      if (i == h || !present(i)) continue;
      if (std::fabs(cents_between(freq(h), freq(i))) < 30.0 &&
          (score(i) > score(h) || (score(i) == score(h) && i < h))) {
        cand[std::size_t(h)].state = kAbsent;
        break;
      }
    }
  }
  // A beating pair is reported once, through its stronger member.
  for (int i = 0; i < nc; ++i) {
    if (!present(i) || cand[std::size_t(i)].r.close_state != 1) continue;
    const double partner = cand[std::size_t(i)].r.close_hz;
    for (int j = 0; j < nc; ++j) {
      if (j == i || !present(j)) continue;
      if (!(std::fabs(cents_between(freq(j), partner)) < 30.0)) continue;
      if (score(i) >= score(j)) {
        cand[std::size_t(j)].state = kAbsent;
      } else {
        cand[std::size_t(i)].state = kAbsent;
        break;
      }
    }
  }
  // Short ringers, except the strongest mode.
  int top = -1;
  for (int i = 0; i < nc; ++i) {
    if (present(i) && (top < 0 || score(i) > score(top))) top = i;
  }
  for (int i = 0; i < nc; ++i) {
    if (i != top && present(i) && cand[std::size_t(i)].r.decay_ms < 15.0f) {
      cand[std::size_t(i)].state = kAbsent;
    }
  }

  int n = 0;
  auto choose = [&](int i) {
    cand[std::size_t(i)].state = kChosen;
    out[n++] = cand[std::size_t(i)].r;
  };
  auto lowest = [&]() {
    int best = -1;
    for (int i = 0; i < nc; ++i) {
      if (present(i) && (best < 0 || freq(i) < freq(best))) best = i;
    }
    return best;
  };

  if (p.mode_rule == 2) {
    const int low = lowest();
    if (low >= 0) {
      const double f_low = freq(low);
      choose(low);
      for (int place : {p.expect2_semis, p.expect3_semis}) {
        if (n >= n_max) break;
        const double want = f_low * std::pow(2.0, place / 12.0);
        int best = -1;
        double best_d = 0.0;
        for (int i = 0; i < nc; ++i) {
          if (!present(i)) continue;
          const double d = std::fabs(cents_between(freq(i), want));
          if (d <= 500.0 && (best < 0 || d < best_d)) {
            best = i;
            best_d = d;
          }
        }
        if (best >= 0) choose(best);
      }
    }
  } else if (p.mode_rule == 3) {
    while (n < n_max) {
      const int low = lowest();
      if (low < 0) break;
      choose(low);
    }
  }
  while (n < n_max) {
    int best = -1;
    for (int i = 0; i < nc; ++i) {
      if (!present(i)) continue;
      if (p.mode_rule != 0) {
        bool near = false;
        for (int k = 0; k < n; ++k) {
          if (std::fabs(cents_between(freq(i), out[k].freq_hz)) < 200.0) near = true;
        }
        if (near) continue;
      }
      if (best < 0 || score(i) > score(best)) best = i;
    }
    if (best < 0) break;
    choose(best);
  }

  for (int i = 1; i < n; ++i) {
    const rg_analysis v = out[i];
    int j = i - 1;
    while (j >= 0 && out[j].freq_hz > v.freq_hz) {
      out[j + 1] = out[j];
      --j;
    }
    out[j + 1] = v;
  }
  return n;
}
