#include "analysis/timp_tools.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/fft.h"
#include "analysis/linear_solve.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The lowest and highest MIDI note of each drum size.
constexpr int kDrumNotes[RG_TIMP_DRUMS][2] = {{36, 60}, {38, 45}, {41, 48}, {44, 53}, {50, 57}, {53, 60}};
constexpr int kA4Note = 69;     // the standard pitch's MIDI note
constexpr int kRangeSemis = 3;  // a drum's search range reaches this far past its notes: a slack head, a tight one

// The decimator: timpani ring below 400 Hz, and their partners below 1000.
constexpr double kDecimatedHz = 4000.0;  // the rate it decimates to, about
constexpr int kTapsPerFactor = 16;       // low-pass taps per unit of the factor: a steep enough slope
constexpr double kLowPassHz = 1900.0;    // the low-pass's cut, under half the decimated rate
constexpr double kHighPassHz = 10.0;     // the high-pass against DC and rumble, under the lowest drum

// The ring tracker and the follower.
constexpr double kMinWindowS = 0.02;     // a track's window is never shorter, whatever its cycles
constexpr int kMixReseed = 256;          // samples between exact restarts of the mixer's rotation
constexpr double kFollowStepS = 0.0025;  // the follower's points: one each 2.5 ms ...
constexpr double kFollowCycles = 20.0;   // ... from windows this many cycles long
constexpr double kFollowStray = 0.3;     // a reading further than this share from the note is another tone
constexpr double kGone = 0.000001;       // a modelled partner below this share of its size is gone

constexpr double kCurveFirstS = 0.015;  // the curve's first point
constexpr double kCurveSpan = 400.0;    // its last point lies 400 times later (6 s)

// The timpani fits' normal equations sum squared samples over hundreds of
// points: a pivot below this means two of the fitted tones cannot be told
// apart in the span (or one is not there), and that estimate is skipped.
constexpr double kMinPivot = 1e-12;

}  // namespace

// The sum is what a windowed average must be divided by; for n above 1 it equals 0.42·(n − 1), so
// 801 points give about 336.
double rg_timp_blackman(double* w, int n) {
  if (!w || n < 1) return 0.0;
  const double d = n > 1 ? n - 1 : 1;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    w[k] = 0.42 - 0.5 * std::cos(2.0 * kPi * k / d) + 0.08 * std::cos(4.0 * kPi * k / d);
    sum += w[k];
  }
  return sum;
}

int rg_timp_dec_init(rg_timp_dec* dec, double rate) {
  if (!dec) return 0;
  rg_timp_dec_free(dec);
  std::memset(dec, 0, sizeof *dec);
  if (!(rate > 0) || !std::isfinite(rate)) return 0;
  int d = static_cast<int>(std::floor(rate / kDecimatedHz + 0.5));
  if (d < 1) d = 1;
  const int n = kTapsPerFactor * d + 1;
  dec->coef = new (std::nothrow) float[std::size_t(n)];
  dec->line = new (std::nothrow) float[std::size_t(2 * n)]();
  if (!dec->coef || !dec->line) {
    rg_timp_dec_free(dec);
    return 0;
  }
  dec->factor = d;
  dec->taps = n;
  dec->out_rate = rate / d;

  // Low-pass at 1900 Hz (everything passes without decimation), unit gain at DC.
  const double c = d > 1 ? kLowPassHz / rate : 0.5;
  std::vector<double> h(static_cast<std::size_t>(n));
  rg_timp_blackman(h.data(), n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double k = i - (n - 1) / 2;
    h[std::size_t(i)] *= k == 0 ? 2.0 * c : std::sin(2.0 * kPi * c * k) / (kPi * k);
    sum += h[std::size_t(i)];
  }
  for (int i = 0; i < n; ++i) dec->coef[i] = static_cast<float>(h[std::size_t(i)] / sum);

  // Second-order Butterworth high-pass at 10 Hz by the bilinear transform.
  const double k = std::tan(kHighPassHz * kPi / dec->out_rate);
  const double m = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
  dec->b0 = m;
  dec->b1 = -2.0 * m;
  dec->b2 = m;
  dec->a1 = 2.0 * m * (k * k - 1.0);
  dec->a2 = m * (1.0 - std::numbers::sqrt2 * k + k * k);
  return 1;
}

void rg_timp_dec_free(rg_timp_dec* dec) {
  if (!dec) return;
  delete[] dec->coef;
  delete[] dec->line;
  dec->coef = nullptr;
  dec->line = nullptr;
}

int rg_timp_dec_delay(const rg_timp_dec* dec) { return dec ? (dec->taps - 1) / 2 : 0; }

int rg_timp_dec_push(rg_timp_dec* dec, float* out, float x) {
  if (!dec || !dec->coef || !dec->line) return 0;
  const int n = dec->taps;
  // Writing each sample at pos and pos + n keeps an unbroken run of n samples, oldest first,
  // starting at the advanced pos. The filter is symmetric, so the taps need no reversal.
  dec->line[dec->pos] = x;
  dec->line[dec->pos + n] = x;
  if (++dec->pos == n) dec->pos = 0;
  if (++dec->phase < dec->factor) return 0;
  dec->phase = 0;
  const float* line = dec->line + dec->pos;
  const float* coef = dec->coef;
  // Eight running sums side by side, so the dot product runs in vector lanes.
  float acc[8] = {};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int l = 0; l < 8; ++l) acc[l] += coef[i + l] * line[i + l];
  float v = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
  // With 16·D + 1 taps, exactly one is left over after the blocks of eight.
  for (; i < n; ++i) v += coef[i] * line[i];
  const double y = dec->b0 * v + dec->s1;
  dec->s1 = dec->b1 * v - dec->a1 * y + dec->s2;
  dec->s2 = dec->b2 * v - dec->a2 * y;
  if (out) *out = static_cast<float>(y);
  return 1;
}

void rg_timp_drum_range(int index, float* lo_hz, float* hi_hz, double a4_hz) {
  if (index < 0 || index >= RG_TIMP_DRUMS) index = 0;
  if (lo_hz) *lo_hz = static_cast<float>(a4_hz * std::exp2((kDrumNotes[index][0] - kA4Note - kRangeSemis) / 12.0));
  if (hi_hz) *hi_hz = static_cast<float>(a4_hz * std::exp2((kDrumNotes[index][1] - kA4Note + kRangeSemis) / 12.0));
}

void rg_timp_drum_midi(int index, int* lo_midi, int* hi_midi) {
  if (index < 0 || index >= RG_TIMP_DRUMS) index = 0;
  if (lo_midi) *lo_midi = kDrumNotes[index][0];
  if (hi_midi) *hi_midi = kDrumNotes[index][1];
}

void rg_timp_defaults(rg_timp_params* params) {
  if (!params) return;
  std::memset(params, 0, sizeof *params);
  params->lo_hz = 55.0f;
  params->hi_hz = 311.127f;  // D♯4 at A4 = 440 Hz
  params->need_partners = 1;
  params->weight = 30.0f;
}

double rg_timp_curve_time(int j) { return kCurveFirstS * std::pow(kCurveSpan, j / double(RG_TIMP_CURVE_POINTS - 1)); }

int rg_timp_curve_index(double t_s) {
  if (!(t_s >= 0.95 * kCurveFirstS) || !std::isfinite(t_s)) return -1;
  // Rounds to the nearest point on the logarithmic scale, not in seconds. For 0.15 s the ratio is
  // 10, and ln 10 / ln 400 · 59 is about 22.7, hence point 23.
  const double k = std::floor(std::log(t_s / kCurveFirstS) / std::log(kCurveSpan) * (RG_TIMP_CURVE_POINTS - 1) + 0.5);
  return k < RG_TIMP_CURVE_POINTS ? static_cast<int>(k) : -1;
}

int rg_timp_spectrum(const float* x, int start, int n, float* re, float* im, float* mag) {
  if (!x || !re || !im || !mag || n < 1 || (n & (n - 1)) != 0) return 0;
  const int m = 4 * n;
  std::fill(re, re + m, 0.0f);
  std::fill(im, im + m, 0.0f);
  // The caller must guarantee that all n samples from start exist, as no length is passed in to
  // check. The remaining 3n entries stay zero, which makes the bins finer without adding
  // resolution.
  for (int i = 0; i < n; ++i) re[i] = static_cast<float>((0.5 - 0.5 * std::cos(2.0 * kPi * i / n)) * x[start + i]);
  if (!rg_fft(re, im, m)) {
    std::fill(mag, mag + 2 * n + 1, 0.0f);
    return 0;
  }
  for (int k = 0; k <= 2 * n; ++k) mag[k] = std::hypot(re[k], im[k]);
  return 1;
}

int rg_timp_solve(double* a, double* b, int n) { return rg_solve_linear(a, b, n, kMinPivot); }

int rg_timp_track(const float* x, int count, int first, int last, int step, int origin, double rate, double freq_hz,
                  double cycles, int clip_index, rg_timp_point* out, int capacity) {
  if (!x || !out || capacity <= 0 || count <= 0 || step < 1 || !(rate > 0) || !(freq_hz > 0) || !(cycles > 0)) return 0;
  const int len =
      std::max(static_cast<int>(kMinWindowS * rate), static_cast<int>(std::floor(cycles * rate / freq_hz + 0.5)));
  const int n = len | 1;
  const int half = n / 2;
  const int c0 = std::max(first, half);
  const int c1 = std::min(last, count - half - 1);
  if (c1 < c0) return 0;
  std::vector<double> w;
  try {
    w.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const double sum = rg_timp_blackman(w.data(), n);
  // The signal mixed down by the tracked frequency once, the phase counted
  // from sample 0; each centre is then a windowed sum of it. The mixer's
  // rotation restarts exactly every kMixReseed samples.
  const double omega = 2.0 * kPi * freq_hz / rate;
  const int lo = c0 - half, hi = c1 + half;  // samples used
  std::vector<double> br, bi;
  try {
    br.resize(static_cast<std::size_t>(hi - lo + 1));
    bi.resize(br.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::complex<double> rot = std::polar(1.0, -omega);
  std::complex<double> mix;
  for (int j = lo; j <= hi; ++j) {
    if ((j - lo) % kMixReseed == 0) mix = std::polar(1.0, -std::fmod(omega * j, 2.0 * kPi));
    br[std::size_t(j - lo)] = x[j] * mix.real();
    bi[std::size_t(j - lo)] = x[j] * mix.imag();
    mix *= rot;
  }
  const double hz_per_rad = rate / (2.0 * kPi * step);
  int written = 0;
  std::complex<double> prev = 0.0;
  double prev_h = 0.0;
  for (int m = c0; m <= c1 && written < capacity; m += step) {
    const double* pr = br.data() + (m - half - lo);
    const double* pi = bi.data() + (m - half - lo);
    double sr = 0.0, si = 0.0;
    for (int k = 0; k < n; ++k) {
      sr += w[std::size_t(k)] * pr[k];
      si += w[std::size_t(k)] * pi[k];
    }
    const std::complex<double> z(sr, si);
    const double h = 2.0 * std::abs(z) / sum;
    if (m > c0) {
      rg_timp_point& p = out[written++];
      p.t_s = static_cast<float>((m - 0.5 * step - origin) / rate);
      p.hz = static_cast<float>(freq_hz + std::arg(z * std::conj(prev)) * hz_per_rad);
      float amp = static_cast<float>(std::sqrt(prev_h * h));
      if (m - half - step <= clip_index) amp = -amp;
      p.amp = amp;
    }
    prev = z;
    prev_h = h;
  }
  return written;
}

void rg_timp_take_away(const rg_timp_ring_model* model, float* x, int end, int first, int offset, double rate) {
  if (!model || !x || !(rate > 0)) return;
  const int count = std::min<int>(model->count, RG_TIMP_RING_PARTIALS);
  constexpr int kReseed = 1024;  // samples between exact restarts of the rotation
  for (int k = 0; k < count; ++k) {
    // Each partial is Re{(cos_coef + i·sin_coef)·e^(decay·t + iψ)}, and both
    // exponents grow linearly with j: one complex factor per sample.
    const double w = 2.0 * kPi * model->freq_hz[k] / rate;
    const std::complex<double> c(model->cos_coef[k], model->sin_coef[k]);
    const std::complex<double> step =
        std::exp(std::complex<double>(model->decay[k], model->drift[k]) / rate) * std::polar(1.0, w);
    std::complex<double> z;
    for (int j = std::max(first, 0); j < end; ++j) {
      if ((j - first) % kReseed == 0 || j == std::max(first, 0)) {
        const double t = (j + offset - model->t0) / rate;
        const double e = std::exp(model->decay[k] * t);
        if (e < kGone) break;
        const double psi = std::fmod((j + static_cast<double>(offset)) * w, 2.0 * kPi) + t * model->drift[k];
        z = std::polar(e, psi);
      } else if (std::norm(z) < kGone * kGone) {
        break;
      }
      x[j] -= static_cast<float>((c * z).real());
      z *= step;
    }
  }
}

double rg_timp_follow(const float* x, int count, float* level, double rate, double freq_hz, double min_span_s,
                      double min_level) {
  if (level) *level = 0.0f;
  if (!x || !(rate > 0) || !(freq_hz > 0)) return 0.0;
  int need = static_cast<int>(kFollowCycles * rate / freq_hz);
  need += need / 2;
  const int span = static_cast<int>(min_span_s * rate);
  if (span > need) need = span;
  if (count < need || need <= 0) return 0.0;
  const int step = std::max(1, static_cast<int>(std::floor(kFollowStepS * rate + 0.5)));
  const int capacity = need / step + 4;
  std::vector<rg_timp_point> pts;
  try {
    pts.resize(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return 0.0;
  }
  const int k =
      rg_timp_track(x, count, count - need, count - 1, step, 0, rate, freq_hz, kFollowCycles, -1, pts.data(), capacity);
  double mean = 0.0;
  for (int i = 0; i < k; ++i) mean += pts[std::size_t(i)].amp;
  if (k > 0) mean /= k;
  if (level) *level = static_cast<float>(mean);
  if (k <= 0 || !(mean >= min_level)) return 0.0;
  double sw = 0.0, shz = 0.0;
  for (int i = 0; i < k; ++i) {
    const rg_timp_point& p = pts[std::size_t(i)];
    if (!(std::fabs(p.t_s) <= 1e9f) || p.amp < 0.0f) continue;
    const double a2 = double(p.amp) * p.amp;
    sw += a2;
    shz += a2 * p.hz;
  }
  const double f = sw > 0 ? shz / sw : 0.0;
  return f > 0 && std::fabs(f - freq_hz) <= kFollowStray * freq_hz ? f : 0.0;
}
