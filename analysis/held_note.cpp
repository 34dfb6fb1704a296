#include "analysis/held_note.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/goertzel.h"

namespace {

constexpr int kPeaks = 8;                   // spectral peaks weighed as partials of one note
constexpr double kCoarseS = 0.25;           // found in the newest quarter second
constexpr double kFundamentalFloor = 1e-3;  // a fundamental may lie 30 dB under its strongest partial
constexpr double kHarmonicCents = 30.0;     // a peak this close to a whole multiple is that harmonic
constexpr int kMaxHarmonic = 10;            // higher multiples are too dense to tell apart
constexpr double kBelow = 0.99;             // a fundamental lies clearly below the strongest partial
constexpr double kTargetMinCents = 100.0;   // a locked note is searched at least a semitone either side
constexpr double kLockedSameCents = 60.0;   // a peak this close to the locked note's is that partial
// A lone partial's filter: its first null at this share of its frequency
// plus this many hertz (wide enough for a vibrato of a third of a semitone
// at 6 Hz), never above half its frequency nor half the way to a partial
// further than kApartCents; never below kMinNullHz nor kMinNullShare of it.
constexpr double kNullShare = 0.08;
constexpr double kNullHz = 60.0;
constexpr double kApartCents = 150.0;
constexpr double kMinNullHz = 10.0;
constexpr double kMinNullShare = 0.04;
constexpr double kNeighbourShare = 0.1;  // a neighbour 10 dB under the partial is no partial to keep apart
constexpr double kRecentre = 0.05;
constexpr double kBlockS = 0.1;       // a note is judged steady block by block of this length
constexpr double kBlockCents = 25.0;  // an older block further from the newest is another note, or the glide before
constexpr double kPieceS = 0.005;     // the oldest block's start is judged in pieces this long
constexpr double kPieceCents = 10.0;  // and left out while further than this from the newest block
constexpr double kEndDrop = 4.6;      // 40 dB (in neper): a note this far under its loudest has stopped
constexpr int kPointsPerLength = 8;   // phase points per filter length
constexpr double kMinTrackS = 0.03;   // less followed time holds no frequency worth a value
constexpr double kMinSupport = 0.2;   // a tone has at least a fifth of the sound in its partials (noise: 1 to 6 %)
constexpr double kFitScale = 2.0;     // fit = exp(-2 x the rms of the log amplitude about its envelope)
constexpr double kSteadyPerS = 1e-3;  // an envelope falling slower than this (per s, in neper) does not decay
constexpr float kSteadyMs = 1e9f;

int harmonic(double ratio) {
  const double h = std::floor(ratio + 0.5);
  if (h < 1.0 || h > kMaxHarmonic) return 0;
  if (std::fabs(1200.0 * std::log2(ratio / h)) > kHarmonicCents) return 0;
  return int(h);
}

struct followed {
  bool ok = false;
  double hz = 0.0;     // mean frequency over the followed time
  double fit = 0.0;    // how closely the amplitude keeps to its envelope, 0 to 1
  double slope = 0.0;  // of the log amplitude, per second
  double span_s = 0.0;
  double lag_s = 0.0;  // the followed time ends this long before the samples do
  double share = 0.0;  // of the sound's power in the partial over that time
};

// Follows the partial near fc through samples [a, count): demodulated to 0 Hz,
// filtered by two running sums `len` samples long (a fractional length: the
// last sample weighs its fraction), its phase unwrapped at points
// kPointsPerLength to a length apart.
followed follow(const float x[], int a, int count, double fc, double len, double rate) {
  followed out;
  const int n = count - a;
  const int whole = int(len);
  const double part = len - whole;
  if (whole < 1 || n <= 2 * (whole + 1)) return out;
  try {
    std::vector<double> zr(static_cast<std::size_t>(n)), zi(static_cast<std::size_t>(n));
    const double w = 2.0 * std::numbers::pi * fc / rate;
    for (int i = 0; i < n; ++i) {
      const double v = x[a + i];
      zr[std::size_t(i)] = v * std::cos(w * i);
      zi[std::size_t(i)] = -v * std::sin(w * i);
    }
    // Two passes of the running sum, each in place through its cumulative sum.
    std::vector<double> cr(static_cast<std::size_t>(n) + 1), ci(static_cast<std::size_t>(n) + 1);
    for (int pass = 0; pass < 2; ++pass) {
      cr[0] = ci[0] = 0.0;
      for (int i = 0; i < n; ++i) {
        cr[std::size_t(i) + 1] = cr[std::size_t(i)] + zr[std::size_t(i)];
        ci[std::size_t(i) + 1] = ci[std::size_t(i)] + zi[std::size_t(i)];
      }
      for (int i = n - 1; i >= 0; --i) {
        if (i < whole) {
          zr[std::size_t(i)] = zi[std::size_t(i)] = 0.0;
          continue;
        }
        const std::size_t k = std::size_t(i);
        zr[k] = cr[k + 1] - cr[k + 1 - std::size_t(whole)] + part * zr[k - std::size_t(whole)];
        zi[k] = ci[k + 1] - ci[k + 1 - std::size_t(whole)] + part * zi[k - std::size_t(whole)];
      }
    }
    const int first = 2 * (whole + 1);
    const int step = std::max(1, whole / kPointsPerLength);
    const int points = (n - 1 - first) / step + 1;
    if (points < 3 || (n - 1 - first) < kMinTrackS * rate) return out;
    const int k0 = n - 1 - (points - 1) * step;
    std::vector<double> phase(static_cast<std::size_t>(points)), level(static_cast<std::size_t>(points));
    double last = 0.0;
    for (int m = 0; m < points; ++m) {
      const std::size_t k = std::size_t(k0 + m * step);
      const double ph = std::atan2(zi[k], zr[k]);
      double d = m == 0 ? ph : ph - last;
      d -= 2.0 * std::numbers::pi * std::floor((d + std::numbers::pi) / (2.0 * std::numbers::pi));
      phase[std::size_t(m)] = m == 0 ? ph : phase[std::size_t(m) - 1] + d;
      last = ph;
      level[std::size_t(m)] = std::log(std::hypot(zr[k], zi[k]) + 1e-30);
    }
    // The mean frequency between two points.
    const auto mean_hz = [&](int a0, int a1) {
      return fc +
             (phase[std::size_t(a1)] - phase[std::size_t(a0)]) * rate / (2.0 * std::numbers::pi * (a1 - a0) * step);
    };
    // A note that stopped within the window: the followed time ends where
    // its level was still within kEndDrop of the loudest.
    int end = points - 1;
    const double loudest = *std::max_element(level.begin(), level.end());
    while (end > 2 && level[std::size_t(end)] < loudest - kEndDrop) --end;
    const auto cents_apart = [](double a, double b) { return std::fabs(1200.0 * std::log2(a / b)); };
    // Back from the newest block while each older block stays near it: a new
    // note or a glide past it starts the followed time afresh.
    const int block = std::max(2, int(kBlockS * rate / step + 0.5));
    int from = std::max(0, end - block);
    const double newest = mean_hz(from, end);
    while (from > 0) {
      const int older = from - block >= 0 ? from - block : (from >= block / 2 ? 0 : -1);
      if (older < 0 || cents_apart(mean_hz(older, from), newest) > kBlockCents) break;
      from = older;
    }
    // The oldest block may hold the end of the note before: its first few
    // milliseconds are left out while they lie on another note.
    const int piece = std::max(1, int(kPieceS * rate / step + 0.5));
    while (end - from > 2 * piece && cents_apart(mean_hz(from, from + piece), newest) > kPieceCents) from += piece;
    double st = 0, sy = 0, stt = 0, sty = 0, syy = 0;
    for (int m = from; m <= end; ++m) {
      const double t = double((m - from) * step) / rate;
      const double y = level[std::size_t(m)];
      st += t;
      sy += y;
      stt += t * t;
      sty += t * y;
      syy += y * y;
    }
    const double span = double((end - from) * step) / rate;
    const double np = end - from + 1;
    const double vt = stt - st * st / np;
    const double slope = vt > 0 ? (sty - st * sy / np) / vt : 0.0;
    const double resid = std::max(0.0, (syy - sy * sy / np) - slope * (sty - st * sy / np));
    const double rms = std::sqrt(resid / np);
    // The partial's share of the sound over the followed time.
    double band = 0.0;
    for (int m = from; m <= end; ++m) band += std::exp(2.0 * level[std::size_t(m)]);
    band = 2.0 * band / np / (len * len * len * len);
    const int i0 = std::max(0, k0 + from * step - int(len)), i1 = std::max(i0 + 1, k0 + end * step - int(len));
    double total = 0.0;
    for (int i = i0; i < i1; ++i) total += double(x[a + i]) * x[a + i];
    total /= (i1 - i0);
    out.share = total > 0.0 ? band / total : 0.0;
    out.hz = mean_hz(from, end);
    out.fit = std::exp(-kFitScale * rms);
    out.slope = slope;
    out.span_s = span;
    out.lag_s = (len + double((points - 1 - end) * step)) / rate;
    out.ok = std::isfinite(out.hz) && out.hz > 0.0;
  } catch (const std::bad_alloc&) {
    out.ok = false;
  }
  return out;
}

// A vibrato's peak may lie a good way from the pitch it swings about: when
// the followed mean lies further than kRecentre of the null from where the
// partial was sought, it is followed again about that mean, so that the
// swing stays inside the filter's flat middle.
followed follow_centred(const float x[], int a, int count, double fc, double len, double null_hz, double rate) {
  const followed first = follow(x, a, count, fc, len, rate);
  if (!first.ok || std::fabs(first.hz - fc) <= kRecentre * null_hz) return first;
  const followed again = follow(x, a, count, first.hz, len, rate);
  return again.ok && again.fit >= first.fit ? again : first;
}

}  // namespace

void rg_measure_held(const float x[], int count, const rg_analysis_params& p, const rg_tap_start& tap, double rate,
                     rg_analysis& res) {
  res = rg_analysis{};
  res.clipped = tap.clipped;
  res.error = RG_ERR_NOTHING;
  const int start = tap.start;
  if (!x || count - start <= 0 || !(rate > 0.0)) return;
  const int coarse_start = std::max(start, count - int(kCoarseS * rate));
  const double top = std::min(double(p.max_hz), RG_MAX_HZ_OF_RATE * rate);
  double f[kPeaks + 1];
  int nf = rg_find_candidates(x, count, coarse_start, f, kPeaks, rate, p.min_hz, top);
  // A locked note: its partial is the one near the target, whatever else
  // sounds; the other peaks still tell its harmonics and neighbours.
  int locked = -1;
  if (p.target_hz > 0.0) {
    const double w = std::exp2(std::max(double(p.band_cents), kTargetMinCents) / 1200.0);
    double near_target;
    if (rg_find_candidates(x, count, coarse_start, &near_target, 1, rate, p.target_hz / w,
                           std::min(p.target_hz * w, RG_MAX_HZ_OF_RATE * rate)) != 1)
      return;
    for (int i = 0; i < nf && locked < 0; ++i)
      if (std::fabs(1200.0 * std::log2(f[i] / near_target)) < kLockedSameCents) locked = i;
    if (locked < 0) {
      locked = nf;
      f[nf++] = near_target;
    }
  }
  if (nf <= 0) return;
  double power[kPeaks + 1];
  int strongest = 0;
  for (int i = 0; i < nf; ++i) {
    power[i] = rg_goertzel_hann_power(x + coarse_start, count - coarse_start, f[i], rate);
    if (power[i] > power[strongest]) strongest = i;
  }
  if (locked >= 0) strongest = locked;
  // The note: the lowest peak of which the strongest is a harmonic.
  int note = strongest;
  for (int i = 0; i < nf && locked < 0; ++i) {
    if (!(power[i] >= kFundamentalFloor * power[strongest]) || !(f[i] < kBelow * f[strongest])) continue;
    if (harmonic(f[strongest] / f[i]) >= 2 && f[i] < f[note]) note = i;
  }
  bool family = note != strongest;
  for (int j = 0; j < nf && !family; ++j)
    if (j != note && f[j] > f[note] && harmonic(f[j] / f[note]) >= 2) family = true;
  // A harmonic series: one period of the fundamental, on whose nulls every
  // other harmonic falls. A lone partial: as wide as a vibrato needs, short
  // of its neighbours.
  // The series' fundamental: the note itself, or (a locked harmonic) the
  // lowest peak of which it is a harmonic.
  double base = f[note];
  for (int i = 0; i < nf; ++i)
    if (power[i] >= kFundamentalFloor * power[note] && f[i] < kBelow * base && harmonic(f[note] / f[i]) >= 2)
      base = f[i];
  family = family || base < f[note];
  double null_hz = base;
  if (!family) {
    null_hz = std::min(0.5 * f[note], kNullShare * f[note] + kNullHz);
    for (int j = 0; j < nf; ++j)
      if (j != note && power[j] >= kNeighbourShare * power[note] &&
          std::fabs(1200.0 * std::log2(f[j] / f[note])) > kApartCents)
        null_hz = std::min(null_hz, 0.5 * std::fabs(f[j] - f[note]));
    null_hz = std::max({null_hz, kMinNullHz, kMinNullShare * f[note]});
  }
  const double len = rate / null_hz;
  followed best = follow_centred(x, start, count, f[note], len, null_hz, rate);
  int chosen = note;
  if (note != strongest && !(best.ok && best.fit >= RG_CLEAR_FIT)) {
    const followed other = follow_centred(x, start, count, f[strongest], len, null_hz, rate);
    if (other.ok && (!best.ok || other.fit > best.fit)) {
      best = other;
      chosen = strongest;
    }
  }
  if (!best.ok) {
    res.error = RG_ERR_NO_TONE;
    return;
  }
  res.freq_hz = best.hz;
  res.coarse_hz = f[chosen];
  res.fit_quality = float(best.fit);
  res.window_ms = float(best.span_s * 1000.0);
  res.lag_ms = float(best.lag_s * 1000.0);
  res.cycles_used = float(best.hz * best.span_s);
  res.decay_ms = best.slope < -kSteadyPerS ? float(std::min(double(kSteadyMs), -1000.0 / best.slope)) : kSteadyMs;
  res.single_fit = res.fit_quality;
  // Its harmonic support: the share of the sound in its harmonic series (in
  // the partial itself when it stands alone). Noise spreads its power over
  // every band; a tone puts most of its power in its partials.
  double support = best.share;
  if (family) {
    const int nc = count - coarse_start;
    double total = 0.0;
    for (int i = coarse_start; i < count; ++i) total += double(x[i]) * x[i];
    total /= nc;
    support = 0.0;
    for (int j = 0; j < nf; ++j)
      if (harmonic(f[j] / base) >= 1) support += 8.0 * power[j] / (double(nc) * nc);
    support = total > 0.0 ? support / total : 0.0;
  }
  res.valid = best.fit >= RG_CLEAR_FIT && support >= kMinSupport;
  res.error = res.valid ? RG_ERR_NONE : RG_ERR_NO_TONE;
}
