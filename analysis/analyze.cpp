#include "analysis/analyze.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/cents.h"
#include "analysis/fft.h"
#include "analysis/goertzel.h"
#include "analysis/tone_fit.h"

namespace {

int trunc_int(double v) {
  if (!(v > -2e9)) return -2000000000;
  if (!(v < 2e9)) return 2000000000;
  return int(std::trunc(v));
}

struct remembered {
  rg_analysis r;
  double e;
};

// Harmonic number of ratio when it lies within 25 cents of a harmonic 2..8,
// else 0.
int harmonic_of(double ratio) {
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return 0;
  const double h = std::floor(ratio + 0.5);
  if (h < 2.0 || h > 8.0) return 0;
  return std::fabs(rg_cents(ratio / h, 1.0)) <= 25.0 ? int(h) : 0;
}

// Replaces the result by a tone measured inside the lug band, when the band
// holds one. Leaves it untouched when the sound is too short or memory is short.
void lug_band_search(const float x[], int count, int start, const rg_analysis_params& p, rg_analysis& res,
                     double rate) {
  const double lo = p.band_lo_hz, hi = p.band_hi_hz;
  const double prev_decay = res.valid ? double(res.decay_ms) : -1.0;
  const int b = start + trunc_int(0.01 * rate);
  if (count - b <= 0) return;
  const int L = std::min(trunc_int(0.4 * rate), count - b);
  if (L < trunc_int(0.15 * rate)) return;
  const int Lq = L / 4;
  const double rate4 = rate / 4.0;
  if (Lq < 1) return;
  try {
    std::vector<float> q(static_cast<std::size_t>(Lq));
    for (int i = 0; i < Lq; ++i) {
      const float* s = x + b + 4 * i;
      q[std::size_t(i)] = float((double(s[0]) + s[1] + s[2] + s[3]) * 0.25);
    }
    // The Hann window of the whole decimated stretch, applied once.
    std::vector<double> wq(static_cast<std::size_t>(Lq));
    for (int i = 0; i < Lq; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / Lq);
      wq[std::size_t(i)] = w * q[std::size_t(i)];
    }
    auto power = [&](double f) { return rg_goertzel_power(wq.data(), Lq, f, rate4); };

    const int nb = trunc_int(hi - lo) + 1;
    if (nb < 1) return;
    std::vector<double> P(static_cast<std::size_t>(nb));
    double pmax = -1.0;
    int kmax = 0;
    for (int k = 0; k < nb; ++k) {
      P[std::size_t(k)] = power(lo + k);
      if (P[std::size_t(k)] > pmax) {
        pmax = P[std::size_t(k)];
        kmax = k;
      }
    }
    int peak = -1;
    if (nb >= 3) {
      for (int k = 1; k <= nb - 2; ++k) {
        if (P[std::size_t(k)] >= 0.1 * pmax && P[std::size_t(k)] >= P[std::size_t(k - 1)] &&
            P[std::size_t(k)] >= P[std::size_t(k + 1)]) {
          peak = k;
          break;
        }
      }
      if (peak >= 0) {
        const int k = peak;
        for (int j = k + 1; j <= std::min(k + 8, nb - 2); ++j) {
          if (P[std::size_t(j)] > P[std::size_t(peak)] && P[std::size_t(j)] >= P[std::size_t(j - 1)] &&
              P[std::size_t(j)] >= P[std::size_t(j + 1)]) {
            peak = j;
          }
        }
      }
    }
    const double f0 = lo + (peak >= 0 ? peak : kmax);

    std::vector<double> sorted = P;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[std::size_t(nb / 2)];

    double pother = 0.0;
    const double top = std::min(1200.0, double(p.max_hz));
    if (0.45 * rate4 > lo && top >= lo) {
      for (int i = 0;; ++i) {
        const double f = lo + 1.5 * i;
        if (!(f <= top) || !(f < 0.45 * rate4)) break;
        pother = std::max(pother, power(f));
      }
    }

    double fine[161];
    double pfine = -1.0, ff = f0;
    for (int l = 0; l <= 160; ++l) {
      fine[l] = power(f0 - 8.0 + 0.1 * l);
      if (fine[l] > pfine) {
        pfine = fine[l];
        ff = f0 - 8.0 + 0.1 * l;
      }
    }
    pfine = std::max(pfine, 0.0);
    double sw = 0.0, swf = 0.0;
    for (int l = 0; l <= 160; ++l) {
      const double f = f0 - 8.0 + 0.1 * l;
      if (std::fabs(f - ff) <= 7.0) {
        sw += fine[l];
        swf += fine[l] * f;
      }
    }
    const double refined = sw > 0.0 ? swf / sw : ff;

    const double level_db = 10.0 * std::log10(pfine / (std::max(pfine, pother) + 1e-30) + 1e-30);
    const double median_db = 10.0 * std::log10(pfine / (median + 1e-30) + 1e-30);

    double ring_ms = 0.0;
    const int G = trunc_int(0.1 * rate4), j = trunc_int(0.2 * rate4);
    if (G > 0 && G + j <= Lq) {
      const double P1 = rg_goertzel_hann_power(q.data(), G, refined, rate4);
      const double P2 = rg_goertzel_hann_power(q.data() + j, G, refined, rate4);
      ring_ms = (P2 > 0.0 && P1 > P2) ? 200.0 / (0.5 * std::log(P1 / P2)) : 99999.0;
    }

    res.lug_level_db = float(level_db);
    res.lug_median_db = float(median_db);
    res.coarse_hz = res.freq_hz;
    res.freq_hz = refined;
    if (level_db < -12.0 || median_db < 25.0) {
      res.valid = 0;
      res.error = RG_ERR_NO_LUG;
      return;
    }
    res.valid = 1;
    res.error = 0;
    res.fit_quality = 1.0f;
    res.decay_ms = float(prev_decay >= 0.0 ? prev_decay : ring_ms);
  } catch (const std::bad_alloc&) {
    // The result stands as it was.
  }
}

bool all_finite(const float x[], int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) ok &= std::fabs(x[i]) <= std::numeric_limits<float>::max();
  return ok;
}

}  // namespace

int rg_find_start(const float samples[], int count, const rg_analysis_params* params, double rate, rg_tap_start* out) {
  if (!out) return RG_ERR_NOTHING;
  rg_tap_start& t = *out;
  t = rg_tap_start{};
  const rg_analysis_params p = rg_analysis_params_or_defaults(params);
  t.onset = std::max(0, p.onset);
  t.start = t.onset;
  if (!samples || count - t.onset <= 0 || !(rate > 0.0) || !std::isfinite(rate)) return RG_ERR_NOTHING;

  const int c = rg_find_clipping(samples + t.onset, count - t.onset);
  t.clipped = c >= 0;
  if (!t.clipped) {
    if (p.lead_in_ms > 0.0f) t.start = t.onset + trunc_int(double(p.lead_in_ms) * 0.001 * rate + 0.5);
  } else {
    t.start = t.onset + c + trunc_int(0.002 * rate);
    if (count - t.start <= trunc_int(0.015 * rate)) return RG_ERR_CLIPPED;
  }
  // A NaN or infinite sample poisons every sum that follows.
  if (!all_finite(samples, count)) return RG_ERR_NO_TONE;

  const int n = std::min({trunc_int(0.08 * rate), t.onset, count - t.start});
  t.noise_len = n >= trunc_int(0.02 * rate) ? n : 0;
  return 0;
}

int rg_in_noise(const float samples[], const rg_tap_start* tap, double freq, double rate) {
  if (!samples || !tap || tap->noise_len <= 0) return 0;
  const int n = tap->noise_len;
  const double noise = rg_goertzel_hann_power(samples + tap->onset - n, n, freq, rate);
  const double sound = rg_goertzel_hann_power(samples + tap->start, n, freq, rate);
  return 2.0 * noise > sound;
}

int rg_find_clipping(const float samples[], int count) {
  if (!samples || count <= 0) return -1;
  int last = -1;
  int run = 1;
  constexpr int kBlock = 256;
  for (int b0 = 0; b0 < count; b0 += kBlock) {
    const int b1 = std::min(count, b0 + kBlock);
    // Most blocks hold neither a loud sample nor a flat loud pair: then the
    // run counter ends the block at 1 and nothing in it is clipped.
    int any = 0;
    for (int i = std::max(b0, 1); i < b1; ++i) {
      any |= (std::fabs(samples[i]) >= RG_CLIP_LEVEL) | rg_flat_pair(samples[i], samples[i - 1]);
    }
    if (b0 == 0) any |= std::fabs(samples[0]) >= RG_CLIP_LEVEL;
    if (!any) {
      run = 1;
      continue;
    }
    for (int i = b0; i < b1; ++i) {
      const bool clipped =
          i > 0 ? rg_clip_step(samples[i], samples[i - 1], &run) : std::fabs(samples[0]) >= RG_CLIP_LEVEL;
      if (clipped) last = i;
    }
  }
  return last;
}

int rg_find_candidates(const float samples[], int count, int start, double freqs[], int max, double rate, double lo,
                       double hi) {
  if (!samples || !freqs || max <= 0 || !(rate > 0.0) || !std::isfinite(rate)) return 0;
  if (start < 0) start = 0;
  int len = std::min(count - start, trunc_int(0.25 * rate));
  if (len < 16) return 0;
  int N = 1;
  while (N < 4 * len && N < 65536) N <<= 1;
  // At very high rates a quarter second exceeds the largest transform: keep
  // what fits rather than write past it.
  len = std::min(len, N);
  try {
    std::vector<float> buf(static_cast<std::size_t>(N), 0.0f);
    // The half-cosine fade by rotation (double, reseeded every 256 samples).
    const double step = std::numbers::pi / len;
    const double rc = std::cos(step), rs = std::sin(step);
    double c = 1.0, s = 0.0;
    for (int i = 0; i < len; ++i) {
      if ((i & 255) == 0) {
        c = std::cos(step * i);
        s = std::sin(step * i);
      }
      buf[std::size_t(i)] = float(samples[start + i] * (0.5 + 0.5 * c));
      const double c2 = c * rc - s * rs;
      s = c * rs + s * rc;
      c = c2;
    }
    const int half = N / 2;
    std::vector<float> re(static_cast<std::size_t>(half) + 1), im(static_cast<std::size_t>(half) + 1);
    if (!rg_fft_real(buf.data(), N, re.data(), im.data())) return 0;
    std::vector<double> P(static_cast<std::size_t>(half));
    for (int k = 0; k < half; ++k) {
      const double r = re[std::size_t(k)], m = im[std::size_t(k)];
      P[std::size_t(k)] = r * r + m * m;
    }
    const double kmin_d = std::floor(lo * N / rate);
    const double kmax_d = std::ceil(hi * N / rate);
    const int kmin = kmin_d >= 1.0 ? int(std::min(kmin_d, double(half))) : 1;
    const int kmax = kmax_d <= double(half - 2) ? int(std::max(kmax_d, -1.0)) : half - 2;
    if (kmax < kmin) return 0;
    double pmax = 0.0;
    for (int k = kmin; k <= kmax; ++k) pmax = std::max(pmax, P[std::size_t(k)]);
    const double floor_p = 1e-4 * pmax;

    int found = 0;
    while (found < max) {
      int best = -1;
      double bp = 0.0;
      for (int k = kmin; k <= kmax; ++k) {
        const double v = P[std::size_t(k)];
        if (!(v > P[std::size_t(k - 1)] && v >= P[std::size_t(k + 1)])) continue;
        if (best >= 0 && !(v > bp)) continue;
        const double fk = double(k) * rate / N;
        bool apart = true;
        for (int c = 0; c < found; ++c) {
          if (std::fabs(rg_cents(fk, freqs[c])) < 60.0) {
            apart = false;
            break;
          }
        }
        if (!apart) continue;
        best = k;
        bp = v;
      }
      if (best < 0 || bp < floor_p || !(bp > 0.0)) break;
      const double a = std::log(P[std::size_t(best - 1)] + 1e-30);
      const double b = std::log(P[std::size_t(best)]);
      const double c = std::log(P[std::size_t(best + 1)] + 1e-30);
      const double d = a - 2.0 * b + c;
      double delta = std::fabs(d) > 1e-12 ? 0.5 * (a - c) / d : 0.0;
      delta = std::clamp(delta, -0.5, 0.5);
      freqs[found++] = (best + delta) * rate / N;
    }
    return found;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int rg_analyze(const float samples[], int count, const rg_analysis_params* params, rg_analysis* result, double rate) {
  if (!result) return RG_ERR_NOTHING;
  rg_analysis& res = *result;
  res = rg_analysis{};
  const rg_analysis_params p = rg_analysis_params_or_defaults(params);
  rg_tap_start tap;
  if (const int err = rg_find_start(samples, count, &p, rate, &tap)) {
    res.clipped = tap.clipped;
    res.error = err;
    return err;
  }
  const int start = tap.start;
  const bool clipped = tap.clipped;

  // Candidates.
  double freqs[4];
  int nc = 0;
  const bool target = p.target_hz > 0.0;
  const double top = std::min(double(p.max_hz), 0.45 * rate);
  if (target) {
    const double w = std::pow(2.0, std::max(double(p.band_cents), 100.0) / 1200.0);
    nc = rg_find_candidates(samples, count, start, freqs, 1, rate, p.target_hz / w,
                            std::min(p.target_hz * w, 0.45 * rate));
  } else {
    nc = rg_find_candidates(samples, count, start, freqs, 4, rate, p.min_hz, top);
  }
  if (nc <= 0) {
    res.error = RG_ERR_NOTHING;
    res.clipped = clipped;
    return res.error;
  }

  remembered list[4];
  int nlist = 0;
  double best_rank = -1.0;
  rg_analysis fallback{};
  for (int k = 0; k < nc; ++k) {
    const double f = freqs[k];
    if (k > 0 && !target && rg_in_noise(samples, &tap, f, rate)) continue;
    rg_analysis r;
    double e = 0.0;
    rg_fit_tone(samples, count, &p, start, &r, &e, rate, f);
    if (k == 0) fallback = r;
    if (!r.valid || r.fit_quality < 0.5f || (!target && !p.held_note && r.decay_ms > 20000.0f)) {
      continue;
    }
    const double fit = r.fit_quality;
    double s = 0.0;
    if (p.held_note) {
      if (nlist < 4) list[nlist++] = {r, e};
      s = e * fit;
    } else {
      if (p.prefer_fundamental && nlist < 4) list[nlist++] = {r, e};
      double g = 1.0;
      if (!p.strength_only) {
        const double cyc = r.freq_hz * r.decay_ms * 0.001;
        g = cyc / (cyc + 30.0);
      }
      s = fit * e * g * g;
      if (p.prefer_ringing && !p.strength_only) {
        if (fit >= 0.9) {
          const double tau = r.decay_ms / 1000.0;
          const double q = tau / (tau + 0.1);
          s *= q * q;
        } else {
          s *= 0.001;
        }
      }
    }
    if (s > best_rank) {
      best_rank = s;
      res = r;
    }
  }

  double emax = 0.0;
  for (int i = 0; i < nlist; ++i) emax = std::max(emax, list[i].e);

  if (p.held_note && !target && best_rank >= 0.0) {
    int low = -1;
    for (int i = 0; i < nlist; ++i) {
      if (!(list[i].e >= 0.001 * emax)) continue;
      if (harmonic_of(res.freq_hz / list[i].r.freq_hz) == 0) continue;
      if (low < 0 || list[i].r.freq_hz < list[low].r.freq_hz) low = i;
    }
    if (low >= 0) res = list[low].r;
  }

  if (p.prefer_fundamental && !p.held_note && best_rank >= 0.0 && !target) {
    const double E = res.freq_hz;
    int low = -1;
    for (int m = 0; m < nlist; ++m) {
      const double D = list[m].r.freq_hz;
      if (!(list[m].e >= 0.01 * emax) || !(D < 0.99 * E)) continue;
      int harmonics = 0;
      bool has_e = false;
      for (int o = 0; o < nlist; ++o) {
        if (o == m) continue;
        const double H = list[o].r.freq_hz;
        if (harmonic_of(H / D) == 0) continue;
        ++harmonics;
        if (std::fabs(H - E) <= 1e-9) has_e = true;
      }
      if (harmonics >= 2 && has_e && (low < 0 || D < list[low].r.freq_hz)) low = m;
    }
    if (low >= 0) res = list[low].r;
  }

  if (best_rank < 0.0) res = fallback;
  res.clipped = clipped;
  if (!res.valid && res.error == 0) res.error = RG_ERR_NO_TONE;

  if (p.band_lo_hz > 0.0f && p.band_lo_hz < p.band_hi_hz) {
    lug_band_search(samples, count, start, p, res, rate);
  }
  return res.valid ? 0 : res.error;
}
