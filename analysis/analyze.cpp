#include "analysis/analyze.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/cents.h"
#include "analysis/fft.h"
#include "analysis/goertzel.h"
#include "analysis/held_note.h"
#include "analysis/tone_fit.h"

namespace {

int trunc_int(double v) {
  if (!(v > -2e9)) return -2000000000;
  if (!(v < 2e9)) return 2000000000;
  return int(std::trunc(v));
}

// The start of a tap's sound and the quick noise test.
constexpr double kAfterClipS = 0.002;     // a clipped tap is measured from 2 ms after its last clipped sample
constexpr double kAfterClipMinS = 0.015;  // if more than 15 ms are left: less cannot be measured
constexpr double kNoiseS = 0.08;          // the noise test compares up to 80 ms before the onset and after the start
constexpr double kNoiseMinS = 0.02;       // and is left out when fewer than 20 ms can be had

// The coarse stage.
constexpr double kCoarseS = 0.25;           // it looks at the first 250 ms from the start
constexpr int kCoarseMinSamples = 16;       // fewer samples hold no spectrum worth a peak
constexpr int kCoarsePadding = 4;           // zero-padded to at least four times that, for bins finer than the peaks
constexpr int kCoarseMaxN = 65536;          // the largest transform
constexpr double kCoarseFloor = 1e-4;       // peaks 40 dB under the strongest are left out
constexpr double kCoarseApartCents = 60.0;  // candidates lie at least this far apart: closer is one tone's peak

// The ranking of a tap's candidates and the rules that prefer a fundamental.
constexpr int kCandidates = 4;             // coarse peaks a tap is measured at
constexpr double kTargetMinCents = 100.0;  // a locked target is searched at least a semitone either side
constexpr double kCyclesHalf = 30.0;       // at 30 cycles per ringing time a tone weighs half: fewer is a thud
constexpr double kRingingFit = 0.9;        // a fit below this is noise, ranked so (prefer_ringing)
constexpr double kPoorRank = 0.001;        // which multiplies its rank by this
constexpr double kRingingHalfS = 0.1;      // prefer_ringing: a tone ringing 0.1 s weighs half
constexpr double kDrumFloor = 0.01;        // a drum's fundamental may lie 20 dB under its strongest partial
constexpr double kBelowChosen = 0.99;      // a fundamental lies clearly below the chosen tone
constexpr int kDrumHarmonics = 2;          // and has at least this many of the other candidates as harmonics
constexpr double kSameToneHz = 1e-9;       // the chosen tone itself among them, to this
constexpr double kHarmonicCents = 25.0;    // a partial this close to a whole multiple is that harmonic
constexpr double kMaxHarmonic = 8.0;       // higher multiples are too dense to tell apart

// Knocks: a knuckle on the bench or a mallet on the frame is a short burst
// of noise whose strongest peak the fine stage fits as a tone dying within a
// few milliseconds. A real ring, however short, fits as a tone does (a bar's
// ring of 6 ms fits 0.999 and better at 20 dB over the noise); of knocks of
// 20 to 120 ms, one in eight fits above 0.95, one in fifty above 0.97.
constexpr double kKnockMaxMs = 60.0;  // a sound ringing longer is judged by the clear-tone fit alone
constexpr double kKnockFit = 0.97;    // a shorter one must fit at least this well to be a tone

// Below the range: when no tone is found in it, the octave and a half below
// is searched, and a clear tone there is reported as lying below.
constexpr double kBelowLowestHz = 20.0;  // the lowest frequency searched below the range
constexpr double kBelowFit = 0.97;       // a tone below the range is named only when it fits this well

// The lug-band search.
constexpr double kLugLeadS = 0.01;         // it listens from 10 ms after the start, past the stick's knock
constexpr double kLugListenS = 0.4;        // for 400 ms
constexpr double kLugMinS = 0.15;          // a sound shorter than 150 ms is not searched
constexpr int kLugDecimation = 4;          // the band lies low: a quarter of the rate is plenty
constexpr double kLugStrong = 0.1;         // a band peak within 10 dB of the band's strongest may be the lug's
constexpr int kLugClimbHz = 8;             // the highest peak up to 8 Hz above the first strong one is taken
constexpr double kLugOtherTopHz = 1200.0;  // the strongest sound elsewhere is looked for up to 1200 Hz
constexpr double kLugOtherStepHz = 1.5;    // in steps finer than the scans' resolution
constexpr double kLugFineHalfHz = 8.0;     // the fine scan runs 8 Hz either side of the peak
constexpr double kLugFineStepHz = 0.1;     // in steps of 0.1 Hz
constexpr int kLugFinePoints = 161;        // so many points
constexpr double kLugCentroidHz = 7.0;     // the refined frequency weighs the fine points within 7 Hz of the top
constexpr double kLugRingLenS = 0.1;       // the ringing time compares 100 ms of sound
constexpr double kLugRingGapS = 0.2;       // with 100 ms starting 200 ms later
constexpr double kLugNoDecayMs = 99999.0;  // the ringing time of a tone that did not fall
constexpr double kLugMinLevelDb = -12.0;   // the lug's tone may lie at most 12 dB under the strongest sound
constexpr double kLugMinMedianDb = 25.0;   // and stands 25 dB over the band's median: a tone, not noise

// Harmonic number of ratio when it lies near a harmonic 2 .. kMaxHarmonic,
// else 0.
int harmonic_of(double ratio) {
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return 0;
  const double h = std::floor(ratio + 0.5);
  if (h < 2.0 || h > kMaxHarmonic) return 0;
  return std::fabs(rg_cents(ratio / h, 1.0)) <= kHarmonicCents ? int(h) : 0;
}

// The sound the lug band is searched in: from kLugLeadS after the start for
// up to kLugListenS, decimated by averaging, and once Hann-windowed.
struct lug_sound {
  std::vector<float> q;    // decimated
  std::vector<double> wq;  // decimated and windowed
  double rate = 0;         // the decimated rate
  double power(double f) const { return rg_goertzel_power(wq.data(), int(wq.size()), f, rate); }
};

// False when the sound is too short to search.
bool lug_sound_of(const float x[], int count, int start, double rate, lug_sound& s) {
  const int b = start + trunc_int(kLugLeadS * rate);
  if (count - b <= 0) return false;
  const int L = std::min(trunc_int(kLugListenS * rate), count - b);
  if (L < trunc_int(kLugMinS * rate)) return false;
  const int Lq = L / kLugDecimation;
  s.rate = rate / kLugDecimation;
  if (Lq < 1) return false;
  s.q.resize(static_cast<std::size_t>(Lq));
  static_assert(kLugDecimation == 4, "each decimated sample is the mean of four");
  for (int i = 0; i < Lq; ++i) {
    const float* v = x + b + kLugDecimation * i;
    s.q[std::size_t(i)] = float((double(v[0]) + v[1] + v[2] + v[3]) * 0.25);
  }
  s.wq.resize(static_cast<std::size_t>(Lq));
  for (int i = 0; i < Lq; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / Lq);
    s.wq[std::size_t(i)] = w * s.q[std::size_t(i)];
  }
  return true;
}

// The lug's peak among the band's powers 1 Hz apart: the highest local peak
// up to kLugClimbHz above the first strong one, else the strongest point.
int lug_peak(const std::vector<double>& P) {
  const int nb = int(P.size());
  double pmax = -1.0;
  int kmax = 0;
  for (int k = 0; k < nb; ++k) {
    if (P[std::size_t(k)] > pmax) {
      pmax = P[std::size_t(k)];
      kmax = k;
    }
  }
  auto local_peak = [&](int k) {
    return P[std::size_t(k)] >= P[std::size_t(k - 1)] && P[std::size_t(k)] >= P[std::size_t(k + 1)];
  };
  int peak = -1;
  for (int k = 1; k <= nb - 2; ++k) {
    if (P[std::size_t(k)] >= kLugStrong * pmax && local_peak(k)) {
      peak = k;
      break;
    }
  }
  if (peak < 0) return kmax;
  const int first = peak;
  for (int j = first + 1; j <= std::min(first + kLugClimbHz, nb - 2); ++j) {
    if (P[std::size_t(j)] > P[std::size_t(peak)] && local_peak(j)) peak = j;
  }
  return peak;
}

// The strongest power from lo up to top, in steps of kLugOtherStepHz.
double strongest_from(const lug_sound& s, double lo, double top) {
  double strongest = 0.0;
  if (!(RG_MAX_HZ_OF_RATE * s.rate > lo && top >= lo)) return strongest;
  for (int i = 0;; ++i) {
    const double f = lo + kLugOtherStepHz * i;
    if (!(f <= top) || !(f < RG_MAX_HZ_OF_RATE * s.rate)) break;
    strongest = std::max(strongest, s.power(f));
  }
  return strongest;
}

// The fine scan around f0: the power-weighted mean frequency of the points
// near the top, and the top's power in *top_power.
double refine_lug(const lug_sound& s, double f0, double* top_power) {
  auto hz = [&](int l) { return f0 - kLugFineHalfHz + kLugFineStepHz * l; };
  double fine[kLugFinePoints];
  double pfine = -1.0, ff = f0;
  for (int l = 0; l < kLugFinePoints; ++l) {
    fine[l] = s.power(hz(l));
    if (fine[l] > pfine) {
      pfine = fine[l];
      ff = hz(l);
    }
  }
  *top_power = std::max(pfine, 0.0);
  double sw = 0.0, swf = 0.0;
  for (int l = 0; l < kLugFinePoints; ++l) {
    const double f = hz(l);
    if (std::fabs(f - ff) <= kLugCentroidHz) {
      sw += fine[l];
      swf += fine[l] * f;
    }
  }
  return sw > 0.0 ? swf / sw : ff;
}

// The ringing time at f from the fall of its power across kLugRingGapS; 0
// when the sound is too short, kLugNoDecayMs when it did not fall.
double lug_ringing_ms(const lug_sound& s, double f) {
  const int G = trunc_int(kLugRingLenS * s.rate), j = trunc_int(kLugRingGapS * s.rate);
  if (!(G > 0 && G + j <= int(s.q.size()))) return 0.0;
  const double P1 = rg_goertzel_hann_power(s.q.data(), G, f, s.rate);
  const double P2 = rg_goertzel_hann_power(s.q.data() + j, G, f, s.rate);
  return (P2 > 0.0 && P1 > P2) ? 1000.0 * kLugRingGapS / (0.5 * std::log(P1 / P2)) : kLugNoDecayMs;
}

// Replaces the result by a tone measured inside the lug band, when the band
// holds one. Leaves it untouched when the sound is too short or memory is short.
void lug_band_search(const float x[], int count, int start, const rg_analysis_params& p, rg_analysis& res,
                     double rate) {
  const double lo = p.band_lo_hz;
  const double prev_decay = res.valid ? double(res.decay_ms) : -1.0;
  try {
    lug_sound s;
    if (!lug_sound_of(x, count, start, rate, s)) return;
    // The scan, 1 Hz a step, stops where the decimated sound has no more to
    // tell (as the search for the strongest power elsewhere does): a band
    // edge far above would only cost time and memory.
    const double hi = std::min(double(p.band_hi_hz), RG_MAX_HZ_OF_RATE * s.rate);
    const int nb = trunc_int(hi - lo) + 1;
    if (nb < 1) return;
    std::vector<double> P(static_cast<std::size_t>(nb));
    for (int k = 0; k < nb; ++k) P[std::size_t(k)] = s.power(lo + k);
    const double f0 = lo + lug_peak(P);
    std::sort(P.begin(), P.end());
    const double median = P[std::size_t(nb / 2)];
    const double pother = strongest_from(s, lo, std::min(kLugOtherTopHz, double(p.max_hz)));
    double pfine = 0.0;
    const double refined = refine_lug(s, f0, &pfine);

    const double level_db = 10.0 * std::log10(pfine / (std::max(pfine, pother) + 1e-30) + 1e-30);
    const double median_db = 10.0 * std::log10(pfine / (median + 1e-30) + 1e-30);
    res.lug_level_db = float(level_db);
    res.lug_median_db = float(median_db);
    res.coarse_hz = res.freq_hz;
    res.freq_hz = refined;
    // The refinement reaches past the band's edges: a strong tone just
    // outside fills the edge with its skirt and is found there, but it is
    // not the lug's.
    const bool inside = refined >= lo && refined <= double(p.band_hi_hz);
    if (level_db < kLugMinLevelDb || median_db < kLugMinMedianDb || !inside) {
      res.valid = 0;
      res.error = RG_ERR_NO_LUG;
      return;
    }
    res.valid = 1;
    res.error = 0;
    res.fit_quality = 1.0f;
    res.decay_ms = float(prev_decay >= 0.0 ? prev_decay : lug_ringing_ms(s, refined));
  } catch (const std::bad_alloc&) {
    // The result stands as it was.
  }
}

// What the ranking remembers of a candidate for the fundamental rules.
struct remembered {
  rg_analysis r;
  double e;
};

// The candidates of one tap as measured and ranked.
struct ranking {
  remembered list[kCandidates];
  int n = 0;
  double best_rank = -1.0;  // below 0 while no candidate was ranked
  rg_analysis best{};
  rg_analysis fallback{};  // the first candidate's own result, whatever it holds
  double strongest() const {
    double emax = 0.0;
    for (int i = 0; i < n; ++i) emax = std::max(emax, list[i].e);
    return emax;
  }
};

// The coarse stage for a tap: one peak near a locked target, else up to
// kCandidates in the params' range.
int tap_candidates(const float samples[], int count, int start, const rg_analysis_params& p, double rate,
                   double freqs[kCandidates]) {
  if (p.target_hz > 0.0) {
    const double w = std::pow(2.0, std::max(double(p.band_cents), kTargetMinCents) / 1200.0);
    return rg_find_candidates(samples, count, start, freqs, 1, rate, p.target_hz / w,
                              std::min(p.target_hz * w, RG_MAX_HZ_OF_RATE * rate));
  }
  return rg_find_candidates(samples, count, start, freqs, kCandidates, rate, p.min_hz,
                            std::min(double(p.max_hz), RG_MAX_HZ_OF_RATE * rate));
}

// The rank of a measured candidate r with strength e.
double rank_of(const rg_analysis& r, double e, const rg_analysis_params& p) {
  const double fit = r.fit_quality;
  if (p.held_note) return e * fit;
  // Taps: a tone that makes few cycles per ringing time is a thud.
  double g = 1.0;
  if (!p.strength_only) {
    const double cyc = r.freq_hz * r.decay_ms * 0.001;
    g = cyc / (cyc + kCyclesHalf);
  }
  double s = fit * e * g * g;
  if (p.prefer_ringing && !p.strength_only) {
    if (fit >= kRingingFit) {
      const double tau = r.decay_ms / 1000.0;
      const double q = tau / (tau + kRingingHalfS);
      s *= q * q;
    } else {
      s *= kPoorRank;
    }
  }
  return s;
}

// Measures each candidate with the fine stage and ranks the ones that rang
// as a clear tone.
ranking measure_candidates(const float samples[], int count, const rg_analysis_params& p, const rg_tap_start& tap,
                           const double freqs[], int nc, double rate) {
  ranking k;
  const bool target = p.target_hz > 0.0;
  for (int i = 0; i < nc; ++i) {
    const double f = freqs[i];
    if (i > 0 && !target && rg_in_noise(samples, &tap, f, rate)) continue;
    rg_analysis r;
    double e = 0.0;
    rg_fit_tone(samples, count, &p, tap.start, &r, &e, rate, f);
    if (i == 0) k.fallback = r;
    if (!r.valid || r.fit_quality < RG_CLEAR_FIT || (!target && !p.held_note && r.decay_ms > RG_TAP_MAX_DECAY_MS)) {
      continue;
    }
    if ((p.held_note || p.prefer_fundamental) && k.n < kCandidates) k.list[k.n++] = {r, e};
    const double s = rank_of(r, e, p);
    if (s > k.best_rank) {
      k.best_rank = s;
      k.best = r;
    }
  }
  return k;
}

// A drum whose chosen tone belongs to the harmonic series of a lower
// candidate, with at least kDrumHarmonics members: the lowest such candidate.
void prefer_drum_fundamental(const ranking& k, rg_analysis& res) {
  const double emax = k.strongest();
  const double E = res.freq_hz;
  int low = -1;
  for (int m = 0; m < k.n; ++m) {
    const double D = k.list[m].r.freq_hz;
    if (!(k.list[m].e >= kDrumFloor * emax) || !(D < kBelowChosen * E)) continue;
    int harmonics = 0;
    bool has_e = false;
    for (int o = 0; o < k.n; ++o) {
      if (o == m) continue;
      const double H = k.list[o].r.freq_hz;
      if (harmonic_of(H / D) == 0) continue;
      ++harmonics;
      if (std::fabs(H - E) <= kSameToneHz) has_e = true;
    }
    if (harmonics >= kDrumHarmonics && has_e && (low < 0 || D < k.list[low].r.freq_hz)) low = m;
  }
  if (low >= 0) res = k.list[low].r;
}

// The last coarse spectrum a thread made, with the samples it was made of.
// A tap is analysed more than once on the same first quarter second (its
// early value while it rings, its full analysis when it ends, a second
// search in a lower range, the modes' search), and the spectrum depends on
// those samples alone: the same samples, bit for bit, give the kept one.
struct kept_spectrum {
  std::vector<float> x;
  int N = 0;
  std::vector<double> P;
};

// The power spectrum P(k), k = 0 .. N/2 - 1, of the first len samples of x
// under a half-cosine fade, zero-padded to N; empty when the transform fails.
// May throw std::bad_alloc.
const std::vector<double>& faded_spectrum(const float x[], int len, int N) {
  thread_local kept_spectrum kept;
  if (kept.N == N && kept.x.size() == std::size_t(len) && !kept.P.empty() &&
      std::memcmp(kept.x.data(), x, sizeof(float) * std::size_t(len)) == 0)
    return kept.P;
  kept.N = 0;
  kept.P.clear();
  kept.x.assign(x, x + len);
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
    buf[std::size_t(i)] = float(x[i] * (0.5 + 0.5 * c));
    const double c2 = c * rc - s * rs;
    s = c * rs + s * rc;
    c = c2;
  }
  const int half = N / 2;
  std::vector<float> re(static_cast<std::size_t>(half) + 1), im(static_cast<std::size_t>(half) + 1);
  if (!rg_fft_real(buf.data(), N, re.data(), im.data())) return kept.P;
  kept.P.resize(static_cast<std::size_t>(half));
  for (int k = 0; k < half; ++k) {
    const double r = re[std::size_t(k)], m = im[std::size_t(k)];
    kept.P[std::size_t(k)] = r * r + m * m;
  }
  kept.N = N;
  return kept.P;
}

// The strongest local peak of P in kmin .. kmax (the lowest on a tie) that
// lies kCoarseApartCents or more from each of the found frequencies; -1 when
// there is none. Bin k lies at k rate / N.
int strongest_apart(const std::vector<double>& P, int kmin, int kmax, double rate, int N, const double found[],
                    int nfound) {
  int best = -1;
  double bp = 0.0;
  for (int k = kmin; k <= kmax; ++k) {
    const double v = P[std::size_t(k)];
    if (!(v > P[std::size_t(k - 1)] && v >= P[std::size_t(k + 1)])) continue;
    if (best >= 0 && !(v > bp)) continue;
    const double fk = double(k) * rate / N;
    bool apart = true;
    for (int c = 0; c < nfound; ++c) {
      if (std::fabs(rg_cents(fk, found[c])) < kCoarseApartCents) {
        apart = false;
        break;
      }
    }
    if (!apart) continue;
    best = k;
    bp = v;
  }
  return best;
}

// The peak's offset from bin k, within half a bin, from a parabola through
// the log powers of k and its neighbours.
double parabolic_offset(const std::vector<double>& P, int k) {
  const double a = std::log(P[std::size_t(k - 1)] + 1e-30);
  const double b = std::log(P[std::size_t(k)]);
  const double c = std::log(P[std::size_t(k + 1)] + 1e-30);
  const double d = a - 2.0 * b + c;
  const double delta = std::fabs(d) > 1e-12 ? 0.5 * (a - c) / d : 0.0;
  return std::clamp(delta, -0.5, 0.5);
}

// A tap's tone that is a knock (rg_is_knock): the result stands, marked as
// not a clear tone.
void refuse_knock(rg_analysis& res) {
  if (!rg_is_knock(&res)) return;
  res.valid = 0;
  res.error = RG_ERR_NOT_CLEAR;
}

// When no tone was found in the range: a clear tone between kBelowLowestHz
// and the range's lowest frequency, ringing longer than a knock, whose measure the result then holds
// (still not valid) with RG_ERR_BELOW_RANGE.
void below_range(const float samples[], int count, const rg_analysis_params& p, const rg_tap_start& tap, double rate,
                 rg_analysis& res) {
  const double lo = kBelowLowestHz, hi = std::min(double(p.min_hz), RG_MAX_HZ_OF_RATE * rate);
  if (!(hi > lo)) return;
  double f = 0.0;
  if (rg_find_candidates(samples, count, tap.start, &f, 1, rate, lo, hi) != 1 || !(f < hi)) return;
  if (rg_in_noise(samples, &tap, f, rate)) return;
  rg_analysis_params q = p;
  q.min_hz = float(lo);
  rg_analysis r;
  double e = 0.0;
  rg_fit_tone(samples, count, &q, tap.start, &r, &e, rate, f);
  // A knock's low rumble fits well too, but dies within a cycle or two.
  if (!r.valid || !(r.fit_quality >= kBelowFit) || !(r.decay_ms >= kKnockMaxMs) || !(r.freq_hz < p.min_hz)) return;
  r.valid = 0;
  r.error = RG_ERR_BELOW_RANGE;
  r.clipped = res.clipped;
  res = r;
}

bool all_finite(const float x[], int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) ok &= std::fabs(x[i]) <= std::numeric_limits<float>::max();
  return ok;
}

}  // namespace

int rg_is_knock(const rg_analysis* r) {
  return r && r->valid && r->decay_ms < kKnockMaxMs && r->fit_quality < kKnockFit;
}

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
    t.start = t.onset + c + trunc_int(kAfterClipS * rate);
    if (count - t.start <= trunc_int(kAfterClipMinS * rate)) return RG_ERR_CLIPPED;
  }
  // A NaN or infinite sample poisons every sum that follows.
  if (!all_finite(samples, count)) return RG_ERR_NO_TONE;

  const int n = std::min({trunc_int(kNoiseS * rate), t.onset, count - t.start});
  t.noise_len = n >= trunc_int(kNoiseMinS * rate) ? n : 0;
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
  int len = std::min(count - start, trunc_int(kCoarseS * rate));
  if (len < kCoarseMinSamples) return 0;
  int N = 1;
  while (N < kCoarsePadding * len && N < kCoarseMaxN) N <<= 1;
  // At very high rates a quarter second exceeds the largest transform: keep
  // what fits rather than write past it.
  len = std::min(len, N);
  try {
    const std::vector<double>& P = faded_spectrum(samples + start, len, N);
    if (P.empty()) return 0;
    const int half = N / 2;
    const double kmin_d = std::floor(lo * N / rate);
    const double kmax_d = std::ceil(hi * N / rate);
    const int kmin = kmin_d >= 1.0 ? int(std::min(kmin_d, double(half))) : 1;
    const int kmax = kmax_d <= double(half - 2) ? int(std::max(kmax_d, -1.0)) : half - 2;
    if (kmax < kmin) return 0;
    double pmax = 0.0;
    for (int k = kmin; k <= kmax; ++k) pmax = std::max(pmax, P[std::size_t(k)]);
    const double floor_p = kCoarseFloor * pmax;

    int found = 0;
    while (found < max) {
      const int best = strongest_apart(P, kmin, kmax, rate, N, freqs, found);
      if (best < 0 || P[std::size_t(best)] < floor_p || !(P[std::size_t(best)] > 0.0)) break;
      freqs[found++] = (best + parabolic_offset(P, best)) * rate / N;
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
  if (p.held_note) {
    rg_measure_held(samples, count, p, tap, rate, res);
    return res.valid ? 0 : res.error;
  }
  double freqs[kCandidates];
  const int nc = tap_candidates(samples, count, tap.start, p, rate, freqs);
  const bool target = p.target_hz > 0.0;
  const bool lug = p.band_lo_hz > 0.0f && p.band_lo_hz < p.band_hi_hz;
  if (nc <= 0) {
    res.error = RG_ERR_NOTHING;
    res.clipped = tap.clipped;
    if (!p.held_note && !target && !lug) below_range(samples, count, p, tap, rate, res);
    return res.error;
  }

  const ranking k = measure_candidates(samples, count, p, tap, freqs, nc, rate);
  if (k.best_rank >= 0.0) {
    res = k.best;
    if (p.prefer_fundamental && !p.held_note && !target) prefer_drum_fundamental(k, res);
  } else {
    res = k.fallback;
  }
  res.clipped = tap.clipped;
  if (!res.valid && res.error == 0) res.error = RG_ERR_NO_TONE;

  if (!p.held_note && !lug) refuse_knock(res);
  if (!res.valid && !p.held_note && !target && !lug) below_range(samples, count, p, tap, rate, res);
  if (lug) lug_band_search(samples, count, tap.start, p, res, rate);
  return res.valid ? 0 : res.error;
}
