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

// The spectra's search band: above the rumble the high-pass leaves, below
// the decimator's cut at 1900 Hz.
constexpr double kFloorFromHz = 40.0;       // the spectral floor (a median) is measured from here ...
constexpr double kFloorToHz = 1500.0;       // ... up to here
constexpr double kPeaksFromHz = 50.0;       // a frame's peaks: from below the lowest drum's range ...
constexpr double kPeaksToHz = 1200.0;       // ... up to past the highest drum's 2.44 partner
constexpr double kFrameRangeDb = 60.0;      // the floor is no deeper than this below the frame's top
constexpr double kFrameOverFloorDb = 10.0;  // a peak stands this high above the floor
constexpr double kFrameNearBins = 5.0;      // peaks closer than this many of W's bins are one
constexpr double kMinCandidateDb = 15.0;    // a principal stands this high above the floor
constexpr double kNoiseShare = 0.1;         // the room's spectrum takes away at most 90 % of a bin

// The earlier ring: its tones, then their fit over the span before the strike.
constexpr double kBeforeFromHz = 30.0;        // its tones from here, below the lowest principal a drum gives
constexpr double kBeforeRangeDb = 50.0;       // no deeper than this below the spectrum's top
constexpr double kBeforeOverMedianDb = 10.0;  // and this high above its median
constexpr double kBeforeNearBins = 4.0;       // tones closer than this many of W's bins are one
constexpr double kBeforeFitS = 0.15;          // the model is fitted over this span
// A fitted tone's decay is held to 0 … kMostDecay per second, so the model
// never grows after its span, nor vanishes from it at once; its drift to
// kMostDrift (2 Hz) either way: a ring that settles, not another tone.
constexpr double kMostDecay = -60.0;
constexpr double kMostDrift = 4.0 * kPi;

// The strike's thump: a short low peak, gone in the next tenth of a second.
constexpr double kThumpS = 0.1;            // each of its two spectra spans at least this
constexpr int kMinThump = 64;              // and never fewer samples
constexpr int kNoteBins = 2;               // the note's level: its largest bin within this many
constexpr double kThumpLow = 0.3;          // the thump lies above this times the note ...
constexpr double kThumpHigh = 0.72;        // ... and below this
constexpr double kThumpOverMedian = 3.16;  // 10 dB above the spectrum's median
constexpr double kThumpOfNote = 0.056;     // no more than 25 dB below the note
constexpr double kThumpGone = 3.16;        // and 10 dB down in the next spectrum

// A steady room tone stands this far above the median of the room's
// spectrum (15 dB).
constexpr double kRoomToneOverMedian = 5.6;

// The early joint fit's windows.
constexpr double kJointMinWindowS = 0.02;  // at least this long ...
constexpr double kJointCycles = 5.0;       // ... or this many cycles of the note: its partners apart
constexpr double kJointMinWeight = 0.4;    // a centre needs this share of its window's weight after the skip
constexpr double kJointSpanS = 0.21;  // centres up to here, just past where the final track stops taking joint points

// Where the strike begins.
constexpr double kOnsetBeforeS = 0.02;  // the detector may place the strike this late ...
constexpr double kOnsetAfterS = 0.05;   // ... or this early
constexpr float kOnsetOfPeak = 0.25f;   // the onset is the first sample reaching this share of the peak there

// The sound before the strike.
constexpr double kBeforeRingGapS = 0.008;  // an earlier ring's span ends this before the onset, ahead of the rise
constexpr double kNoiseGapS = 0.01;        // the room's spectrum ends this before it, clear of the strike

// The spectral frames that find the principal.
constexpr double kFrameS = 0.2;        // a frame at least this long: peaks a few hertz apart stay apart
constexpr int kMinFrame = 256;         // and never shorter, at any rate
constexpr int kFrames = 3;             // frames tried; two of them must agree
constexpr double kFirstFrameS = 0.12;  // the first starts once the strike's noise has gone
constexpr double kFrameStepS = 0.05;   // and each later one this much later

// The ring tracks.
constexpr double kTrackStepS = 0.0025;  // one point each 2.5 ms
constexpr double kTrackSpanS = 0.65;    // followed this long after the onset: the readings use up to 0.6 s
constexpr int kTrackSlack = 8;          // points of room beyond the span's count
constexpr double kLongCycles = 20.0;    // the settled note's windows: narrow in frequency, past the partners
constexpr double kShortCycles = 7.0;    // the attack's: short enough to follow the glide
constexpr double kRefineToS = 1.0;      // the principal is refined from the long track's first second
constexpr double kRefineMinAmp = 1e-9;  // over its points that hold any sound

// The early joint fit's modes: a room tone joins when it lies near the note
// (where it would pull the reading) but is none of the listed modes.
constexpr double kRoomToneLow = 0.4;       // no lower than this times the note
constexpr double kRoomToneHigh = 1.6;      // nor higher than this
constexpr double kRoomToneOffNote = 0.08;  // more than 8 % from the note: else it is the note
constexpr double kRoomToneApart = 0.04;    // and more than 4 % from every listed mode
constexpr int kMinJointPoints = 11;        // fewer joint points than this: the short track serves alone
constexpr double kJointToS = 0.2;          // the joint fit's points serve up to here, the long track's after

// The readings.
constexpr double kCountOfPeak = 0.01;        // a point counts from 1 % of its track's peak amplitude (40 dB down)
constexpr double kSettledFromS = 0.25;       // the settled note: from when the glide has ended ...
constexpr double kRingToS = 0.6;             // ... to here; every reading ends here
constexpr int kMinSettledPoints = 20;        // fewer long-track points: the early track's serve
constexpr double kShortSettledFromS = 0.12;  // from where the first frame saw the principal
constexpr int kMinShortRingPoints = 11;      // this many or fewer: rang too briefly
constexpr double kAttackFromS = 0.015;       // the attack: after the strike's noise ...
constexpr double kAttackToS = 0.08;          // ... up to here
constexpr int kMinAttackPoints = 5;          // more points than this make an attack reading
constexpr double kAttackClipLeadS = 0.03;    // a clip this long before the onset still touches the attack's windows
constexpr double kCurveMinHalfS = 0.005;     // the curve averages at least 5 ms either side of a point ...
constexpr double kCurveHalfOfTime = 0.25;    // ... or a quarter of the point's time
constexpr double kAnyAmp = -1e30;            // the curve takes every point of the final track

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
  const double floor_db = top - kBeforeRangeDb;
  const int hi = std::min(static_cast<int>(kFloorToHz / bw), 2 * w - 1);
  const double med = median_of(d, static_cast<int>(kFloorFromHz / bw), hi);
  std::vector<Peak> peaks;
  for (int k = std::max(1, static_cast<int>(kBeforeFromHz / bw)); k < hi; ++k) {
    const double a = d[std::size_t(k - 1)], b = d[std::size_t(k)], c = d[std::size_t(k + 1)];
    if (!(a < b && b >= c && b >= med + kBeforeOverMedianDb && b >= floor_db)) continue;
    keep_peak(peaks, {(k + 0.5 * (a - c) / (a - 2.0 * b + c)) * bw, b}, kBeforePeaks, kBeforeNearBins * rate / w);
  }
  const int count = static_cast<int>(peaks.size());
  const int len = static_cast<int>(kBeforeFitS * rate);
  if (count == 0 || e - len < 0) return 0;

  // Least squares over y[e − len … e): per tone the coefficients of cos φ,
  // sin φ, t·cos φ and t·sin φ.
  const int nc = 4 * count;
  const std::size_t snc = static_cast<std::size_t>(nc);
  std::vector<double> ata(snc * snc, 0.0), atb(snc, 0.0), row(snc);
  const double mid = 0.5 * len;
  for (int j = 0; j < len; ++j) {
    const int idx = e - len + j;
    const double t = (j - mid) / rate;
    for (int p = 0; p < count; ++p) {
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
  for (int r = 0; r < nc; ++r)
    for (int c = 0; c < r; ++c) ata[std::size_t(r * nc + c)] = ata[std::size_t(c * nc + r)];
  if (!rg_timp_solve(ata.data(), atb.data(), nc)) return 0;

  std::memset(model, 0, sizeof *model);
  for (int p = 0; p < count; ++p) {
    const double c0 = atb[std::size_t(4 * p)], c1 = atb[std::size_t(4 * p + 1)];
    const double c2 = atb[std::size_t(4 * p + 2)], c3 = atb[std::size_t(4 * p + 3)];
    const double mag2 = c0 * c0 + c1 * c1;
    if (!(mag2 > 0)) continue;
    const int k = model->count++;
    model->freq_hz[k] = peaks[std::size_t(p)].hz;
    model->cos_coef[k] = c0;
    model->sin_coef[k] = -c1;
    model->decay[k] = std::clamp((c0 * c2 + c1 * c3) / mag2, kMostDecay, 0.0);
    model->drift[k] = std::clamp((c1 * c2 - c0 * c3) / mag2, -kMostDrift, kMostDrift);
  }
  model->t0 = (e - len) + mid;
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
    if (noise) v = std::max(v - (*noise)[k], kNoiseShare * v);
    d[k] = db(v);
  }
  const int lo = static_cast<int>(kFloorFromHz / bw), hi = std::min(2 * w - 1, static_cast<int>(kFloorToHz / bw));
  double top = -1e300;
  for (int k = lo; k <= hi; ++k) top = std::max(top, d[std::size_t(k)]);
  const double floor_db = std::max(top - kFrameRangeDb, median_of(d, lo, hi));

  std::vector<Peak> kept;  // level: dB above the floor
  const int last = std::min(2 * w - 2, static_cast<int>(kPeaksToHz / bw));
  for (int k = std::max(1, static_cast<int>(kPeaksFromHz / bw)); k <= last; ++k) {
    const double a = d[std::size_t(k - 1)], b = d[std::size_t(k)], c = d[std::size_t(k + 1)];
    if (!(a < b && c <= b && b >= floor_db + kFrameOverFloorDb)) continue;
    const double den = a - 2.0 * b + c;
    const double delta = den < 0 ? 0.5 * (a - c) / den : 0.0;
    keep_peak(kept, {(k + delta) * bw, b - 0.25 * (a - c) * delta - floor_db}, kFramePeaks, kFrameNearBins * rate / w);
  }

  FramePick best;
  double best_score = -1e300;
  bool have = false;
  for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
    const Peak& c = kept[std::size_t(i)];
    if (c.hz < p.lo_hz || c.hz > p.hi_hz || c.level < kMinCandidateDb) continue;
    FramePick cand;
    cand.hz = c.hz;
    cand.height = c.level;
    double score = c.level;
    for (int q = 0; q < 3; ++q) {
      const int j = peak_near(kept, kPartnerRatio[q] * c.hz, i);
      if (j < 0) continue;
      ++cand.partners;
      cand.ratios[q] = static_cast<float>(kept[std::size_t(j)].hz / c.hz);
      score += kPartnerScore[q] * kept[std::size_t(j)].level;
    }
    // The 1.5 overtone of a lower principal that shows partners of its own.
    const int low = peak_near(kept, c.hz / kPartnerRatio[0], i);
    if (low >= 0 && kept[std::size_t(low)].hz >= p.lo_hz) {
      const double f = kept[std::size_t(low)].hz;
      if (peak_near(kept, kPartnerRatio[1] * f, low) >= 0 || peak_near(kept, kPartnerRatio[2] * f, low) >= 0) continue;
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
  const int h = pow2_at_least(kThumpS * rate, kMinThump);
  if (onset + 2 * h > static_cast<int>(y.size())) return 0.0;
  const double bh = rate / (4.0 * h);
  Spectra sp(h);
  std::vector<double> e, late;
  if (!sp.take(y.data(), onset, e) || !sp.take(y.data(), onset + h, late)) return 0.0;
  const double med =
      median_of(e, static_cast<int>(kFloorFromHz / bh), std::min(2 * h, static_cast<int>(kFloorToHz / bh)));
  const int nb = static_cast<int>(std::floor(f1 / bh + 0.5));
  double note = 0.0;
  for (int k = std::max(0, nb - kNoteBins); k <= std::min(2 * h, nb + kNoteBins); ++k)
    note = std::max(note, e[std::size_t(k)]);
  int g = -1;
  const int end = std::min(static_cast<int>(kThumpHigh * f1 / bh), 2 * h);
  for (int k = std::max(1, static_cast<int>(kThumpLow * f1 / bh) + 1); k < end; ++k) {
    const double v = e[std::size_t(k)];
    if (!(v > e[std::size_t(k - 1)] && v >= e[std::size_t(k + 1)])) continue;
    if (g < 0 || v > e[std::size_t(g)]) g = k;
  }
  if (g < 0) return 0.0;
  const double v = e[std::size_t(g)];
  return v >= kThumpOverMedian * med && v >= kThumpOfNote * note && v >= kThumpGone * late[std::size_t(g)] ? g * bh
                                                                                                           : 0.0;
}

// A steady tone in the room before the strike (from the noise spectrum), or 0.
double interfering_tone(const std::vector<double>& noise, int w, double rate) {
  const double bw = rate / (4.0 * w);
  const int lo = static_cast<int>(kFloorFromHz / bw), hi = std::min(2 * w, static_cast<int>(kFloorToHz / bw));
  const double med = median_of(noise, lo, hi);
  int best = -1;
  for (int k = std::max(1, lo + 1); k <= hi - 1; ++k) {
    const double v = noise[std::size_t(k)];
    if (!(v > noise[std::size_t(k - 1)] && v >= noise[std::size_t(k + 1)] && v > kRoomToneOverMedian * med)) continue;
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
  const double f1 = modes[0];
  const int n = static_cast<int>(y.size());
  const int len = std::max(static_cast<int>(kJointMinWindowS * rate),
                           static_cast<int>(std::floor(kJointCycles * rate / f1 + 0.5))) |
                  1;
  const int half = len / 2;
  std::vector<double> w(static_cast<std::size_t>(len));
  const double threshold = kJointMinWeight * rg_timp_blackman(w.data(), len);
  const int nm = static_cast<int>(modes.size());
  const int nc = 2 * nm;
  const std::size_t snc = static_cast<std::size_t>(nc), snm = static_cast<std::size_t>(nm);
  std::vector<float> ata(snc * snc), atb(snc), row(snc);
  std::vector<double> a(snc * snc), b(snc);
  std::vector<std::complex<double>> rot(snm), z(snm);
  for (int m = 0; m < nm; ++m) rot[std::size_t(m)] = std::polar(1.0, 2.0 * kPi * modes[std::size_t(m)] / rate);

  bool have_prev = false;
  std::complex<double> prev = 0.0;
  const int c0 = std::max(half, onset), c1 = std::min(onset + static_cast<int>(kJointSpanS * rate), n - half - 1);
  for (int p = c0; p <= c1; p += step) {
    const int start = std::max(p - half, skip);
    double used = 0.0;
    for (int i = start; i <= p + half; ++i) used += w[std::size_t(i - (p - half))];
    if (used < threshold) {
      have_prev = false;
      continue;
    }
    std::fill(ata.begin(), ata.end(), 0.0f);
    std::fill(atb.begin(), atb.end(), 0.0f);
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
    const std::complex<double> zp(b[0], -b[1]);
    if (have_prev) {
      rg_timp_point pt;
      pt.t_s = static_cast<float>((p - 0.5 * step - onset) / rate);
      pt.hz = static_cast<float>(f1 + std::arg(zp * std::conj(prev)) * rate / (2.0 * kPi * step));
      float amp = static_cast<float>(std::sqrt(std::abs(prev) * std::abs(zp)));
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

// The spectral frames' length W: 1024 at 4000 Hz, bins of about 1 Hz after
// the fourfold padding.
int frame_length(double r) { return pow2_at_least(kFrameS * r, kMinFrame); }

// The first sample near the strike index reaching a quarter of the peak
// there, or −1 when the span holds no sample.
int find_onset(const float* x, int n, int a, double r) {
  const int s0 = std::max(0, a - static_cast<int>(kOnsetBeforeS * r));
  const int s1 = std::min(a + static_cast<int>(kOnsetAfterS * r), n);
  if (s1 <= s0) return -1;
  float peak = 0.0f;
  for (int i = s0; i < s1; ++i) peak = std::max(peak, std::fabs(x[i]));
  int onset = s0;
  while (onset < s1 - 1 && std::fabs(x[onset]) < kOnsetOfPeak * peak) ++onset;
  return onset;
}

// The principal from the spectral frames: the first pair of frames whose
// picks agree. Fills the principal, its partners and level; returns
// RG_TIMP_OK or the error.
int find_principal(const std::vector<float>& y, int onset, Spectra& sp, const std::vector<double>* noise,
                   const rg_timp_params& p, double r, rg_timp_result* res) {
  const int n = static_cast<int>(y.size());
  FramePick frames[kFrames];
  int nframes = 0;
  for (int k = 0; k < kFrames; ++k) {
    const int start = onset + static_cast<int>((kFirstFrameS + kFrameStepS * k) * r);
    if (start + sp.w > n) break;
    std::vector<double> m;
    sp.take(y.data(), start, m);
    frames[nframes++] = pick_frame(m, noise, sp.w, r, p);
  }
  if (nframes < 2) return RG_TIMP_BRIEF;
  // The earliest pair that agrees wins.
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const FramePick* fa = nullptr;
  const FramePick* fb = nullptr;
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
    return any ? RG_TIMP_DISAGREE : RG_TIMP_NO_PRINCIPAL;
  }
  res->principal_hz = std::sqrt(fa->hz * fb->hz);
  res->partners = std::max(fa->partners, fb->partners);
  for (int q = 0; q < 3; ++q) res->ratios[q] = fa->ratios[q] > 0 ? fa->ratios[q] : fb->ratios[q];
  res->level_db = static_cast<float>(std::max(fa->height, fb->height));
  return RG_TIMP_OK;
}

// The principal followed through the ring.
struct Tracks {
  int step;    // samples between track points
  int cap;     // room for a track's points
  double f1;   // the principal refined from the long-window track
  Points t20;  // long windows: the settled note
  Points t7;   // short windows: the attack
};

// Tracks the principal with 20-cycle windows, refines it once from that
// track, and tracks it again with 7-cycle windows for the attack.
Tracks track_principal(const std::vector<float>& y, int onset, int clip, double r, double principal_hz) {
  const int n = static_cast<int>(y.size());
  Tracks t;
  t.step = std::max(1, static_cast<int>(std::floor(kTrackStepS * r + 0.5)));
  const int last = onset + static_cast<int>(kTrackSpanS * r);
  t.cap = static_cast<int>(kTrackSpanS * r / t.step) + kTrackSlack;
  const int cap = t.cap;
  t.t20 = track(y.data(), n, onset, last, t.step, onset, r, principal_hz, kLongCycles, clip, cap);
  t.f1 = weighted_mean(t.t20, 0.0, kRefineToS, kRefineMinAmp);
  if (t.f1 > 0)
    t.t20 = track(y.data(), n, onset, last, t.step, onset, r, t.f1, kLongCycles, clip, cap);
  else
    t.f1 = principal_hz;
  t.t7 = track(y.data(), n, onset, last, t.step, onset, r, t.f1, kShortCycles, clip, cap);
  return t;
}

// The mean amplitude of the principal's frequency before the strike: a
// long-window track over the samples before the onset alone.
float noise_amplitude(const std::vector<float>& y, int onset, double r, const Tracks& t) {
  const int half20 = static_cast<int>(kLongCycles * r / t.f1) / 2;
  const Points before =
      track(y.data(), onset, half20 + 1, onset - half20 - 2, t.step, 0, r, t.f1, kLongCycles, -1, t.cap);
  double s = 0.0;
  for (const rg_timp_point& pt : before) s += std::fabs(pt.amp);
  return before.empty() ? 0.0f : static_cast<float>(s / before.size());
}

// The modes the early joint fit separates: the principal, its partners, the
// strike's thump and a steady room tone near the note (fills thump_hz).
std::vector<double> joint_mode_list(const std::vector<float>& y, int onset, double f1, const std::vector<double>* noise,
                                    int w, double r, rg_timp_result* res) {
  std::vector<double> modes{f1};
  for (float q : res->ratios)
    if (q > 0) modes.push_back(f1 * q);
  res->thump_hz = find_thump(y, onset, f1, r);
  if (res->thump_hz > 0) modes.push_back(res->thump_hz);
  if (noise) {
    const double f = interfering_tone(*noise, w, r);
    bool apart = f >= kRoomToneLow * f1 && f <= kRoomToneHigh * f1 && std::fabs(f - f1) > kRoomToneOffNote * f1;
    for (double m : modes) apart = apart && std::fabs(f - m) > kRoomToneApart * m;
    if (apart) modes.push_back(f);
  }
  return modes;
}

// The early track: the joint fit's points while the modes ring together,
// then the short-window points; the short-window track alone when the
// joint fit gave too few points (sets joint_modes).
Points early_track(const std::vector<float>& y, int onset, int clip, const std::vector<double>& modes, const Tracks& t,
                   const rg_timp_params& p, double r, rg_timp_result* res) {
  const double f1 = t.f1;
  const int skip =
      f1 >= rg_timp_attack_skip_from_hz ? onset + static_cast<int>(std::floor(p.attack_skip_s * r + 0.5)) : onset;
  Points c = joint_fit(y, onset, skip, clip, modes, r, t.step);
  if (c.size() >= std::size_t(kMinJointPoints)) {
    res->joint_modes = static_cast<int32_t>(modes.size());
    for (const rg_timp_point& pt : t.t7)
      if (pt.t_s >= float(kJointToS)) c.push_back(pt);
  } else {
    c = t.t7;
    res->joint_modes = 0;
  }
  return c;
}

// The amplitude a track's points must reach to count: a share of its peak.
double count_from(float peak) { return kCountOfPeak * peak; }

// The settled note: the long-window points in the middle of the ring, or,
// from a ring too short for enough of them, the early track's. Returns
// RG_TIMP_OK or the error.
int read_settled(const Points& c, const Points& t20, double th_c, double th_20, rg_timp_result* res) {
  int k20 = 0;
  res->settled_hz = weighted_mean(t20, kSettledFromS, kRingToS, th_20, &k20);
  if (k20 < kMinSettledPoints) {
    int kc = 0;
    const double v = weighted_mean(c, kShortSettledFromS, kRingToS, th_c, &kc);
    if (kc <= kMinShortRingPoints) {
      res->settled_hz = 0.0;
      return c.empty() ? RG_TIMP_NO_RING : RG_TIMP_BRIEF;
    }
    res->settled_hz = v;
  }
  return RG_TIMP_OK;
}

// The attack reading from the early track, its jitter, and the clamp to
// the settled note.
void read_attack(const Points& c, double th_c, rg_timp_result* res) {
  int ka = 0;
  const double attack = weighted_mean(c, kAttackFromS, kAttackToS, th_c, &ka);
  res->have_attack = ka > kMinAttackPoints ? 1 : 0;
  double jw = 0.0, jd = 0.0;
  for (std::size_t k = 1; k < c.size(); ++k) {
    const rg_timp_point &u = c[k - 1], &v = c[k];
    if (v.t_s < float(kAttackFromS) || v.t_s > float(kAttackToS) || u.amp < th_c || v.amp < th_c || !(u.hz > 0) ||
        !(v.hz > 0))
      continue;
    const double dc = rg_cents(v.hz, u.hz);
    const double a2 = double(v.amp) * v.amp;
    jw += a2;
    jd += a2 * dc * dc;
  }
  const double jitter = jw > 0 ? std::sqrt(jd / jw) : 0.0;
  res->attack_unclear = jitter > kJitterUnclearCents && res->have_attack ? 1 : 0;
  if (res->have_attack) {
    res->attack_raw_hz = attack;
    res->attack_hz = rg_timp_attack_clamp && attack < res->settled_hz ? res->settled_hz : attack;
  } else {
    res->attack_raw_hz = res->attack_hz = res->settled_hz;
  }
}

// The final track: the early track's points, then the long-window ones
// once the modes have parted.
Points final_track(const Points& c, const Points& t20, double th_c, double th_20) {
  Points f;
  for (const rg_timp_point& pt : c)
    if (pt.t_s < float(kJointToS) && pt.amp >= th_c) f.push_back(pt);
  for (const rg_timp_point& pt : t20)
    if (pt.t_s >= float(kJointToS) && pt.amp >= th_20) f.push_back(pt);
  return f;
}

// The strike reading: the ring weighted log-normally around τ, from 0.4 s
// at 0 % down to 45 ms at 100 %.
double strike_reading(const Points& f, float weight, const rg_timp_result& res) {
  const double wt = std::clamp(static_cast<double>(weight), 0.0, 100.0);
  const double tau = std::exp(kTauZeroLog + kTauSlope * wt / 100.0);
  // At 100 % the reading is the attack alone, which is the settled note when
  // there is no usable attack.
  if (wt <= 0 || res.attack_unclear) return res.settled_hz;
  if (wt >= 100) return res.attack_hz;
  double sg = 0.0, shz = 0.0;
  for (const rg_timp_point& pt : f) {
    if (pt.t_s < float(kAttackFromS) || pt.t_s > float(kRingToS)) continue;
    const double l = std::log(pt.t_s / tau) / kLogNormalWidth;
    const double g = std::exp(-0.5 * l * l) * double(pt.amp) * pt.amp;
    sg += g;
    shz += g * pt.hz;
  }
  return sg > 0 ? shz / sg : res.settled_hz;
}

// The pitch curve while the final track lasts; later points stay 0 (the
// engine's follower fills them).
void fill_curve(const Points& f, rg_timp_result* res) {
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
    const double tj = rg_timp_curve_time(j);
    if (tj > kRingToS) break;
    const double dt = std::max(kCurveMinHalfS, kCurveHalfOfTime * tj);
    res->curve_hz[j] = static_cast<float>(weighted_mean(f, tj - dt, tj + dt, kAnyAmp));
  }
}

int measure(const float* x, int n, int a, int b, const rg_timp_params& p, rg_timp_result* res, double r) {
  const int w = frame_length(r);
  const int onset = find_onset(x, n, a, r);
  if (onset < 0) return fail(res, RG_TIMP_BRIEF);
  res->clipped = b >= 0 && b >= onset ? RG_TIMP_CLIPPED : RG_TIMP_UNCLIPPED;
  std::vector<float> y(x, x + n);

  Spectra sp(w);
  res->before_taken_away = take_away_earlier(y, onset - static_cast<int>(kBeforeRingGapS * r), r, sp, &res->before);
  if (res->before_taken_away == 0) std::memset(&res->before, 0, sizeof res->before);

  // The room's sound just before the strike, when no earlier ring was taken away.
  std::vector<double> noise;
  const int gap = static_cast<int>(kNoiseGapS * r);
  const bool have_noise =
      res->before_taken_away == 0 && onset - w - gap >= 0 && sp.take(y.data(), onset - gap - w, noise);
  const std::vector<double>* room = have_noise ? &noise : nullptr;

  const int found = find_principal(y, onset, sp, room, p, r, res);
  if (found != RG_TIMP_OK) return fail(res, found);
  const Tracks t = track_principal(y, onset, b, r, res->principal_hz);
  res->noise_amp = noise_amplitude(y, onset, r, t);
  const std::vector<double> modes = joint_mode_list(y, onset, t.f1, room, w, r, res);
  const Points c = early_track(y, onset, b, modes, t, p, r, res);

  float peak_c = 0.0f, peak_20 = 0.0f;
  for (const rg_timp_point& pt : c)
    if (pt.t_s >= float(kAttackFromS)) peak_c = std::max(peak_c, pt.amp);
  for (const rg_timp_point& pt : t.t20) peak_20 = std::max(peak_20, pt.amp);
  res->peak_amp = peak_c;
  const double th_c = count_from(peak_c), th_20 = count_from(peak_20);
  const int settled = read_settled(c, t.t20, th_c, th_20, res);
  if (settled != RG_TIMP_OK) return fail(res, settled);
  read_attack(c, th_c, res);
  res->attack_clipped = b >= 0 && b >= onset - static_cast<int>(kAttackClipLeadS * r) ? 1 : 0;

  const Points f = final_track(c, t.t20, th_c, th_20);
  res->strike_hz = strike_reading(f, p.weight, *res);
  fill_curve(f, res);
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
