#include "analysis/modes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/tone_fit.h"

namespace {

constexpr int kMaxModes = 16;

enum { kAbsent = 0, kPresent = 1, kChosen = 2 };

struct candidate {
  rg_analysis r{};
  double score = 0.0;
  int state = kAbsent;
};

}  // namespace

int rg_analyze_modes(const float samples[], int count, const rg_analysis_params* params, rg_analysis out[], int max,
                     double rate) {
  const rg_analysis_params p = rg_analysis_params_or_defaults(params);
  if (!out || max < 1) return 0;
  rg_tap_start tap;
  if (rg_find_start(samples, count, &p, rate, &tap) != 0) return 0;
  const int n_max = std::min(max, kMaxModes);
  const int start = tap.start;

  const int K = std::min(p.candidates > 0 ? p.candidates : 8, kMaxModes);
  double freqs[kMaxModes];
  const int nc = rg_find_candidates(samples, count, start, freqs, K, rate, p.min_hz,
                                    std::min(double(p.max_hz), RG_MAX_HZ_OF_RATE * rate));
  if (nc <= 0) return 0;

  std::array<candidate, kMaxModes> cand{};
  double emax = 0.0;
  for (int k = 0; k < nc; ++k) {
    const double f = freqs[k];
    if (rg_in_noise(samples, &tap, f, rate)) continue;
    candidate& m = cand[std::size_t(k)];
    double e = 0.0;
    rg_fit_tone(samples, count, &p, start, &m.r, &e, rate, f);
    const rg_analysis& r = m.r;
    if (!r.valid || r.fit_quality < 0.5f || r.decay_ms > 20000.0f || double(r.decay_ms) * r.freq_hz * 0.001 < 10.0) {
      continue;
    }
    m.r.clipped = tap.clipped;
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
      if (std::fabs(rg_cents(freq(h), freq(i))) < 30.0 && (score(i) > score(h) || (score(i) == score(h) && i < h))) {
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
      if (!(std::fabs(rg_cents(freq(j), partner)) < 30.0)) continue;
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
          const double d = std::fabs(rg_cents(freq(i), want));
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
          if (std::fabs(rg_cents(freq(i), out[k].freq_hz)) < 200.0) near = true;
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
