/*
 * Measures the pitch of a timpani stroke. The public function checks its input and clears the
 * result; measure then finds the onset, subtracts an earlier ring, picks the principal tone from
 * overlapping spectra, follows it through the ring and fits it jointly with its neighbours during
 * the attack. The order matters, because the later steps work on the subtracted buffer and on the
 * frequency the earlier ones found. Track points of time, frequency and amplitude link the stages,
 * and the settled, attack, strike and curve readings are weighted means over them.
 */
#include "analysis/timp_strike.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/cents.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPartnerRatio[3] = {1.5, 1.98, 2.44};  // a timpani principal's overtones
constexpr double kPartnerScore[3] = {0.8, 0.5, 0.3};    // how much each partner adds to a candidate
constexpr double kPartnerTolerance = 0.03;              // a partner lies within 3 % of its place
constexpr double kAgreeCents = 30.0;                    // two frames agree within this
constexpr double kJitterUnclearCents = 40.0;            // an attack this unsteady is left out
constexpr int kFramePeaks = 12;                         // peaks kept per spectral frame
constexpr int kBeforePeaks = RG_TIMP_RING_PARTIALS;     // tones of an earlier ring
constexpr double kTauZeroLog = -0.916290731874155;      // ln 0.4 s: the strike weighting's centre at 0 %
constexpr double kTauSlope = -2.184802057337662;        // ln 0.1125: down to 45 ms at 100 %
constexpr double kLogNormalWidth = 0.35;                // the weighting's width in ln(t)

using Points = std::vector<rg_timp_point>;

// The small offset makes a zero magnitude read -200 dB instead of minus infinity, so the peak and
// median comparisons stay finite.
double db(double m) { return 20.0 * std::log10(m + 1e-10); }

// The lower middle value of v[lo … hi] (inclusive; an empty range gives 0).
double median_of(const std::vector<double>& v, int lo, int hi) {
  if (hi < lo) return 0.0;
  // nth_element reorders its range, so it works on a copy and the caller's spectrum keeps its bin
  // order. The index hi must be below v.size().
  std::vector<double> s(v.begin() + lo, v.begin() + hi + 1);
  std::nth_element(s.begin(), s.begin() + (s.size() - 1) / 2, s.end());
  return s[(s.size() - 1) / 2];
}

// The result is a power of two only when floor_n is one. At 48 kHz, 0.2 s is 9600 samples, and
// doubling from 256 stops at 16384.
int pow2_at_least(double v, int floor_n) {
  int n = floor_n;
  while (n < v) n *= 2;
  return n;
}

// One spectral peak: frequency and level (dB, or dB above a floor).
struct Peak {
  double hz;
  double level;
};

// Keeps at most `most` peaks, one per `near_hz`: a peak near a kept one
// replaces it only when louder; otherwise it is added, or replaces the
// weakest kept peak when the list is full and it is louder.
void keep_peak(std::vector<Peak>& kept, const Peak& p, std::size_t most, double near_hz) {
  for (Peak& k : kept) {
    if (std::fabs(k.hz - p.hz) <= near_hz) {
      if (p.level > k.level) k = p;
      return;
    }
  }
  if (kept.size() < most) {
    kept.push_back(p);
    return;
  }
  // Reached only with a full list, so most must be at least 1; with 0 there would be no weakest
  // element to read.
  auto weakest =
      std::min_element(kept.begin(), kept.end(), [](const Peak& a, const Peak& b) { return a.level < b.level; });
  if (p.level > weakest->level) *weakest = p;
}

// The spectra of one measurement share their scratch.
struct Spectra {
  int w;
  std::vector<float> re, im, mag;
  explicit Spectra(int n) : w(n), re(std::size_t(4 * n)), im(std::size_t(4 * n)), mag(std::size_t(2 * n + 1)) {}
  // Magnitudes of x[start … start + w) into out (2w + 1 values).
  bool take(const float* x, int start, std::vector<double>& out) {
    // A failed transform leaves zeros here. The principal search in measure relies on that: it
    // ignores the return value, and a flat spectrum has no peak to pick.
    out.assign(mag.size(), 0.0);
    if (!rg_timp_spectrum(x, start, w, re.data(), im.data(), mag.data())) return false;
    for (std::size_t k = 0; k < mag.size(); ++k) out[k] = mag[k];
    return true;
  }
};

// Mean frequency over a time span, weighted by amplitude squared: 100 Hz at amplitude 2 and 103 Hz
// at amplitude 1 give 503 / 5 = 100.6 Hz. A min_amp of zero or more also drops points with
// negative amplitude, the mark of clipping in joint_fit. With no weight the result is 0, which
// callers read as no measurement.
double weighted_mean(const Points& pts, double t_lo, double t_hi, double min_amp, int* count = nullptr) {
  double sw = 0.0, shz = 0.0;
  int k = 0;
  for (const rg_timp_point& p : pts) {
    if (p.t_s < t_lo || p.t_s > t_hi || p.amp < min_amp) continue;
    const double a2 = double(p.amp) * p.amp;
    sw += a2;
    shz += a2 * p.hz;
    ++k;
  }
  if (count) *count = k;
  return sw > 0 ? shz / sw : 0.0;
}

Points track(const float* y, int count, int first, int last, int step, int origin, double rate, double f, double cycles,
             int clip, int capacity) {
  Points pts(static_cast<std::size_t>(capacity));
  const int k = rg_timp_track(y, count, first, last, step, origin, rate, f, cycles, clip, pts.data(), capacity);
  pts.resize(static_cast<std::size_t>(k));
  return pts;
}

// The earlier ring: tones found in the W samples before e, fitted with a
// decay and a drift over the 0.15 s before e and subtracted from e onwards.
// Returns the number of tones found (0 when nothing was taken away).
int take_away_earlier(std::vector<float>& y, int e, double rate, Spectra& sp, rg_timp_ring_model* model) {
  const int w = sp.w;
  const double bw = rate / (4.0 * w);
  const int n = static_cast<int>(y.size());
  if (e - w < 0) return 0;
  std::vector<double> m;
  if (!sp.take(y.data(), e - w, m)) return 0;
  std::vector<double> d(m.size());
  for (std::size_t k = 0; k < m.size(); ++k) d[k] = db(m[k]);
  double top = -1e300;
  for (int k = 1; k <= 2 * w - 1; ++k) top = std::max(top, d[std::size_t(k)]);
  const double floor_db = top - 50.0;
  const int hi = std::min(static_cast<int>(1500.0 / bw), 2 * w - 1);
  const double med = median_of(d, static_cast<int>(40.0 / bw), hi);
  std::vector<Peak> peaks;
  for (int k = std::max(1, static_cast<int>(30.0 / bw)); k < hi; ++k) {
    const double a = d[std::size_t(k - 1)], b = d[std::size_t(k)], c = d[std::size_t(k + 1)];
    // A peak must stand 10 dB above the median and lie within 50 dB of the strongest bin, so that
    // ripple in the background is not modelled as a ringing tone.
    if (!(a < b && b >= c && b >= med + 10.0 && b >= floor_db)) continue;
    // Parabola through three bins: levels 40, 46 and 44 dB shift the peak by 0.5 · (-4) / (-8) =
    // 0.25 bin towards the louder side. The peak test makes the divisor negative, never zero.
    keep_peak(peaks, {(k + 0.5 * (a - c) / (a - 2.0 * b + c)) * bw, b}, kBeforePeaks, 4.0 * rate / w);
  }
  const int count = static_cast<int>(peaks.size());
  const int len = static_cast<int>(0.15 * rate);
  if (count == 0 || e - len < 0) return 0;

  // Least squares over y[e − len … e): per tone the coefficients of cos φ,
  // sin φ, t·cos φ and t·sin φ.
  const int nc = 4 * count;
  const std::size_t snc = static_cast<std::size_t>(nc);
  std::vector<double> ata(snc * snc, 0.0), atb(snc, 0.0), row(snc);
  // Time is measured from the middle of the stretch, which keeps the t terms small and nearly
  // independent of the plain ones. The model's t0 below must name this same instant.
  const double mid = 0.5 * len;
  for (int j = 0; j < len; ++j) {
    const int idx = e - len + j;
    const double t = (j - mid) / rate;
    for (int p = 0; p < count; ++p) {
      // The phase counts from sample 0 of y, not from the start of the stretch, so the
      // coefficients refer to the buffer's own time axis.
      const double phi = std::fmod(2.0 * kPi * peaks[std::size_t(p)].hz * idx / rate, 2.0 * kPi);
      const double c = std::cos(phi), s = std::sin(phi);
      row[std::size_t(4 * p)] = c;
      row[std::size_t(4 * p + 1)] = s;
      row[std::size_t(4 * p + 2)] = t * c;
      row[std::size_t(4 * p + 3)] = t * s;
    }
    const double v = y[std::size_t(idx)];
    for (int r = 0; r < nc; ++r) {
      const double rr = row[std::size_t(r)];
      atb[std::size_t(r)] += rr * v;
      for (int c = r; c < nc; ++c) ata[std::size_t(r * nc + c)] += rr * row[std::size_t(c)];
    }
  }
  // Only the upper triangle was summed, since the matrix is symmetric; the solver gets the full
  // one.
  for (int r = 0; r < nc; ++r)
    for (int c = 0; c < r; ++c) ata[std::size_t(r * nc + c)] = ata[std::size_t(c * nc + r)];
  if (!rg_timp_solve(ata.data(), atb.data(), nc)) return 0;

  std::memset(model, 0, sizeof *model);
  for (int p = 0; p < count; ++p) {
    const double c0 = atb[std::size_t(4 * p)], c1 = atb[std::size_t(4 * p + 1)];
    const double c2 = atb[std::size_t(4 * p + 2)], c3 = atb[std::size_t(4 * p + 3)];
    const double mag2 = c0 * c0 + c1 * c1;
    // A tone without amplitude has no phase and would divide by zero below, so it is left out of
    // the model.
    if (!(mag2 > 0)) continue;
    const int k = model->count++;
    model->freq_hz[k] = peaks[std::size_t(p)].hz;
    model->cos_coef[k] = c0;
    model->sin_coef[k] = -c1;
    // With z = c0 - i·c1 as the tone's complex amplitude and c2 - i·c3 as its slope, slope / z has
    // the decay rate as its real part and the drift in radians per second as its imaginary part.
    // For c0 = 1, c2 = -2 and the others 0, the decay is -2 per second. The limits forbid a
    // growing ring and hold the drift within 2 Hz either way.
    model->decay[k] = std::clamp((c0 * c2 + c1 * c3) / mag2, -60.0, 0.0);
    model->drift[k] = std::clamp((c1 * c2 - c0 * c3) / mag2, -4.0 * kPi, 4.0 * kPi);
  }
  model->t0 = (e - len) + mid;
  // The buffer changes only here, after the last early return, so a return of 0 leaves y as it
  // was.
  rg_timp_take_away(model, y.data(), n, e, 0, rate);
  return count;
}

// What one spectral frame picked.
struct FramePick {
  double hz = 0.0;
  double height = 0.0;
  int partners = 0;
  float ratios[3] = {0, 0, 0};
};

// The highest kept peak within tolerance of `hz`, other than `self`; −1 when none.
int peak_near(const std::vector<Peak>& kept, double hz, int self) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
    if (i == self || std::fabs(kept[std::size_t(i)].hz - hz) > kPartnerTolerance * hz) continue;
    if (best < 0 || kept[std::size_t(i)].level > kept[std::size_t(best)].level) best = i;
  }
  return best;
}

// The principal tone of one frame: the candidate in range whose partners
// near 1.5, 1.98 and 2.44 times it score highest.
FramePick pick_frame(const std::vector<double>& mag, const std::vector<double>* noise, int w, double rate,
                     const rg_timp_params& p) {
  const double bw = rate / (4.0 * w);
  std::vector<double> d(mag.size());
  for (std::size_t k = 0; k < mag.size(); ++k) {
    double v = mag[k];
    // Subtracting the noise never takes a bin below a tenth of its own magnitude, or 20 dB down:
    // 1.0 against noise of 0.95 becomes 0.1, not 0.05. This keeps negative values away from the
    // logarithm.
    if (noise) v = std::max(v - (*noise)[k], 0.1 * v);
    d[k] = db(v);
  }
  const int lo = static_cast<int>(40.0 / bw), hi = std::min(2 * w - 1, static_cast<int>(1500.0 / bw));
  double top = -1e300;
  for (int k = lo; k <= hi; ++k) top = std::max(top, d[std::size_t(k)]);
  const double floor_db = std::max(top - 60.0, median_of(d, lo, hi));

  std::vector<Peak> kept;  // level: dB above the floor
  // Peaks are gathered up to 1200 Hz whatever hi_hz says, because a candidate's partners may lie
  // above the range allowed for the principal itself.
  const int last = std::min(2 * w - 2, static_cast<int>(1200.0 / bw));
  for (int k = std::max(1, static_cast<int>(50.0 / bw)); k <= last; ++k) {
    const double a = d[std::size_t(k - 1)], b = d[std::size_t(k)], c = d[std::size_t(k + 1)];
    if (!(a < b && c <= b && b >= floor_db + 10.0)) continue;
    const double den = a - 2.0 * b + c;
    const double delta = den < 0 ? 0.5 * (a - c) / den : 0.0;
    keep_peak(kept, {(k + delta) * bw, b - 0.25 * (a - c) * delta - floor_db}, kFramePeaks, 5.0 * rate / w);
  }

  FramePick best;
  double best_score = -1e300;
  bool have = false;
  for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
    const Peak& c = kept[std::size_t(i)];
    // Kept peaks need 10 dB above the floor but a candidate needs 15, so a weaker peak can still
    // support another as its partner.
    if (c.hz < p.lo_hz || c.hz > p.hi_hz || c.level < 15.0) continue;
    FramePick cand;
    cand.hz = c.hz;
    cand.height = c.level;
    double score = c.level;
    for (int q = 0; q < 3; ++q) {
      const int j = peak_near(kept, kPartnerRatio[q] * c.hz, i);
      if (j < 0) continue;
      ++cand.partners;
      cand.ratios[q] = static_cast<float>(kept[std::size_t(j)].hz / c.hz);
      // A candidate 30 dB above the floor with partners of 25 dB near 1.5 and 20 dB near 1.98
      // scores 30 + 20 + 10 = 60, and so beats a lone peak of 50 dB.
      score += kPartnerScore[q] * kept[std::size_t(j)].level;
    }
    // The 1.5 overtone of a lower principal that shows partners of its own.
    const int low = peak_near(kept, c.hz / 1.5, i);
    // With peaks at 120, 180 and 238 Hz, 180 is dropped: 120 lies at 180 / 1.5, and 238 is within
    // 3 % of 1.98 · 120. A lower peak below lo_hz does not count, since it could not be chosen in
    // its place.
    if (low >= 0 && kept[std::size_t(low)].hz >= p.lo_hz) {
      const double f = kept[std::size_t(low)].hz;
      if (peak_near(kept, 1.98 * f, low) >= 0 || peak_near(kept, 2.44 * f, low) >= 0) continue;
    }
    if (cand.partners == 0 && p.need_partners) continue;
    if (!have || score > best_score) {
      best = cand;
      best_score = score;
      have = true;
    }
  }
  return best;
}

// The strike's thump: a short low peak between 0.3 and 0.72 times the note
// in the first tenth of a second that is gone in the next. 0 when none.
double find_thump(const std::vector<float>& y, int onset, double f1, double rate) {
  const int h = pow2_at_least(0.1 * rate, 64);
  // Two windows of h samples must follow the onset, one for the thump and one to show that it has
  // gone. At 48 kHz h is 8192, about 0.17 s each.
  if (onset + 2 * h > static_cast<int>(y.size())) return 0.0;
  const double bh = rate / (4.0 * h);
  Spectra sp(h);
  std::vector<double> e, late;
  if (!sp.take(y.data(), onset, e) || !sp.take(y.data(), onset + h, late)) return 0.0;
  const double med = median_of(e, static_cast<int>(40.0 / bh), std::min(2 * h, static_cast<int>(1500.0 / bh)));
  const int nb = static_cast<int>(std::floor(f1 / bh + 0.5));
  double note = 0.0;
  for (int k = std::max(0, nb - 2); k <= std::min(2 * h, nb + 2); ++k) note = std::max(note, e[std::size_t(k)]);
  int g = -1;
  const int end = std::min(static_cast<int>(0.72 * f1 / bh), 2 * h);
  for (int k = std::max(1, static_cast<int>(0.3 * f1 / bh) + 1); k < end; ++k) {
    const double v = e[std::size_t(k)];
    if (!(v > e[std::size_t(k - 1)] && v >= e[std::size_t(k + 1)])) continue;
    if (g < 0 || v > e[std::size_t(g)]) g = k;
  }
  if (g < 0) return 0.0;
  const double v = e[std::size_t(g)];
  // In decibels: the peak is at least 10 dB above the median, no more than 25 dB below the note,
  // and at least 10 dB stronger than the same bin in the next window. The last test rejects low
  // tones that keep ringing.
  return v >= 3.16 * med && v >= 0.056 * note && v >= 3.16 * late[std::size_t(g)] ? g * bh : 0.0;
}

// A steady tone in the room before the strike (from the noise spectrum), or 0.
double interfering_tone(const std::vector<double>& noise, int w, double rate) {
  const double bw = rate / (4.0 * w);
  const int lo = static_cast<int>(40.0 / bw), hi = std::min(2 * w, static_cast<int>(1500.0 / bw));
  const double med = median_of(noise, lo, hi);
  int best = -1;
  for (int k = std::max(1, lo + 1); k <= hi - 1; ++k) {
    const double v = noise[std::size_t(k)];
    // The factor 5.6 asks for about 15 dB above the median; the strongest such peak is returned.
    if (!(v > noise[std::size_t(k - 1)] && v >= noise[std::size_t(k + 1)] && v > 5.6 * med)) continue;
    if (best < 0 || v > noise[std::size_t(best)]) best = k;
  }
  return best < 0 ? 0.0 : best * bw;
}

// The early joint fit: every listed mode's cosine and sine fitted together in
// short windows, so the principal's phase (and so its frequency) can be read
// while the partners, the thump and a room tone ring beside it.
Points joint_fit(const std::vector<float>& y, int onset, int skip, int clip, const std::vector<double>& modes,
                 double rate, int step) {
  Points out;
  // The principal must be the first mode: the window length, the phase reading and the returned
  // frequencies all belong to modes[0].
  const double f1 = modes[0];
  const int n = static_cast<int>(y.size());
  // At least 20 ms and five cycles, made odd so that the window has a middle sample: 100 Hz at 48
  // kHz gives 2401 samples.
  const int len = std::max(static_cast<int>(0.02 * rate), static_cast<int>(std::floor(5.0 * rate / f1 + 0.5))) | 1;
  const int half = len / 2;
  std::vector<double> w(static_cast<std::size_t>(len));
  const double threshold = 0.4 * rg_timp_blackman(w.data(), len);
  const int nm = static_cast<int>(modes.size());
  const int nc = 2 * nm;
  const std::size_t snc = static_cast<std::size_t>(nc), snm = static_cast<std::size_t>(nm);
  std::vector<float> ata(snc * snc), atb(snc), row(snc);
  std::vector<double> a(snc * snc), b(snc);
  std::vector<std::complex<double>> rot(snm), z(snm);
  for (int m = 0; m < nm; ++m) rot[std::size_t(m)] = std::polar(1.0, 2.0 * kPi * modes[std::size_t(m)] / rate);

  bool have_prev = false;
  std::complex<double> prev = 0.0;
  const int c0 = std::max(half, onset), c1 = std::min(onset + static_cast<int>(0.21 * rate), n - half - 1);
  for (int p = c0; p <= c1; p += step) {
    // Samples before skip are left out by shortening the window at its start, not by moving its
    // centre, so the point times stay on the same grid.
    const int start = std::max(p - half, skip);
    double used = 0.0;
    for (int i = start; i <= p + half; ++i) used += w[std::size_t(i - (p - half))];
    // Too little of the window is left to separate the modes. Dropping the previous phase as well
    // matters, since the frequency formula assumes two fits exactly one step apart.
    if (used < threshold) {
      have_prev = false;
      continue;
    }
    std::fill(ata.begin(), ata.end(), 0.0f);
    std::fill(atb.begin(), atb.end(), 0.0f);
    // Phases restart from the absolute sample index for each window. That makes them comparable
    // between windows and stops rounding from the repeated rotation from building up.
    for (int m = 0; m < nm; ++m)
      z[std::size_t(m)] = std::polar(1.0, std::fmod(2.0 * kPi * modes[std::size_t(m)] * start / rate, 2.0 * kPi));
    for (int i = start; i <= p + half; ++i) {
      const float wi = static_cast<float>(w[std::size_t(i - (p - half))]);
      for (int m = 0; m < nm; ++m) {
        row[std::size_t(2 * m)] = static_cast<float>(z[std::size_t(m)].real());
        row[std::size_t(2 * m + 1)] = static_cast<float>(z[std::size_t(m)].imag());
        z[std::size_t(m)] *= rot[std::size_t(m)];
      }
      const float v = wi * y[std::size_t(i)];
      for (int r = 0; r < nc; ++r) {
        const float wr = wi * row[std::size_t(r)];
        atb[std::size_t(r)] += row[std::size_t(r)] * v;
        for (int c = r; c < nc; ++c) ata[std::size_t(r * nc + c)] += wr * row[std::size_t(c)];
      }
    }
    for (int r = 0; r < nc; ++r) {
      b[std::size_t(r)] = atb[std::size_t(r)];
      for (int c = 0; c < nc; ++c)
        a[std::size_t(r * nc + c)] = c >= r ? ata[std::size_t(r * nc + c)] : ata[std::size_t(c * nc + r)];
    }
    if (!rg_timp_solve(a.data(), b.data(), nc)) {
      have_prev = false;
      continue;
    }
    // With this sign the phase of zp stays constant for a tone exactly at f1 and advances for a
    // higher one.
    const std::complex<double> zp(b[0], -b[1]);
    if (have_prev) {
      rg_timp_point pt;
      pt.t_s = static_cast<float>((p - 0.5 * step - onset) / rate);
      // The phase advance over one step gives the offset from f1. At 48 kHz with a step of 120
      // samples a full turn is 400 Hz, so an advance of 0.0157 rad means 1 Hz, and offsets beyond
      // 200 Hz would wrap round.
      pt.hz = static_cast<float>(f1 + std::arg(zp * std::conj(prev)) * rate / (2.0 * kPi * step));
      float amp = static_cast<float>(std::sqrt(std::abs(prev) * std::abs(zp)));
      // The point also rests on the previous window, hence the extra step. A negative amplitude
      // keeps the point in the track but fails the amplitude thresholds of the readings.
      if (p - half - step <= clip) amp = -amp;
      pt.amp = amp;
      out.push_back(pt);
    }
    prev = zp;
    have_prev = true;
  }
  return out;
}

int fail(rg_timp_result* r, int error) {
  r->valid = 0;
  r->error = error;
  return 0;
}

// Returns 1 with the readings filled in, or 0 through fail, which leaves the fields set so far in
// place. A negative b means that no sample clipped. The input x is only read; the subtraction
// works on the copy y.
int measure(const float* x, int n, int a, int b, const rg_timp_params& p, rg_timp_result* res, double r) {
  const int w = pow2_at_least(0.2 * r, 256);

  // Onset: the first sample near the strike reaching a quarter of its peak.
  const int s0 = std::max(0, a - static_cast<int>(0.02 * r)), s1 = std::min(a + static_cast<int>(0.05 * r), n);
  if (s1 <= s0) return fail(res, RG_TIMP_BRIEF);
  float peak = 0.0f;
  for (int i = s0; i < s1; ++i) peak = std::max(peak, std::fabs(x[i]));
  int onset = s0;
  while (onset < s1 - 1 && std::fabs(x[onset]) < 0.25f * peak) ++onset;
  res->clipped = b >= 0 && b >= onset ? 1 : 0;
  std::vector<float> y(x, x + n);

  Spectra sp(w);
  // The earlier ring is modelled from samples ending 8 ms before the onset, so that the new stroke
  // does not enter the fit.
  res->before_taken_away = take_away_earlier(y, onset - static_cast<int>(0.008 * r), r, sp, &res->before);
  if (res->before_taken_away == 0) std::memset(&res->before, 0, sizeof res->before);

  // The room's sound just before the strike, when no earlier ring was taken away.
  std::vector<double> noise;
  const int gap = static_cast<int>(0.01 * r);
  const bool have_noise =
      res->before_taken_away == 0 && onset - w - gap >= 0 && sp.take(y.data(), onset - gap - w, noise);

  FramePick frames[3];
  int nframes = 0;
  // The frames start 120, 170 and 220 ms after the onset, past the noisiest part of the attack,
  // and overlap. Two are required, so at 48 kHz about 0.51 s must follow the onset.
  for (int k = 0; k < 3; ++k) {
    const int start = onset + static_cast<int>((0.12 + 0.05 * k) * r);
    if (start + w > n) break;
    std::vector<double> m;
    sp.take(y.data(), start, m);
    frames[nframes++] = pick_frame(m, have_noise ? &noise : nullptr, w, r, p);
  }
  if (nframes < 2) return fail(res, RG_TIMP_BRIEF);
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const FramePick* fa = nullptr;
  const FramePick* fb = nullptr;
  // Two agreeing frames are enough, so one bad frame does not spoil the measurement; the order of
  // the pairs prefers the earlier frames.
  for (const auto& pr : kPairs) {
    if (pr[1] >= nframes) continue;
    const FramePick &u = frames[pr[0]], &v = frames[pr[1]];
    if (u.hz > 0 && v.hz > 0 && std::fabs(rg_cents(u.hz, v.hz)) <= kAgreeCents) {
      fa = &u;
      fb = &v;
      break;
    }
  }
  if (!fa) {
    bool any = false;
    for (int k = 0; k < nframes; ++k) any = any || frames[k].hz > 0;
    return fail(res, any ? RG_TIMP_DISAGREE : RG_TIMP_NO_PRINCIPAL);
  }
  // The geometric mean lies midway between the two frequencies in cents.
  res->principal_hz = std::sqrt(fa->hz * fb->hz);
  res->partners = std::max(fa->partners, fb->partners);
  for (int q = 0; q < 3; ++q) res->ratios[q] = fa->ratios[q] > 0 ? fa->ratios[q] : fb->ratios[q];
  res->level_db = static_cast<float>(std::max(fa->height, fb->height));

  // The principal tracked through the ring: 20-cycle windows, refined once,
  // and 7-cycle windows for the attack.
  const int step = std::max(1, static_cast<int>(std::floor(0.0025 * r + 0.5)));
  const int last = onset + static_cast<int>(0.65 * r);
  const int cap = static_cast<int>(0.65 * r / step) + 8;
  Points t20 = track(y.data(), n, onset, last, step, onset, r, res->principal_hz, 20.0, b, cap);
  // The first pass follows the spectral estimate; its weighted mean then becomes the centre of a
  // second pass. If no point is usable, the spectral value stands.
  double f1 = weighted_mean(t20, 0.0, 1.0, 1e-9);
  if (f1 > 0)
    t20 = track(y.data(), n, onset, last, step, onset, r, f1, 20.0, b, cap);
  else
    f1 = res->principal_hz;
  // Shorter windows follow a moving pitch more closely but separate neighbouring tones less well,
  // so these points serve the attack while the 20-cycle track serves the settled note.
  const Points t7 = track(y.data(), n, onset, last, step, onset, r, f1, 7.0, b, cap);
  {
    const int half20 = static_cast<int>(20.0 * r / f1) / 2;
    // The same tracker is run on the sound before the stroke. Passing the onset as the sample
    // count keeps the stroke itself out, and the mean amplitude shows how much of the principal's
    // band was already filled.
    const Points before = track(y.data(), onset, half20 + 1, onset - half20 - 2, step, 0, r, f1, 20.0, -1, cap);
    double s = 0.0;
    for (const rg_timp_point& pt : before) s += std::fabs(pt.amp);
    res->noise_amp = before.empty() ? 0.0f : static_cast<float>(s / before.size());
  }

  // The modes fitted together in the first 0.2 s.
  std::vector<double> modes{f1};
  for (float q : res->ratios)
    if (q > 0) modes.push_back(f1 * q);
  res->thump_hz = find_thump(y, onset, f1, r);
  if (res->thump_hz > 0) modes.push_back(res->thump_hz);
  if (have_noise) {
    const double f = interfering_tone(noise, w, r);
    // A room tone joins the fit only near enough to disturb the principal and far enough from each
    // listed mode to be told apart. With f1 = 100 Hz and an overtone at 150 Hz, 130 is added,
    // while 105 and 150 are refused; nearly equal modes would make the equations ill-conditioned.
    bool apart = f >= 0.4 * f1 && f <= 1.6 * f1 && std::fabs(f - f1) > 0.08 * f1;
    for (double m : modes) apart = apart && std::fabs(f - m) > 0.04 * m;
    if (apart) modes.push_back(f);
  }
  const int skip =
      f1 >= rg_timp_attack_skip_from_hz ? onset + static_cast<int>(std::floor(p.attack_skip_s * r + 0.5)) : onset;
  Points c = joint_fit(y, onset, skip, b, modes, r, step);
  if (c.size() >= 11) {
    res->joint_modes = static_cast<int32_t>(modes.size());
    // The joint fit ends about 0.21 s after the onset, so the 7-cycle track carries on from 0.2 s.
    // With fewer than 11 joint points that track is used alone, and joint_modes = 0 records it.
    for (const rg_timp_point& pt : t7)
      if (pt.t_s >= 0.2f) c.push_back(pt);
  } else {
    c = t7;
    res->joint_modes = 0;
  }

  // Readings.
  float peak_c = 0.0f, peak_20 = 0.0f;
  for (const rg_timp_point& pt : c)
    if (pt.t_s >= 0.015f) peak_c = std::max(peak_c, pt.amp);
  for (const rg_timp_point& pt : t20) peak_20 = std::max(peak_20, pt.amp);
  res->peak_amp = peak_c;
  // Points more than 40 dB below their own track's peak are ignored. Each track has its own
  // threshold because their windows differ.
  const double th_c = 0.01 * peak_c, th_20 = 0.01 * peak_20;
  int k20 = 0;
  res->settled_hz = weighted_mean(t20, 0.25, 0.6, th_20, &k20);
  // Twenty points are about 50 ms of track at the 2.5 ms step. Below that the combined track is
  // read from 0.12 s on, and at least 12 points are required there.
  if (k20 < 20) {
    int kc = 0;
    const double v = weighted_mean(c, 0.12, 0.6, th_c, &kc);
    if (kc <= 11) {
      res->settled_hz = 0.0;
      return fail(res, c.empty() ? RG_TIMP_NO_RING : RG_TIMP_BRIEF);
    }
    res->settled_hz = v;
  }
  int ka = 0;
  const double attack = weighted_mean(c, 0.015, 0.08, th_c, &ka);
  // The attack reading covers 15 to 80 ms and needs at least six points; otherwise the settled
  // note takes its place below.
  res->have_attack = ka > 5 ? 1 : 0;
  double jw = 0.0, jd = 0.0;
  for (std::size_t k = 1; k < c.size(); ++k) {
    const rg_timp_point &u = c[k - 1], &v = c[k];
    if (v.t_s < 0.015f || v.t_s > 0.08f || u.amp < th_c || v.amp < th_c || !(u.hz > 0) || !(v.hz > 0)) continue;
    // Jitter is the weighted root mean square of the pitch change between neighbouring points:
    // changes of 30 and 50 cents at equal amplitude give 41 cents, just over the limit of 40.
    const double dc = rg_cents(v.hz, u.hz);
    const double a2 = double(v.amp) * v.amp;
    jw += a2;
    jd += a2 * dc * dc;
  }
  const double jitter = jw > 0 ? std::sqrt(jd / jw) : 0.0;
  res->attack_unclear = jitter > kJitterUnclearCents && res->have_attack ? 1 : 0;
  if (res->have_attack) {
    res->attack_raw_hz = attack;
    // The clamp, when switched on, stops the attack from reading lower than the settled note;
    // attack_raw_hz keeps the value before it.
    res->attack_hz = rg_timp_attack_clamp && attack < res->settled_hz ? res->settled_hz : attack;
  } else {
    res->attack_raw_hz = res->attack_hz = res->settled_hz;
  }
  res->attack_clipped = b >= 0 && b >= onset - static_cast<int>(0.03 * r) ? 1 : 0;

  // One track for the strike and curve readings, in time order: the attack points before 0.2 s,
  // then the steadier 20-cycle points, each kept by its own threshold.
  Points f;
  for (const rg_timp_point& pt : c)
    if (pt.t_s < 0.2f && pt.amp >= th_c) f.push_back(pt);
  for (const rg_timp_point& pt : t20)
    if (pt.t_s >= 0.2f && pt.amp >= th_20) f.push_back(pt);

  // The strike reading: the ring weighted log-normally around τ, from 0.4 s
  // at 0 % down to 45 ms at 100 %.
  const double wt = std::clamp(static_cast<double>(p.weight), 0.0, 100.0);
  // The centre moves evenly in ln(t): a weight of 50 gives the geometric mean of 0.4 and 0.045 s,
  // about 0.134 s.
  const double tau = std::exp(kTauZeroLog + kTauSlope * wt / 100.0);
  // At 100 % the reading is the attack alone, which is the settled note when
  // there is no usable attack.
  if (wt <= 0 || res->attack_unclear) {
    res->strike_hz = res->settled_hz;
  } else if (wt >= 100) {
    res->strike_hz = res->attack_hz;
  } else {
    double sg = 0.0, shz = 0.0;
    for (const rg_timp_point& pt : f) {
      if (pt.t_s < 0.015f || pt.t_s > 0.6f) continue;
      // At 50 % a point at 0.19 s lies one width from the centre and gets exp(-0.5) = 0.61 of the
      // full weight, times its squared amplitude. Starting at 15 ms keeps the logarithm finite.
      const double l = std::log(pt.t_s / tau) / kLogNormalWidth;
      const double g = std::exp(-0.5 * l * l) * double(pt.amp) * pt.amp;
      sg += g;
      shz += g * pt.hz;
    }
    res->strike_hz = sg > 0 ? shz / sg : res->settled_hz;
  }
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
    const double tj = rg_timp_curve_time(j);
    if (tj > 0.6) break;
    // The averaging span widens with time: 25 ms either side at 0.1 s, but never under 5 ms. Curve
    // points without data stay 0. The threshold can be open because f was already filtered.
    const double dt = std::max(0.005, 0.25 * tj);
    res->curve_hz[j] = static_cast<float>(weighted_mean(f, tj - dt, tj + dt, -1e30));
  }
  res->valid = 1;
  res->error = RG_TIMP_OK;
  return 1;
}

}  // namespace

int rg_timp_measure(const float* x, int n, int strike_index, int clip_index, const rg_timp_params* params,
                    rg_timp_result* result, double rate) {
  if (!result) return 0;
  std::memset(result, 0, sizeof *result);
  // Set before the checks, so a call refused for bad input still returns valid 0 with an error
  // code. Running out of memory is reported with the same code.
  result->error = RG_TIMP_BRIEF;
  if (!x || n <= 0 || !params || !(rate > 0) || !std::isfinite(rate)) return 0;
  const int a = std::clamp(strike_index, 0, n - 1);
  try {
    return measure(x, n, a, clip_index, *params, result, rate);
  } catch (const std::bad_alloc&) {
    return fail(result, RG_TIMP_BRIEF);
  }
}
