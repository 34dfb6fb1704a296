#include "analysis/tone_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <complex>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>
#include <cstdlib>

#include "analysis/cents.h"
#include "analysis/linear_solve.h"

namespace {

using cplx = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The band kept around a candidate and its decimation.
constexpr double kMinBandHz = 2.0;    // narrower would need seconds of sound for a handful of points
constexpr double kBandBins = 8.0;     // at least eight bins of the sound after the onset: a short tap stays in band
constexpr double kMaxBandOfF0 = 0.4;  // the band stays above the octave below f0
constexpr double kRateOfBand = 4.0;   // the decimated rate is at least 4 B, room for the band and the filter's slope
constexpr int kFilterHalf = 4;        // the low-pass reaches this many decimated points either side of its centre

// The noise floor, measured in the pre-roll.
constexpr double kNoiseGapS = 0.002;       // the last 2 ms before the onset may hold the strike's rise
constexpr int kNoiseDof = 4;               // and at least four independent values of the band's noise: +-2 dB
constexpr double kNoiseMaxBandOfF0 = 0.9;  // a band widened to fit the pre-roll stays clear of 0 Hz

// The fit window and the single-tone fit.
constexpr double kEnvelopeFloor = 0.001;  // the window ends 60 dB under the peak at the latest
constexpr float kNullRise = 2.0f;         // unless it rises 6 dB over that again later: a beat's null
constexpr int kMinWindow = 8;             // a tone above its floor for fewer points rang too briefly to measure
constexpr int kStartUpLead = 3;           // a fit from the start takes the points from this many before it
// The data rises from the start over this many of the tone's periods: half
// a period where the tone stands alone, four where the start-up points show
// other tones near it (a mode an octave or a twelfth up), which a longer
// rise keeps out of them.
constexpr std::array<double, 2> kTaperCycles = {0.5, 4.0};
constexpr int kTaperMaxPoints = 4;     // but over four decimated points at most
constexpr double kStartUpNoise = 3.0;  // the start-up points' residual within 3 times what the noise gives
// A ring of less than a cycle per ringing time read from its start scatters
// four times the noise's bound and more (110 Hz, 4 to 6 ms): it is measured
// clear of the start, or found too short.
constexpr double kStartUpMinCycles = 1.0;
constexpr int kStartUpMax = 2 * kFilterHalf + kStartUpLead + kTaperMaxPoints + 2;  // points the start reaches into
constexpr int kGaussNewtonMax = 30;         // a fit that has not settled by then keeps where it is
constexpr double kDiagonalLoad = 1.000001;  // a touch of damping keeps a nearly steady tone's equations solvable
constexpr double kSettledStep = 1e-10;      // decay and frequency steps below this per point change nothing
constexpr double kMaxShiftOfB = 1.5;        // a fit that moved farther from the mix than this found another tone
constexpr double kRecentreOfB = 0.5;        // one that moved more than this is measured again centred on its tone
constexpr double kSteadyAlpha = 1e-12;      // a decay rate below this per point is a steady tone
constexpr double kNoDecayMs = 1e9;          // the ringing time given to a tone that does not decay

// The contact re-measurement.
constexpr double kContactMaxMs = 6.0;     // a mallet's contact sound is over within 6 ms
constexpr double kContactOfDecay = 0.25;  // but a skip never takes more than a quarter of the ringing time
constexpr double kContactMinMs = 1.0;     // a shorter skip would measure the same stretch again

// The close-tone stage.
constexpr float kCleanFit = 0.9995f;       // a single fit this good leaves no second tone to find
constexpr int kPairMinPoints = 16;         // the eight parameters of a pair need at least this many points
constexpr double kPairResidualGain = 0.5;  // a pair must at least halve the single tone's residual
constexpr double kPairMinFit = 0.98;       // and explain 98 % of the energy: less is not the whole sound
constexpr double kPairWeakest = 0.001;     // the weaker tone's energy within 30 dB of the stronger one's
constexpr double kPairMinCents = 15.0;     // closer tones beat too slowly to tell from one tone's wobble
constexpr double kSplitMinBeats = 0.5;     // split partials: a pair is told apart from half a beat in the region
constexpr double kPairHoldPart = 0.6;      // the pair is fitted again over the first 60 % of the region
constexpr int kPairHoldMinPoints = 12;     // which must hold this many points
constexpr double kPairHoldCents = 0.25;    // and give the stronger tone within 0.25 cent: a fit to noise moves
constexpr int kPairNeedPoints = 20;        // so the pair and that check need a region this long
constexpr int kPairDensePoints = 24;       // a shorter window is fitted as a pair in a band giving it this many
constexpr double kUncertainFit = 0.95;     // a single fit below this without an accepted pair: close tones uncertain

// The two-tone fit.
constexpr double kSingular = 1e-12;  // a 2 x 2 system whose determinant is below this share of its diagonal is singular
constexpr double kLmStart = 0.001;   // Levenberg-Marquardt damping: start near Gauss-Newton
constexpr int kLmIterations = 60;    // at most this many steps
constexpr double kLmShrink = 0.3;    // a step that lowered the residual lets the damping fall by this
constexpr double kLmMinDamping = 1e-9;   // but not below this
constexpr double kLmGrow = 10.0;         // a step that did not raises it by this
constexpr double kLmMaxDamping = 1e8;    // beyond which no step helps: the fit ends
constexpr double kLmSettledStep = 1e-9;  // pole steps below this per point end the fit
constexpr double kSplitAlpha = 0.001;    // the split start's decay rate when the single fit did not decay

// A pivot this small leaves the step's size to rounding: the fit keeps its
// values rather than take it.
constexpr double kMinPivot = 1e-300;

// The normal equations' step, or false when they are singular or the step
// overflows.
template <int N>
bool solve(std::array<double, N * N>& a, std::array<double, N>& b) {
  if (!rg_solve_linear(a.data(), b.data(), N, kMinPivot)) return false;
  for (double v : b) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Least squares for x1, x2 in z ~ x1 u + x2 v: the 2 x 2 Hermitian normal
// equations, summed point by point and solved by Cramer's rule.
struct normal_2x2 {
  double a11 = 0, a22 = 0;
  cplx a12, b1, b2;
  void add(cplx u, cplx v, cplx z) {
    a11 += std::norm(u);
    a22 += std::norm(v);
    a12 += std::conj(u) * v;
    b1 += std::conj(u) * z;
    b2 += std::conj(v) * z;
  }
  // False when the system is (nearly) singular.
  bool solve(cplx& x1, cplx& x2) const {
    const double det = a11 * a22 - std::norm(a12);
    if (!(det > kSingular * a11 * a22) || !std::isfinite(det)) return false;
    x1 = (a22 * b1 - a12 * b2) / det;
    x2 = (a11 * b2 - std::conj(a12) * b1) / det;
    return true;
  }
};

// e^(p (n - tbar)) for n = first, first + 1, ...: by rotation, restarted from
// an exact exponential every 128 steps so that long windows keep full
// double accuracy.
class pole_walk {
 public:
  pole_walk() = default;
  pole_walk(cplx p, int first, double tbar) : p_(p), step_(std::exp(p)), first_(first), tbar_(tbar) { seed(first); }
  cplx value() const { return v_; }
  void advance() {
    ++n_;
    if (((n_ - first_) & 127) == 0) {
      seed(n_);
    } else {
      v_ *= step_;
    }
  }

 private:
  void seed(int n) {
    n_ = n;
    v_ = std::exp(p_ * (double(n) - tbar_));
  }
  cplx p_, step_;
  int first_ = 0;
  double tbar_ = 0;
  int n_ = 0;
  cplx v_;
};

// The pole of tone k of a parameter set (c, s, alpha, omega per tone).
pole_walk walk_of(const double* prm, int k, int first, double tbar) {
  return pole_walk(cplx(-prm[4 * k + 2], prm[4 * k + 3]), first, tbar);
}

// The normal equations of K decaying tones (c, s, alpha, omega each) over
// points first .. end-1: JtJ holds the real inner products Re(a* b) of the
// model's derivatives, Jtr those of the derivatives with the residual. The
// single fit (K = 1) and the pair (K = 2) both step by them.
template <int K>
void normal_equations(const float I[], const float Q[], int first, int end, const double* prm, double tbar,
                      std::array<double, 16 * K * K>& JtJ, std::array<double, 4 * K>& Jtr) {
  constexpr int N = 4 * K;
  JtJ.fill(0.0);
  Jtr.fill(0.0);
  pole_walk e[K];
  cplx C[K];
  for (int k = 0; k < K; ++k) {
    e[k] = walk_of(prm, k, first, tbar);
    C[k] = cplx(prm[4 * k], prm[4 * k + 1]);
  }
  for (int n = first; n < end; ++n) {
    const double t = n - tbar;
    cplx r(I[n], Q[n]);
    cplx d[N];
    for (int k = 0; k < K; ++k) {
      const cplx E = e[k].value();
      const cplx F = C[k] * E;
      r -= F;
      // The derivatives by c, s, alpha and omega.
      d[4 * k] = E;
      d[4 * k + 1] = cplx(0, 1) * E;
      d[4 * k + 2] = -t * F;
      d[4 * k + 3] = cplx(0, 1) * t * F;
      e[k].advance();
    }
    for (int a = 0; a < N; ++a) {
      for (int b = a; b < N; ++b) {
        JtJ[std::size_t(a * N + b)] += d[a].real() * d[b].real() + d[a].imag() * d[b].imag();
      }
      Jtr[std::size_t(a)] += d[a].real() * r.real() + d[a].imag() * r.imag();
    }
  }
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < a; ++b) JtJ[std::size_t(a * N + b)] = JtJ[std::size_t(b * N + a)];
  }
}

// Sum of |z|^2 over points first .. end-1.
double signal_energy(const float I[], const float Q[], int first, int end) {
  double s = 0.0;
  for (int n = first; n < end; ++n) s += double(I[n]) * I[n] + double(Q[n]) * Q[n];
  return s;
}

// The decimated baseband of one candidate.
struct baseband {
  int D = 1;
  int ndec = 0;      // count / D
  int produced = 0;  // decimated values computed, from index 0
  double rate_d = 0;
  double f_mix = 0;
  double B = 0;
  int pre = 0;
  double noise = 0;      // RMS of the envelope that the pre-roll's noise gives; 0 when not known
  std::vector<float> h;  // the low-pass taps
  std::vector<float> I, Q, mag;
  std::vector<float> mi, mq;  // the mixed input, for the points a fit's start cuts through
};

// A frequency offset from the mix, omega radians per decimated point, in Hz.
double offset_hz(const baseband& bb, double omega) { return omega * bb.rate_d / kTwoPi; }

// The ringing time of a decay rate alpha per decimated point.
double decay_ms_of(double alpha, double rate_d) {
  return alpha > 0.0 ? std::min(1000.0 / (rate_d * alpha), kNoDecayMs) : kNoDecayMs;
}

// The energy of an envelope that starts at peak and decays by alpha per point.
double envelope_energy(double peak, double alpha, double rate_d) { return peak * peak / (2.0 * alpha * rate_d); }

// The half-bandwidth B, the decimation and the decimated rate for f0; a
// band of at least `least` Hz when that is above 0.
void choose_band(baseband& bb, const rg_analysis_params& p, int count, double rate, double f0, double least) {
  bb.pre = std::max(0, p.onset);
  double B = (std::pow(2.0, double(p.band_cents) / 1200.0) - 1.0) * f0;
  if (!(B >= kMinBandHz)) B = kMinBandHz;
  if (count > bb.pre) B = std::max(B, kBandBins / ((count - bb.pre) / rate));
  if (least > B) B = least;
  B = std::min(B, kMaxBandOfF0 * f0);
  bb.B = B;
  const double Dd = std::trunc(rate / (kRateOfBand * B));
  bb.D = Dd < 2.0 ? 1 : int(std::min(Dd, double(count) + 1.0));
  bb.ndec = count / bb.D;
  bb.rate_d = rate / bb.D;
}

// Decimated points of the longest stretch the params let a fit use.
int span_points(const baseband& bb, const rg_analysis_params& p) {
  const double span_d = std::trunc(double(p.max_span_ms) * 0.001 * bb.rate_d);
  return span_d > 0.0 ? int(std::min(span_d, double(bb.ndec))) : 0;
}

// Sums h[k] * a[k] and h[k] * b[k]: eight float lanes within blocks of 256
// terms, blocks added in double, so long filters keep their precision and
// the loop still vectorises. The lanes are one vector of eight floats each:
// every lane adds its own terms in order, whatever width the machine's
// vector registers have, so the sums are the same on every machine.
typedef float lanes8 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) void dot2_lanes(const float* h, const float* a, const float* b, int n, double& sa,
                                                      double& sb) {
  double da = 0.0, db = 0.0;
  for (int k = 0; k < n;) {
    const int m = std::min(n - k, 256);
    lanes8 la = {}, lb = {};
    int j = 0;
    for (; j + 8 <= m; j += 8) {
      lanes8 hv, av, bv;
      std::memcpy(&hv, h + k + j, sizeof hv);
      std::memcpy(&av, a + k + j, sizeof av);
      std::memcpy(&bv, b + k + j, sizeof bv);
      la += hv * av;
      lb += hv * bv;
    }
    double ra = 0.0, rb = 0.0;
    for (; j < m; ++j) {
      ra += double(h[k + j]) * a[k + j];
      rb += double(h[k + j]) * b[k + j];
    }
    for (int l = 0; l < 8; ++l) {
      ra += la[l];
      rb += lb[l];
    }
    da += ra;
    db += rb;
    k += m;
  }
  sa = da;
  sb = db;
}

void dot2_plain(const float* h, const float* a, const float* b, int n, double& sa, double& sb) {
  dot2_lanes(h, a, b, n, sa, sb);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX2 the eight lanes are one register. The
// target adds no fused multiply-add, so each product is still rounded
// before it is added. Chosen at the first call, not by the loader: a
// resolver run while the program loads is too early for the sanitizers.
__attribute__((target("avx2"))) void dot2_avx2(const float* h, const float* a, const float* b, int n, double& sa,
                                               double& sb) {
  dot2_lanes(h, a, b, n, sa, sb);
}

void dot2(const float* h, const float* a, const float* b, int n, double& sa, double& sb) {
  static void (*const sums)(const float*, const float*, const float*, int, double&, double&) =
      __builtin_cpu_supports("avx2") ? dot2_avx2 : dot2_plain;
  sums(h, a, b, n, sa, sb);
}
#else
void dot2(const float* h, const float* a, const float* b, int n, double& sa, double& sb) {
  dot2_plain(h, a, b, n, sa, sb);
}
#endif

// The Blackman-windowed sinc low-pass of 8D + 1 taps passing B, unit gain at
// 0 Hz. The sine of the sinc and the window's cosines advance by rotation in
// double, restarted from exact values every 256 taps.
std::vector<float> lowpass(double B, double rate, int D) {
  const int ntaps = 2 * kFilterHalf * D + 1;
  std::vector<float> h(static_cast<std::size_t>(ntaps));
  std::vector<double> hd(static_cast<std::size_t>(ntaps));
  const double fc = B / rate;
  const double len = double(ntaps - 1);
  const cplx r_sinc = std::polar(1.0, kTwoPi * fc), r_win = std::polar(1.0, kTwoPi / len);
  cplx e_sinc, e_win;
  double sum = 0.0;
  for (int k = 0; k < ntaps; ++k) {
    const int m = k - kFilterHalf * D;
    if ((k & 255) == 0) {
      e_sinc = std::polar(1.0, kTwoPi * fc * m);
      e_win = std::polar(1.0, kTwoPi * k / len);
    }
    const double c1 = e_win.real();
    const double c2 = 2.0 * c1 * c1 - 1.0;  // cos(4 pi k / len)
    double v = m == 0 ? 2.0 * fc : e_sinc.imag() / (std::numbers::pi * m);
    v *= 0.42 - 0.5 * c1 + 0.08 * c2;
    hd[std::size_t(k)] = v;
    sum += v;
    e_sinc *= r_sinc;
    e_win *= r_win;
  }
  if (!(std::fabs(sum) > 0.0)) sum = 1.0;
  for (int k = 0; k < ntaps; ++k) h[std::size_t(k)] = float(hd[std::size_t(k)] / sum);
  return h;
}

// The oscillator's three tables of exact values, e^(2 pi j i / 256^t) for
// t = 1, 2, 3, made once.
struct phase_tables {
  double hi_re[256], hi_im[256], mid_re[256], mid_im[256], lo_re[256], lo_im[256];
  phase_tables() {
    for (int i = 0; i < 256; ++i) {
      const cplx h = std::polar(1.0, kTwoPi * i / 256.0), m = std::polar(1.0, kTwoPi * i / 65536.0),
                 l = std::polar(1.0, kTwoPi * i / 16777216.0);
      hi_re[i] = h.real();
      hi_im[i] = h.imag();
      mid_re[i] = m.real();
      mid_im[i] = m.imag();
      lo_re[i] = l.real();
      lo_im[i] = l.imag();
    }
  }
};

// Mixes x[0 .. n-1] down by f0 into mi (in-phase) and mq (quadrature) and
// returns the exact mixing frequency. Integer-phase oscillator: the phase of
// sample n is n * inc mod 2^32; its top 24 bits index the angle, whose cosine
// and sine come from three 256-entry tables of exact values combined in double
// (hi * mid, then times lo, each product as (ac - bd) + j(ad + bc)).
double mix_down(const float x[], int n, double rate, double f0, std::vector<float>& mi, std::vector<float>& mq) {
  mi.resize(static_cast<std::size_t>(n));
  mq.resize(static_cast<std::size_t>(n));
  const double incd = std::floor(f0 / rate * 4294967296.0 + 0.5);
  const std::uint32_t inc = std::uint32_t(std::int64_t(std::fmod(incd, 4294967296.0)) & 0xFFFFFFFFll);
  static const phase_tables t;
  float* __restrict out_i = mi.data();
  float* __restrict out_q = mq.data();
  std::uint32_t phase = 0;
  for (int k = 0; k < n; ++k, phase += inc) {
    const std::uint32_t a = phase >> 8;
    const std::uint32_t h = a >> 16, m = (a >> 8) & 255u, l = a & 255u;
    const double pr = t.hi_re[h] * t.mid_re[m] - t.hi_im[h] * t.mid_im[m];
    const double pi = t.hi_re[h] * t.mid_im[m] + t.hi_im[h] * t.mid_re[m];
    const float c = float(pr * t.lo_re[l] - pi * t.lo_im[l]);
    const float s = float(pr * t.lo_im[l] + pi * t.lo_re[l]);
    out_i[k] = x[k] * c;
    out_q[k] = -x[k] * s;
  }
  return double(inc) * rate / 4294967296.0;
}

// Filters and decimates the mixed signal into bb's values 0 .. want-1;
// decimated value n is centred on input sample n * D.
void decimate(const std::vector<float>& h, const std::vector<float>& mi, const std::vector<float>& mq, int want,
              baseband& bb) {
  const int D = bb.D;
  const int ntaps = int(h.size());
  const long nmix = long(mi.size());
  for (int n = 0; n < want; ++n) {
    const long lo = long(n - kFilterHalf) * D;
    int k0 = 0, k1 = ntaps;
    if (lo < 0) k0 = int(-lo);
    if (lo + k1 > nmix) k1 = int(nmix - lo);
    double si = 0.0, sq = 0.0;
    if (k1 > k0) {
      dot2(h.data() + k0, mi.data() + (lo + k0), mq.data() + (lo + k0), k1 - k0, si, sq);
    }
    bb.I[std::size_t(n)] = float(si);
    bb.Q[std::size_t(n)] = float(sq);
    bb.mag[std::size_t(n)] = float(std::sqrt(si * si + sq * sq));
  }
  bb.produced = want;
}

// Sum of the squares of a filter's taps: its gain for white noise.
double noise_gain(const std::vector<float>& h) {
  double s = 0.0;
  for (float v : h) s += double(v) * v;
  return s;
}

// The envelope's noise RMS in the band of bb, measured on the mixed pre-roll
// mi, mq: the mean power of the low-pass output over the stretch from the
// first sample that is not digital silence to kNoiseGapS before the onset,
// wholly inside it. A band of B Hz holds about 2 B T independent values in T
// seconds: where the fit's band is too narrow for kNoiseDof of them, a wider
// band (a shorter filter) measures the noise density around f0 and its power
// is scaled to the fit's band (noise near a tone is close to white). 0 when
// no band that stays clear of 0 Hz gives enough values, or the pre-roll holds
// only zeros.
double pre_roll_noise(const baseband& bb, const std::vector<float>& mi, const std::vector<float>& mq, double rate,
                      double f0) {
  const int hi = std::min(bb.pre - int(std::trunc(kNoiseGapS * rate)), int(mi.size()));
  int lo = 0;
  while (lo < hi && mi[std::size_t(lo)] == 0.0f && mq[std::size_t(lo)] == 0.0f) ++lo;
  const long avail = long(hi) - lo;
  // Outputs of a filter of 8D + 1 taps span avail - 8D samples, 2 D apart
  // when independent.
  const long spread = 2 * kNoiseDof + 2 * kFilterHalf;
  const std::vector<float>* h = &bb.h;
  int D = bb.D;
  std::vector<float> wide;
  double scale = 1.0;
  if (spread * D > avail) {
    D = int(avail / spread);
    if (D < 1) return 0.0;
    const double B = rate / (kRateOfBand * D);
    if (!(B <= kNoiseMaxBandOfF0 * f0)) return 0.0;
    wide = lowpass(B, rate, D);
    h = &wide;
    scale = noise_gain(bb.h) / noise_gain(wide);
  }
  const int ntaps = int(h->size());
  const int step = std::max(1, D / 2);
  double sum = 0.0;
  int n = 0;
  for (int from = lo; from + ntaps <= hi; from += step, ++n) {
    double si = 0.0, sq = 0.0;
    dot2(h->data(), mi.data() + from, mq.data() + from, ntaps, si, sq);
    sum += si * si + sq * sq;
  }
  const double noise = n > 0 ? std::sqrt(scale * sum / n) : 0.0;
  return std::isfinite(noise) ? noise : 0.0;
}

// Mixes, filters and decimates samples [0, count) around f0, producing the
// decimated values 0 .. want-1 (want <= ndec), and measures the noise floor.
// False when memory is short.
bool make_baseband(const float x[], int count, double rate, double f0, baseband& bb, int want) {
  const int nmix = want < bb.ndec ? std::min(bb.D * (want - 1 + kFilterHalf) + 1, count) : count;
  try {
    bb.h = lowpass(bb.B, rate, bb.D);
    std::vector<float> mi, mq;
    bb.I.assign(std::size_t(bb.ndec) + 1, 0.0f);
    bb.Q.assign(std::size_t(bb.ndec) + 1, 0.0f);
    bb.mag.assign(std::size_t(bb.ndec) + 1, 0.0f);
    bb.f_mix = mix_down(x, nmix, rate, f0, mi, mq);
    decimate(bb.h, mi, mq, want, bb);
    bb.noise = pre_roll_noise(bb, mi, mq, rate, f0);
    bb.mi = std::move(mi);
    bb.mq = std::move(mq);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Where a single-tone fit runs: decimated points w0 .. end-1.
struct fit_window {
  int st = 0;        // the input sample the fit's data begins at
  int taper = 1;     // samples over which the data rises from the start
  int s = 0;         // the decimated start
  int clean = 0;     // the first point whose filter taps all lie after the start
  int rise_end = 0;  // the first point whose filter taps all lie after the data's rise
  int w0 = 0, end = 0;
  double peak = 0;    // the envelope peak
  float snr_db = 0;   // peak against the pre-roll noise; 0 without a noise floor
  int snr_known = 0;  // the pre-roll gave a noise floor
  int length() const { return end - w0; }
  // The part of the window clear of the start: its points see the sound
  // after the start alone.
  int clean_from() const { return std::max(w0, clean); }
  int clean_length() const { return end - clean_from(); }
  // The part the single fit takes as the uncut model.
  int risen_from() const { return std::max(w0, rise_end); }
};

// The points of a window that begins inside the filter's span of the start,
// each one's value made from the data at the start on alone, and the first
// filter tap of each that reaches it.
struct start_up {
  int first = 0, clean = 0;  // points first .. clean-1
  std::array<cplx, kStartUpMax> z{};
  std::array<int, kStartUpMax> k{};
  std::array<int, kStartUpMax> from{};  // how far into the rise its tap k lies
  std::vector<double> fall;             // 1 - the data's rise, sample by sample from the start
  int count() const { return clean - first; }
};

// How a decaying tone that begins at the start looks at those points, as a
// share of the same tone ringing through the whole filter: rho = S_k / H,
// the filter's response to the tone summed over its taps from k on and over
// all of them, and rho's derivative by the tone's pole per input sample.
struct start_shape {
  std::array<cplx, kStartUpMax> rho{}, drho{};
  std::array<cplx, kStartUpMax> mirror{};
};

// The single-tone model at reference time tbar: (c, s, alpha, omega) in the
// layout of the two-tone parameters, the second tone empty.
struct single_tone {
  double prm[8] = {};
  double tbar = 0;
  double alpha() const { return prm[2]; }
  double omega() const { return prm[3]; }
};

// One single-tone fit on a baseband, from its window to its energies.
struct single_fit {
  fit_window w;
  start_up su;
  start_shape sh;  // the start-up's shape at the model's pole
  single_tone m;
  double R = 0, S = 0;  // residual and signal energy over the window
  // The model's fit from the first clean point to the window's end: below
  // the window's own when the envelope rose to a late peak, which one
  // decaying tone cannot do and a beating pair does.
  double from_clean = 1.0;
};

// The decimated points a fit from `start` may use: from s, the decimated
// start, to last (exclusive); clean is the first point whose filter taps all
// lie at or after the start.
struct fit_range {
  int st = 0, s = 0, clean = 0, last = 0;
};

// Returns the error code (0 when the range holds points already produced).
int range_of(const baseband& bb, const rg_analysis_params& p, int start, fit_range& r) {
  const int D = bb.D;
  const int st = std::max(start, bb.pre);
  r.st = st;
  r.s = st / D;
  const int span = span_points(bb, p);
  if (r.s >= std::min(bb.ndec - kFilterHalf, r.s + span)) return RG_ERR_NOTHING;
  r.clean = kFilterHalf + int((long(st) + D - 1) / D);
  r.last = int(std::min(long(bb.ndec) - kFilterHalf, long(p.held_note ? r.s : r.clean) + span));
  return r.last > bb.produced ? RG_ERR_NOTHING : 0;
}

// The level under which the envelope has sunk: kEnvelopeFloor of the peak,
// raised to the noise floor plus the params' margin; w.snr_db is the peak
// against the noise floor (0, and not known, without one).
double envelope_threshold(const baseband& bb, const rg_analysis_params& p, float peak, fit_window& w) {
  double thr = kEnvelopeFloor * peak;
  const double noise = bb.noise;
  w.snr_db = 0.0f;
  w.snr_known = 0;
  // Digital silence before the onset gives no noise floor (and no infinite SNR).
  if (noise > 0.0) {
    thr = std::max(std::pow(10.0, double(p.noise_margin_db) / 20.0) * noise, thr);
    w.snr_db = float(20.0 * std::log10(peak / noise));
    w.snr_known = 1;
  }
  return thr;
}

// Finds the window from the decimated start: from the start itself when the
// envelope peaks while the filter still rises into the sound (a decaying
// tap), else from the later peak (a sound that swells), to where the
// envelope sinks under its threshold. Returns the error code (0 when there
// is one).
int find_window(const baseband& bb, const rg_analysis_params& p, int start, double taper_cycles, fit_window& w) {
  fit_range r;
  if (const int err = range_of(bb, p, start, r)) return err;
  const float* mag = bb.mag.data();
  int ipk = -1;
  float peak = 0.0f;
  for (int n = r.s; n < r.last; ++n) {
    if (mag[n] > peak) {
      peak = mag[n];
      ipk = n;
    }
  }
  if (ipk < 0 || !(peak > 0.0f) || !std::isfinite(peak)) return RG_ERR_NOTHING;
  const double thr = envelope_threshold(bb, p, peak, w);

  // The window runs from its first point to the first later point under the
  // threshold after which the envelope does not rise again to kNullRise times
  // the threshold, or to last: a beating pair's envelope dips under the
  // threshold at each null and rises again, and a window cut at the first
  // null holds half a beat, whose fall reads as a fast decay of a clean tone.
  auto window_end = [&](int from) {
    int e = r.last;
    float later = 0.0f;  // the largest envelope point after n
    for (int n = r.last - 1; n > from; --n) {
      if (mag[n] < thr && later < kNullRise * thr) e = n;
      later = std::max(later, mag[n]);
    }
    return std::max(e, from + 1);
  };
  // The points before clean see the sound from the start on through only
  // part of the filter; the fit takes them as they are, made from the data
  // after the start alone and fitted with the model passed through the same
  // part of the filter (start_up). For a ring of a few tens of ms they hold
  // most of its energy.
  int w0 = std::max(ipk, r.clean);
  if (p.held_note) {
    w0 = std::max(r.s, kFilterHalf);
  } else if (ipk <= r.clean && taper_cycles > 0.0) {
    w0 = std::max(0, r.s - kStartUpLead);
  }
  // A window from the start holds the span from its first point; its end
  // is looked for from the peak on, past the points still rising into it.
  const bool from_start = w0 < r.clean && !p.held_note;
  if (from_start) r.last = std::min(r.last, w0 + span_points(bb, p));
  const int end = w0 < r.last ? window_end(from_start ? std::max(w0, std::min(ipk, r.clean)) : w0) : w0 + 1;
  w.st = r.st;
  // The data is cut at the start with a smooth rise, not a step: a step
  // lets tones outside the band (the bar's other modes) through the
  // filter's cut sum at a few per cent.
  const double period = bb.rate_d * bb.D / bb.f_mix;
  w.taper = int(std::clamp(std::round(taper_cycles * period), 1.0, double(kTaperMaxPoints * bb.D)));
  // Without a rise the window is fitted as it stands, from its first point.
  w.rise_end = from_start && taper_cycles > 0.0 ? kFilterHalf + int((long(r.st) + w.taper - 1 + bb.D - 1) / bb.D) : w0;
  w.s = r.s;
  w.clean = r.clean;
  w.w0 = w0;
  w.end = end;
  w.peak = peak;
  return w.length() < kMinWindow ? RG_ERR_BRIEF : 0;
}

// The start-up points of a tap's window: their values from the mixed data
// at and after the start.
void make_start_up(const baseband& bb, const rg_analysis_params& p, const fit_window& w, start_up& su) {
  su = start_up{};
  if (p.held_note || w.w0 >= w.rise_end) return;
  const int D = bb.D;
  const int ntaps = int(bb.h.size());
  const long nmix = long(bb.mi.size());
  su.first = w.w0;
  su.clean = std::min(w.rise_end, w.end);
  su.fall.resize(std::size_t(w.taper));
  for (int u = 0; u < w.taper; ++u) {
    const double c = std::cos(std::numbers::pi * (u + 0.5) / (2.0 * w.taper));
    su.fall[std::size_t(u)] = c * c;
  }
  for (int i = 0; i < su.count(); ++i) {
    const long lo = long(su.first + i - kFilterHalf) * D;
    const int k = int(std::clamp(long(w.st) - lo, 0L, long(ntaps)));
    const int k1 = int(std::clamp(nmix - lo, long(k), long(ntaps)));
    double si = 0.0, sq = 0.0;
    if (k1 > k) dot2(bb.h.data() + k, bb.mi.data() + (lo + k), bb.mq.data() + (lo + k), k1 - k, si, sq);
    // What the rise takes away from the first samples after the start.
    const int from = int(std::max(0L, lo + k - w.st));
    for (int j = k; j < k1 && j - k + from < w.taper; ++j) {
      const double g = double(bb.h[std::size_t(j)]) * su.fall[std::size_t(j - k + from)];
      si -= g * bb.mi[std::size_t(lo + j)];
      sq -= g * bb.mq[std::size_t(lo + j)];
    }
    su.z[std::size_t(i)] = cplx(si, sq);
    su.k[std::size_t(i)] = k;
    su.from[std::size_t(i)] = from;
  }
}

// The filter's response to e^(sp i), a tone of pole sp per input sample, at
// the start-up points: for each point q, cut[q] sums its taps from k on,
// each weighted by how far the data has risen there (and dcut[q] the same
// terms times the tap's offset from the filter's centre); all and dall sum
// every tap unweighted. One pass over the taps from the last, the
// exponential advanced by rotation and restarted from exact values every
// 256 taps. False when the sums do not come out finite.
using point_sums = std::array<cplx, kStartUpMax>;

// Sums h(j) e^(sp (j - half)) and the same times (j - half) over taps
// from .. to-1, added to s and ds: four interleaved rotations (the taps of
// a low tone's filter run to tens of thousands), each restarted from exact
// values every 256 of its steps.
template <bool kSlope>
void tap_sums(const std::vector<float>& h, int from, int to, cplx sp, int half, cplx& s, cplx& ds) {
  constexpr int kLanes = 4;
  const cplx step = std::exp(sp * double(kLanes));
  double sr[kLanes] = {}, si[kLanes] = {}, dr[kLanes] = {}, di[kLanes] = {};
  double er[kLanes] = {}, ei[kLanes] = {};
  const double cr = step.real(), ci = step.imag();
  for (int base = from; base < to; base += 256 * kLanes) {
    const int stop = std::min(to, base + 256 * kLanes);
    for (int l = 0; l < kLanes; ++l) {
      const cplx e = std::exp(sp * double(base + l - half));
      er[l] = e.real();
      ei[l] = e.imag();
    }
    int j = base;
    for (; j + kLanes <= stop; j += kLanes) {
      for (int l = 0; l < kLanes; ++l) {
        const double hv = h[std::size_t(j + l)];
        const double tr = hv * er[l], ti = hv * ei[l];
        sr[l] += tr;
        si[l] += ti;
        if constexpr (kSlope) {
          const double off = double(j + l - half);
          dr[l] += off * tr;
          di[l] += off * ti;
        }
        const double nr = er[l] * cr - ei[l] * ci;
        ei[l] = er[l] * ci + ei[l] * cr;
        er[l] = nr;
      }
    }
    for (int l = 0; j < stop; ++j, ++l) {
      const double hv = h[std::size_t(j)];
      const double off = double(j - half);
      sr[l] += hv * er[l];
      si[l] += hv * ei[l];
      dr[l] += off * hv * er[l];
      di[l] += off * hv * ei[l];
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    s += cplx(sr[l], si[l]);
    ds += cplx(dr[l], di[l]);
  }
}

template <bool kSlope>
bool cut_sums(const baseband& bb, const start_up& su, cplx sp, point_sums& cut, point_sums& dcut, cplx& all,
              cplx& dall) {
  const int ntaps = int(bb.h.size());
  const int half = kFilterHalf * bb.D;
  cplx S, dS;
  // The points' sums from the last tap down: each k is smaller than the one
  // before it, and each sum holds the one before.
  int top = ntaps;
  for (int i = 0; i < su.count(); ++i) {
    const int k = std::min(su.k[std::size_t(i)], ntaps);
    if (k < top) {
      tap_sums<kSlope>(bb.h, k, top, sp, half, S, dS);
      top = k;
    }
    cut[std::size_t(i)] = S;
    dcut[std::size_t(i)] = dS;
  }
  if (top > 0) tap_sums<kSlope>(bb.h, 0, top, sp, half, S, dS);
  // The rise: each point's first taps after the start see the sound only in
  // part.
  const int T = int(su.fall.size());
  const cplx fwd = std::exp(sp);
  for (int q = 0; q < su.count(); ++q) {
    const int k = su.k[std::size_t(q)], from = su.from[std::size_t(q)];
    cplx c, dc, ej;
    for (int j = k; j < ntaps && j - k + from < T; ++j) {
      if (((j - k) & 255) == 0) ej = std::exp(sp * double(j - half));
      const cplx t = double(bb.h[std::size_t(j)]) * su.fall[std::size_t(j - k + from)] * ej;
      c += t;
      dc += double(j - half) * t;
      ej *= fwd;
    }
    cut[std::size_t(q)] -= c;
    dcut[std::size_t(q)] -= dc;
  }
  all = S;
  dall = dS;
  return std::isfinite(std::abs(S)) && std::isfinite(std::abs(dS)) && std::abs(S) > 0.0;
}

// The start-up's shape for the single tone prm at reference time tbar. The
// tap is real: beside the tone, the mix holds its mirror image at -2 f_mix
// with the conjugate amplitude, which the whole filter stops but a cut sum
// lets through in part; its share, per unit of conj(C), is mirror.
bool shape_at(const baseband& bb, const start_up& su, const double* prm, double tbar, start_shape& sh) {
  if (su.count() == 0) return true;
  const double D = bb.D;
  const double alpha = prm[2], omega = prm[3];
  point_sums cut{}, dcut{}, mcut{}, mdcut{};
  cplx H, dH, Hm, dHm;
  if (!cut_sums<true>(bb, su, cplx(-alpha, omega) / D, cut, dcut, H, dH)) return false;
  const double mix_per_sample = bb.f_mix / (bb.rate_d * D);  // cycles
  // Without an amplitude (the starting values' shape) there is no mirror.
  const bool mirrored = prm[0] != 0.0 || prm[1] != 0.0;
  if (mirrored && !cut_sums<false>(bb, su, cplx(-alpha, -omega) / D - cplx(0.0, 2.0 * kTwoPi * mix_per_sample), mcut,
                                   mdcut, Hm, dHm)) {
    return false;
  }
  for (int q = 0; q < su.count(); ++q) {
    const std::size_t u = std::size_t(q);
    const int n = su.first + q;
    sh.rho[u] = cut[u] / H;
    sh.drho[u] = (dcut[u] * H - cut[u] * dH) / (H * H);
    double cycles = 2.0 * mix_per_sample * (double(n) * D);
    cycles -= std::floor(cycles);
    sh.mirror[u] =
        std::exp(cplx(-alpha, -omega) * (n - tbar)) * std::polar(1.0, -kTwoPi * cycles) * mcut[u] / std::conj(H);
    if (!std::isfinite(std::abs(sh.rho[u])) || !std::isfinite(std::abs(sh.drho[u])) ||
        !std::isfinite(std::abs(sh.mirror[u]))) {
      return false;
    }
  }
  return true;
}

// The single tone's model at start-up point q: the tone and its mirror.
cplx start_up_model(const single_fit& f, const double* prm, double tbar, int q) {
  const double t = double(f.su.first + q) - tbar;
  const cplx C(prm[0], prm[1]);
  return C * std::exp(cplx(-prm[2], prm[3]) * t) * f.sh.rho[std::size_t(q)] +
         std::conj(C) * f.sh.mirror[std::size_t(q)];
}

// Residual and signal energy of the single tone over the window.
double single_residual(const baseband& bb, const single_fit& f, const double* prm, double tbar) {
  double r = rg_two_tone_residual(bb.I.data(), bb.Q.data(), f.w.risen_from(), f.w.end, prm, tbar);
  for (int q = 0; q < f.su.count(); ++q) r += std::norm(f.su.z[std::size_t(q)] - start_up_model(f, prm, tbar, q));
  return r;
}

double window_energy(const baseband& bb, const single_fit& f) {
  double s = signal_energy(bb.I.data(), bb.Q.data(), f.w.risen_from(), f.w.end);
  for (int q = 0; q < f.su.count(); ++q) s += std::norm(f.su.z[std::size_t(q)]);
  return s;
}

// The window's values as the uncut tone would give them, with their
// magnitude and weight: the start-up points divided by their shape (those
// that see too little of the sound to say anything left out), the others
// as they are.
template <typename Visit>
void uncut_values(const baseband& bb, const single_fit& f, Visit visit) {
  constexpr double kLeastShare = 0.1;
  for (int n = f.w.w0; n < f.w.end; ++n) {
    const int q = n - f.su.first;
    if (q >= 0 && q < f.su.count()) {
      const cplx rho = f.sh.rho[std::size_t(q)];
      const cplx z = f.su.z[std::size_t(q)];
      if (std::abs(rho) >= kLeastShare) visit(n, z / rho, std::abs(z / rho), std::norm(z));
    } else {
      const double m = bb.mag[std::size_t(n)];
      visit(n, cplx(bb.I[std::size_t(n)], bb.Q[std::size_t(n)]), m, m * m);
    }
  }
}

// Starting values from the log-envelope and unwrapped-phase regressions,
// weighted by the envelope squared. False when the window holds no energy.
bool starting_values(const baseband& bb, const single_fit& f, single_tone& m) {
  double sw = 0, swn = 0;
  uncut_values(bb, f, [&](int n, cplx, double, double wt) {
    sw += wt;
    swn += wt * n;
  });
  if (!(sw > 0.0) || !std::isfinite(sw)) return false;
  const double tbar = swn / sw;
  double swtt = 0, swtl = 0, swtp = 0, swl = 0, swp = 0;
  double prev_raw = 0, unwrapped = 0;
  bool first = true;
  uncut_values(bb, f, [&](int n, cplx z, double mag, double wt) {
    const double raw = std::atan2(z.imag(), z.real());
    if (first) {
      unwrapped = raw;
      first = false;
    } else {
      double d = raw - prev_raw;
      if (d > std::numbers::pi) d -= kTwoPi;
      if (d < -std::numbers::pi) d += kTwoPi;
      unwrapped += d;
    }
    prev_raw = raw;
    const double t = n - tbar;
    const double lm = std::log(mag + 1e-30);
    swtt += wt * t * t;
    swtl += wt * t * lm;
    swtp += wt * t * unwrapped;
    swl += wt * lm;
    swp += wt * unwrapped;
  });
  const double A = std::exp(swl / sw);
  const double psi = swp / sw;
  m.tbar = tbar;
  m.prm[0] = A * std::cos(psi);
  m.prm[1] = A * std::sin(psi);
  m.prm[2] = swtt > 0 ? -swtl / swtt : 0.0;
  m.prm[3] = swtt > 0 ? swtp / swtt : 0.0;
  return std::isfinite(m.prm[0]) && std::isfinite(m.prm[1]) && std::isfinite(m.prm[2]) && std::isfinite(m.prm[3]);
}

// The normal equations of the single tone over the window: the part clear
// of the start as in the uncut model, the start-up points through their
// shape, whose change with the pole enters the decay's and frequency's
// derivatives.
void single_normal_equations(const baseband& bb, const single_fit& f, const double* prm, double tbar,
                             std::array<double, 16>& J, std::array<double, 4>& g) {
  normal_equations<1>(bb.I.data(), bb.Q.data(), f.w.risen_from(), f.w.end, prm, tbar, J, g);
  const double D = bb.D;
  for (int q = 0; q < f.su.count(); ++q) {
    const std::size_t u = std::size_t(q);
    const double t = double(f.su.first + q) - tbar;
    const cplx E = std::exp(cplx(-prm[2], prm[3]) * t);
    const cplx F = cplx(prm[0], prm[1]) * E;
    const cplx rho = f.sh.rho[u], drho = f.sh.drho[u], U = f.sh.mirror[u];
    const cplx r = f.su.z[u] - F * rho - cplx(prm[0], -prm[1]) * U;
    // The mirror's change with the pole is left out: it is a few per cent
    // of these points' value, and its amplitude's part is kept exactly.
    const cplx d[4] = {E * rho + U, cplx(0, 1) * (E * rho - U), -t * F * rho - F * drho / D,
                       cplx(0, 1) * (t * F * rho + F * drho / D)};
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) J[std::size_t(a * 4 + b)] += (std::conj(d[a]) * d[b]).real();
      g[std::size_t(a)] += (std::conj(d[a]) * r).real();
    }
  }
}

// Gauss-Newton on (c, s, alpha, omega), at most kGaussNewtonMax steps; a step
// that cannot be solved or leaves the numbers keeps the values as they are.
// The start-up's shape follows the pole at every step and is left at the
// final one.
void gauss_newton(const baseband& bb, single_fit& f) {
  single_tone& m = f.m;
  for (int it = 0; it < kGaussNewtonMax; ++it) {
    std::array<double, 16> J;
    std::array<double, 4> g;
    single_normal_equations(bb, f, m.prm, m.tbar, J, g);
    for (int a = 0; a < 4; ++a) J[std::size_t(a * 4 + a)] *= kDiagonalLoad;
    if (!solve<4>(J, g)) break;
    double next[4];
    bool finite = true;
    for (int a = 0; a < 4; ++a) {
      next[a] = m.prm[a] + g[std::size_t(a)];
      finite = finite && std::isfinite(next[a]);
    }
    if (!finite) break;
    // A step this small moves the shape along its derivative to within
    // 1e-10 of it (the mirror, a few per cent of these points, to within
    // 1e-6 of itself); a larger one takes the pass over the filter again.
    constexpr double kShapeStep = 1e-5;
    if (std::fabs(g[2]) < kShapeStep && std::fabs(g[3]) < kShapeStep) {
      const cplx dsp = cplx(-g[2], g[3]) / double(bb.D);
      for (int q = 0; q < f.su.count(); ++q) f.sh.rho[std::size_t(q)] += f.sh.drho[std::size_t(q)] * dsp;
    } else {
      start_shape sh = f.sh;
      if (!shape_at(bb, f.su, next, m.tbar, sh)) break;
      f.sh = sh;
    }
    std::copy(next, next + 4, m.prm);
    if (std::fabs(g[2]) < kSettledStep && std::fabs(g[3]) < kSettledStep) break;
  }
}

// The fit's result fields and strength score; returns the error code (0
// when the fit holds).
int score_fit(const baseband& bb, const rg_analysis_params& p, single_fit& f, rg_analysis& res, double& score) {
  const fit_window& w = f.w;
  const single_tone& m = f.m;
  f.R = single_residual(bb, f, m.prm, m.tbar);
  f.S = window_energy(bb, f);
  const double df = offset_hz(bb, m.omega());
  if (!(std::fabs(df) <= kMaxShiftOfB * bb.B) || !(f.S > 0.0) || !std::isfinite(f.R) || !std::isfinite(f.S)) {
    return RG_ERR_NO_TONE;
  }
  const double rate_d = bb.rate_d;
  const int L = w.length();
  res.freq_hz = bb.f_mix + df;
  res.fit_quality = float(std::max(0.0, 1.0 - f.R / f.S));
  res.decay_ms = float(decay_ms_of(m.alpha(), rate_d));
  res.snr_db = w.snr_db;
  res.snr_known = w.snr_known;
  res.cycles_used = float(L * res.freq_hz / rate_d);
  res.window_ms = float(L * 1000.0 / rate_d);
  res.valid = 1;
  // A decaying tap's strength is the energy of its envelope; a steady tone's
  // that of its window.
  if (m.alpha() > kSteadyAlpha && !p.held_note) {
    score = envelope_energy(w.peak, m.alpha(), rate_d);
  } else {
    score = L * (w.peak * w.peak) / rate_d;
  }
  return 0;
}

// One single-tone fit from sample `start`, the data rising over
// taper_cycles of the tone's periods (0: the window clear of the start);
// returns the error code (0 when the fit holds).
int fit_once(const baseband& bb, const rg_analysis_params& p, int start, double taper_cycles, rg_analysis& res,
             double& score, single_fit& f) {
  if (const int err = find_window(bb, p, start, taper_cycles, f.w)) return err;
  make_start_up(bb, p, f.w, f.su);
  // The start-up's shape at a steady tone on the mix gives the starting
  // values; Gauss-Newton takes it on from their pole.
  const double steady[8] = {};
  if (!shape_at(bb, f.su, steady, 0.0, f.sh) || !starting_values(bb, f, f.m)) return RG_ERR_NOTHING;
  if (!shape_at(bb, f.su, f.m.prm, f.m.tbar, f.sh)) return RG_ERR_NOTHING;
  gauss_newton(bb, f);
  if (const int err = score_fit(bb, p, f, res, score)) return err;
  f.from_clean = res.fit_quality;
  if (!p.held_note && f.w.clean != f.w.w0 && f.w.clean < f.w.end) {
    const double R = rg_two_tone_residual(bb.I.data(), bb.Q.data(), f.w.clean, f.w.end, f.m.prm, f.m.tbar);
    const double S = signal_energy(bb.I.data(), bb.Q.data(), f.w.clean, f.w.end);
    if (S > 0.0 && std::isfinite(R)) f.from_clean = std::max(0.0, std::min(f.from_clean, 1.0 - R / S));
  }
  return 0;
}

// The noise power the start-up points' residual holds: each point's share
// of the envelope's noise, the share its taps, weighted by the data's rise,
// pass of the whole filter's. The envelope's noise is the pre-roll's, or
// where there is none (and by_residual) the residual per point of the part
// clear of the start. Negative when neither tells.
double start_up_noise(const baseband& bb, const single_fit& f, bool by_residual) {
  double n2 = bb.noise * bb.noise;
  if (!(n2 > 0.0)) {
    if (!by_residual) return -1.0;
    const int from = f.w.risen_from(), L = f.w.end - from;
    if (L < kMinWindow) return -1.0;
    n2 = rg_two_tone_residual(bb.I.data(), bb.Q.data(), from, f.w.end, f.m.prm, f.m.tbar) / L;
  }
  const int ntaps = int(bb.h.size()), T = int(f.su.fall.size());
  double seen = 0.0;
  for (int q = 0; q < f.su.count(); ++q) {
    const int k = f.su.k[std::size_t(q)], from = f.su.from[std::size_t(q)];
    for (int j = k; j < ntaps; ++j) {
      const int u = j - k + from;
      const double g = double(bb.h[std::size_t(j)]) * (u < T ? 1.0 - f.su.fall[std::size_t(u)] : 1.0);
      seen += g * g;
    }
  }
  return n2 * seen / noise_gain(bb.h);
}

// Whether the start-up points fit as well as the noise lets them.
bool start_up_holds(const baseband& bb, const single_fit& f, bool by_residual) {
  if (f.su.count() == 0) return true;
  const double noise = start_up_noise(bb, f, by_residual);
  if (!(noise >= 0.0)) return false;  // nothing to judge the start-up by: the window clear of it
  double R = 0.0;
  for (int q = 0; q < f.su.count(); ++q)
    R += std::norm(f.su.z[std::size_t(q)] - start_up_model(f, f.m.prm, f.m.tbar, q));
  return R <= kStartUpNoise * noise;
}

// One single-tone fit from sample `start`; returns the error code (0 when
// the fit holds). A decaying tap is fitted from its start wherever the
// start-up points fit as the noise lets them: a tone the model does not
// hold, another mode near this one, shows there first. A longer rise, then
// a window clear of the start, keeps it out; the longer rise only where the
// ring outlasts it (a rise longer than the ring's time constant leaves the
// fit too little of the ring to measure: at 110 Hz, 5 ms, seven times the
// noise's scatter). After a silent pre-roll struck metal is not judged by
// its own residual: its partials split into pairs the single-tone model
// does not hold, so that residual is the model's error, not noise, and it
// let the start-up points in after silence but not after a pre-roll with
// the faintest trace of sound in it: one strike read two ways, 16 c or an
// octave apart.
int fit_single(const baseband& bb, const rg_analysis_params& p, int start, rg_analysis& res, double& score,
               single_fit& f) {
  const bool by_residual = !p.split_partials;
  if (!p.held_note) {
    double ring_s = -1.0;  // the first fit's ringing time; negative when it failed
    for (double cycles : kTaperCycles) {
      if (cycles != kTaperCycles[0] && !(cycles / bb.f_mix <= ring_s)) break;
      rg_analysis r = res;
      double sc = 0.0;
      single_fit g;
      const int err = fit_once(bb, p, start, cycles, r, sc, g);
      if (err == 0 && start_up_holds(bb, g, by_residual) && r.freq_hz * r.decay_ms * 0.001 >= kStartUpMinCycles) {
        res = r;
        score = sc;
        f = std::move(g);
        return 0;
      }
      if (cycles == kTaperCycles[0] && err == 0) ring_s = double(r.decay_ms) * 0.001;
    }
  }
  return fit_once(bb, p, start, 0.0, res, score, f);
}

// What a fit measures: the tap, the params, the rate and the candidate.
struct tap_input {
  const float* x;
  int count;
  rg_analysis_params p;
  double rate;
  double f0;
};

// Chooses the band (at least `least` Hz wide when that is above 0) and makes
// the baseband for a fit from `start`: enough decimated values for the first
// fit and, when it may follow, the contact re-measurement (a later start, the
// same baseband); a window's span begins at most 5 points after its
// decimated start, and two more points follow its end. Returns the error
// code (0 when the baseband holds something to fit).
int prepare_baseband(const tap_input& in, double f0, int start, double least, baseband& bb) {
  const rg_analysis_params& p = in.p;
  choose_band(bb, p, in.count, in.rate, f0, least);
  if (bb.ndec - kFilterHalf <= std::max(start, bb.pre) / bb.D) return RG_ERR_NOTHING;  // nothing after the start
  const bool contact = p.skip_contact && !p.held_note;
  const int contact_max = int(std::trunc(0.001 * kContactMaxMs * in.rate + 0.5));
  const long s_far = (long(std::max(start, bb.pre)) + (contact ? contact_max : 0)) / bb.D;
  const long want = s_far + span_points(bb, p) + 8;
  if (!make_baseband(in.x, in.count, in.rate, f0, bb, want < bb.ndec ? int(want) : bb.ndec)) return RG_ERR_MEMORY;
  return 0;
}

// A single fit on another baseband of the same tap: centred on f0, at least
// `least` Hz wide. False when it does not hold; bb, f, res and score are
// then unchanged.
bool refit(const tap_input& in, double f0, int start, double least, baseband& bb, single_fit& f, rg_analysis& res,
           double& score) {
  baseband other;
  if (prepare_baseband(in, f0, start, least, other) != 0) return false;
  rg_analysis r = res;
  single_fit fo;
  double sc = 0.0;
  if (fit_single(other, in.p, start, r, sc, fo) != 0) return false;
  bb = std::move(other);
  f = fo;
  res = r;
  score = sc;
  return true;
}

// A fit that landed far from the mix found its tone near the band's edge,
// where the filter weakens it and a partner beyond it: the coarse peak of a
// beating pair can lie off both tones. Where close tones are looked for, the
// tone is measured again with the band centred on it.
void recentre(const tap_input& in, int start, baseband& bb, single_fit& f, rg_analysis& res, double& score) {
  if (std::fabs(res.freq_hz - bb.f_mix) > kRecentreOfB * bb.B) refit(in, res.freq_hz, start, 0.0, bb, f, res, score);
}

// A tone too brief for 8 points in its band: decimated less, in the widest
// band the tone allows, its decay spans more points and the window may
// hold enough of them. The fit counts
// only when it found the tone of the first band, not a neighbour the wider
// band let in. Returns the error code.
int fit_brief_ringer(const tap_input& in, int start, baseband& bb, single_fit& f, rg_analysis& res, double& score) {
  const double widest = kMaxBandOfF0 * in.f0;
  if (!(bb.B < widest)) return RG_ERR_BRIEF;
  baseband wide;
  single_fit fw;
  rg_analysis r = res;
  double sc = 0.0;
  if (!refit(in, in.f0, start, widest, wide, fw, r, sc)) return RG_ERR_BRIEF;
  if (!(std::fabs(r.freq_hz - in.f0) <= kMaxShiftOfB * bb.B)) return RG_ERR_BRIEF;
  bb = std::move(wide);
  f = fw;
  res = r;
  score = sc;
  return 0;
}

// Energy of tone k of a two-tone parameter set.
double tone_energy(const double prm[8], int k) {
  const double* t = prm + 4 * k;
  return (t[0] * t[0] + t[1] * t[1]) / (2.0 * std::max(t[2], kSteadyAlpha));
}

// Index (0 or 1) of the stronger tone of a two-tone parameter set.
int stronger_of(const double prm[8]) { return tone_energy(prm, 1) > tone_energy(prm, 0) ? 1 : 0; }

// Frequency of tone k of a two-tone parameter set.
double tone_hz(const baseband& bb, const double prm[8], int k) { return bb.f_mix + offset_hz(bb, prm[4 * k + 3]); }

// The region a pair is fitted over, with the single tone's residual and the
// signal energy there: clear of the filter's start-up when the window begins
// inside it and enough is left; from the first clean point when the window
// begins at a late peak (the beat's rise to it is part of the pair); else the
// fit window itself.
struct pair_region {
  int r0 = 0, end = 0;
  double R1 = 0, S1 = 0;
  int length() const { return end - r0; }
};

pair_region region_of(const baseband& bb, const single_fit& f) {
  const int w0 = f.w.clean_from();
  pair_region g{w0, f.w.end, f.R, f.S};
  const int settled = f.w.s + kFilterHalf;
  int r0 = w0 != f.w.w0 ? w0 : -1;  // the pair's model knows nothing of the start-up
  if (w0 <= settled && (f.w.end - 1) - settled >= kPairMinPoints) r0 = settled + 1;
  if (f.w.w0 > f.w.clean && f.w.end - f.w.clean >= kPairMinPoints) r0 = f.w.clean;
  if (r0 >= 0) {
    g.r0 = r0;
    g.R1 = rg_two_tone_residual(bb.I.data(), bb.Q.data(), g.r0, g.end, f.m.prm, f.m.tbar);
    g.S1 = signal_energy(bb.I.data(), bb.Q.data(), g.r0, g.end);
  }
  return g;
}

// A two-tone fit started from the single fit, over first .. end-1.
bool fit_pair(const baseband& bb, const single_fit& f, int first, int end, double prm[8], double& residual) {
  const double band = kTwoPi * bb.B / bb.rate_d;
  return rg_fit_two_tones(bb.I.data(), bb.Q.data(), first, end, prm, &residual, f.m.tbar, f.m.alpha(), f.m.omega(),
                          f.m.omega(), band) != 0;
}

// Whether a fitted pair explains the beating clearly: it halves the residual
// and fits well, both tones decay and lie in the band, and neither is lost
// under the other.
bool pair_explains(const baseband& bb, const pair_region& g, const double prm[8], double R2) {
  const double E1 = tone_energy(prm, 0), E2 = tone_energy(prm, 1);
  const double fit2 = 1.0 - R2 / g.S1;
  return R2 <= kPairResidualGain * g.R1 && prm[2] > 0.0 && prm[6] > 0.0 && fit2 >= kPairMinFit &&
         std::fabs(offset_hz(bb, prm[3])) <= bb.B && std::fabs(offset_hz(bb, prm[7])) <= bb.B &&
         std::min(E1, E2) >= kPairWeakest * std::max(E1, E2) && tone_hz(bb, prm, 0) > 0.0 && tone_hz(bb, prm, 1) > 0.0;
}

// Whether its tones stand far enough apart to be reported as two. A bar's
// beating second tone is another mode near it, 15 cents off or more; the
// split partials of a bell, crotale or pan lie a few hertz apart or less,
// and a pair is told apart by how much of its beat the region holds: half
// a beat bends the envelope and the phase more than one tone can follow.
bool pair_apart(const baseband& bb, const pair_region& g, const double prm[8], bool split) {
  const double f1 = tone_hz(bb, prm, 0), f2 = tone_hz(bb, prm, 1);
  if (std::fabs(rg_cents(f1, f2)) >= kPairMinCents) return true;
  return split && std::fabs(f1 - f2) * g.length() / bb.rate_d >= kSplitMinBeats;
}

// Whether the pair holds on the first part of the region as well: its
// stronger tone comes out at the same frequency there.
bool pair_holds_early(const baseband& bb, const single_fit& f, const pair_region& g, double f_strong) {
  const int part = int(std::trunc(kPairHoldPart * g.length()));
  double prm[8], residual = 0;
  if (part < kPairHoldMinPoints || !fit_pair(bb, f, g.r0, g.r0 + part, prm, residual)) return false;
  const double fp = tone_hz(bb, prm, stronger_of(prm));
  return fp > 0.0 && std::fabs(rg_cents(fp, f_strong)) <= kPairHoldCents;
}

// The low-pass's gain for a tone of decay alpha and offset omega (per
// decimated point): a decaying exponential e^(s m) in, with s = (-alpha +
// j omega) / D per input sample, comes out as H(s) e^(s m), H(s) = sum of
// h(k) e^(s (k - 4D)). A tone off the centre, and more one that decays fast,
// is weakened by it; the band's edge by 6 dB.
double filter_gain(const baseband& bb, double alpha, double omega) {
  const cplx sp = cplx(-alpha, omega) / double(bb.D);
  const int half = kFilterHalf * bb.D;
  const cplx step = std::exp(sp);
  cplx H, e;
  for (int k = 0; k < int(bb.h.size()); ++k) {
    if ((k & 255) == 0) e = std::exp(sp * double(k - half));  // restarted from exact values
    H += double(bb.h[std::size_t(k)]) * e;
    e *= step;
  }
  return std::abs(H);
}

// Reports an accepted pair through its stronger tone, the weaker one as the
// close tone; their level ratio is that of the sound, the filter's gain for
// each taken out. False (and nothing changed) when a field would not be
// finite.
bool report_pair(const baseband& bb, const single_fit& f, const pair_region& g, const double prm[8], double R2,
                 rg_analysis& res, double& score) {
  const double rate_d = bb.rate_d;
  const int strong = stronger_of(prm);
  const double* ts = prm + 4 * strong;
  const double* tw = prm + 4 * (1 - strong);
  const double f_strong = tone_hz(bb, prm, strong);
  // The onset's time in the model, for the two tones' levels there: where
  // two tones decay at different rates, a point's error in it is the ratio
  // of their decays over a point (1 dB at 110 Hz for rings of 0.15 and 0.1 s).
  const double t_on = double(bb.pre) / bb.D - f.m.tbar;
  const double as = std::hypot(ts[0], ts[1]) * std::exp(-ts[2] * t_on) / filter_gain(bb, ts[2], ts[3]);
  const double aw = std::hypot(tw[0], tw[1]) * std::exp(-tw[2] * t_on) / filter_gain(bb, tw[2], tw[3]);
  rg_analysis r = res;
  r.close_state = RG_CLOSE_FOUND;
  r.single_fit = res.fit_quality;
  r.freq_hz = f_strong;
  r.decay_ms = float(decay_ms_of(ts[2], rate_d));
  r.fit_quality = float(1.0 - R2 / g.S1);
  r.cycles_used = float(g.length() * f_strong / rate_d);
  r.close_hz = tone_hz(bb, prm, 1 - strong);
  r.close_decay_ms = float(decay_ms_of(tw[2], rate_d));
  r.close_db = float(20.0 * std::log10(std::max(aw, 1e-30) / std::max(as, 1e-30)));
  const double sc = envelope_energy(f.w.peak, ts[2], rate_d);
  if (!std::isfinite(r.freq_hz) || !std::isfinite(r.close_hz) || !std::isfinite(r.close_db) || !std::isfinite(sc)) {
    return false;
  }
  res = r;
  score = sc;
  return true;
}

// Whether a fit is worth the close-tone stage.
bool wants_close_stage(const rg_analysis_params& p, const single_fit& f) {
  return p.check_close && !p.held_note && f.from_clean < kCleanFit;
}

// Tries the two-tone model on a poor single fit: an accepted pair replaces
// the result; otherwise a fit below kUncertainFit marks close tones uncertain,
// also where the window holds too few points for a pair's eight parameters
// (a low tone's second holds a dozen): its beating is still there.
void close_tone_stage(const baseband& bb, const single_fit& f, bool split, rg_analysis& res, double& score) {
  const pair_region g = region_of(bb, f);
  double prm[8], R2 = 0;
  const bool fitted = g.length() >= kPairMinPoints && g.S1 > 0.0 && fit_pair(bb, f, g.r0, g.end, prm, R2);
  const bool clear =
      fitted && pair_explains(bb, g, prm, R2) && pair_holds_early(bb, f, g, tone_hz(bb, prm, stronger_of(prm)));
  if (clear && pair_apart(bb, g, prm, split) && report_pair(bb, f, g, prm, R2, res, score)) return;
  // Uncertain: a poor single fit, or a pair that is clear but too close to
  // report as two (a weak partner beating slowly leaves the single fit good).
  if (!(f.from_clean < kUncertainFit) && !clear) return;
  res.close_state = RG_CLOSE_UNCERTAIN;
  // One tone's decay fitted to a beating envelope follows the beats, not the
  // ring. Where two decaying tones explain the sound, the stronger one's
  // decay is the ring's. Split partials are looked for at every peak of a
  // strike's spectrum, in noise too, where a pair fits a few points as well:
  // there only a pair that explains the sound and holds on its first part
  // gives the decay.
  if (fitted && (clear || !split) && prm[2] > 0.0 && prm[6] > 0.0 && 1.0 - R2 / g.S1 >= kPairMinFit) {
    res.decay_ms = float(decay_ms_of(prm[4 * stronger_of(prm) + 2], bb.rate_d));
  }
}

// The close-tone stage for a fit from `start`. A low tone's window holds a
// dozen points (13 in the second of a 55 Hz tone), fewer than a pair's eight
// parameters and its check need; a band widened so that the same stretch
// holds kPairDensePoints gives them (the pair is told apart by the stretch's
// length, not by the band). Its pair, when accepted, is the result; an
// uncertain one marks this fit and gives it its ringing time.
void close_tones(const tap_input& in, int start, const baseband& bb, const single_fit& f, rg_analysis& res,
                 double& score) {
  if (!wants_close_stage(in.p, f)) return;
  if (f.w.clean_length() < kPairNeedPoints && bb.B < kMaxBandOfF0 * in.f0) {
    baseband dense;
    single_fit fd;
    rg_analysis r = res;
    double sc = 0.0;
    const double least = bb.B * kPairDensePoints / std::max(1, f.w.clean_length());
    if (refit(in, bb.f_mix, start, least, dense, fd, r, sc) && wants_close_stage(in.p, fd)) {
      close_tone_stage(dense, fd, in.p.split_partials != 0, r, sc);
      if (r.close_state == RG_CLOSE_FOUND) {
        res = r;
        score = sc;
        return;
      }
      if (r.close_state == RG_CLOSE_UNCERTAIN || f.from_clean < kUncertainFit) {
        res.close_state = RG_CLOSE_UNCERTAIN;
        if (!in.p.split_partials) res.decay_ms = r.decay_ms;
      }
      return;
    }
  }
  close_tone_stage(bb, f, in.p.split_partials != 0, res, score);
}

bool result_finite(const rg_analysis& r) {
  return std::isfinite(r.freq_hz) && std::isfinite(r.coarse_hz) && std::isfinite(r.decay_ms) &&
         std::isfinite(r.snr_db) && std::isfinite(r.fit_quality) && std::isfinite(r.cycles_used) &&
         std::isfinite(r.window_ms) && std::isfinite(r.close_hz) && std::isfinite(r.close_decay_ms) &&
         std::isfinite(r.close_db) && std::isfinite(r.single_fit) && std::isfinite(r.contact_skip_ms);
}

void fail(rg_analysis& res, double& score, int error) {
  const double coarse = res.coarse_hz;
  res = rg_analysis{};
  res.coarse_hz = std::isfinite(coarse) ? coarse : 0.0;
  res.error = error;
  score = 0.0;
}

// The contact re-measurement: the same baseband fitted again from a few ms
// later, past the mallet's contact sound, with its own close-tone stage.
// True when it replaced the result.
bool remeasure_past_contact(const tap_input& in, const baseband& bb, int start, rg_analysis& res, double& score) {
  if (!(res.decay_ms > 0.0f)) return false;
  const double skip = std::min(kContactMaxMs, kContactOfDecay * double(res.decay_ms));
  if (!(skip >= kContactMinMs)) return false;
  const int later = std::max(start, bb.pre) + int(std::trunc(0.001 * skip * in.rate + 0.5));
  rg_analysis r{};
  r.coarse_hz = in.f0;
  double sc = 0.0;
  single_fit f;
  if (fit_single(bb, in.p, later, r, sc, f) != 0) return false;
  close_tones(in, later, bb, f, r, sc);
  r.contact_skip_ms = float(skip);
  if (!result_finite(r) || !std::isfinite(sc)) return false;
  res = r;
  score = sc;
  return true;
}

// Linear least squares for C1, C2 with the poles fixed. False when the
// normal equations are (nearly) singular.
bool amplitudes(const float I[], const float Q[], int first, int end, double prm[8], double tbar) {
  pole_walk e1 = walk_of(prm, 0, first, tbar);
  pole_walk e2 = walk_of(prm, 1, first, tbar);
  normal_2x2 ne;
  for (int n = first; n < end; ++n, e1.advance(), e2.advance()) ne.add(e1.value(), e2.value(), cplx(I[n], Q[n]));
  cplx C1, C2;
  if (!ne.solve(C1, C2)) return false;
  prm[0] = C1.real();
  prm[1] = C1.imag();
  prm[4] = C2.real();
  prm[5] = C2.imag();
  return std::isfinite(prm[0]) && std::isfinite(prm[1]) && std::isfinite(prm[4]) && std::isfinite(prm[5]);
}

// Levenberg-Marquardt on all eight parameters from prm; returns the final
// residual (prm updated).
double levenberg_marquardt(const float I[], const float Q[], int first, int end, double prm[8], double tbar) {
  double res = rg_two_tone_residual(I, Q, first, end, prm, tbar);
  double lambda = kLmStart;
  for (int it = 0; it < kLmIterations; ++it) {
    std::array<double, 64> JtJ;
    std::array<double, 8> Jtr;
    normal_equations<2>(I, Q, first, end, prm, tbar, JtJ, Jtr);
    for (;;) {
      std::array<double, 64> A = JtJ;
      std::array<double, 8> step = Jtr;
      for (int a = 0; a < 8; ++a) A[std::size_t(a * 9)] *= 1.0 + lambda;
      if (solve<8>(A, step)) {
        double trial[8];
        for (int a = 0; a < 8; ++a) trial[a] = prm[a] + step[std::size_t(a)];
        const double rt = rg_two_tone_residual(I, Q, first, end, trial, tbar);
        if (rt < res) {
          std::copy(trial, trial + 8, prm);
          res = rt;
          lambda = std::max(kLmShrink * lambda, kLmMinDamping);
          if (std::fabs(step[2]) < kLmSettledStep && std::fabs(step[3]) < kLmSettledStep &&
              std::fabs(step[6]) < kLmSettledStep && std::fabs(step[7]) < kLmSettledStep) {
            return res;
          }
          break;
        }
      }
      lambda *= kLmGrow;
      if (lambda > kLmMaxDamping) return res;
    }
  }
  return res;
}

// The linear-prediction (Prony) start: z(n) ~ p1 z(n-1) + p2 z(n-2); the
// roots of l^2 - p1 l - p2 are the two poles. False when it cannot be used.
bool prony_start(const float I[], const float Q[], int first, int end, double prm[8]) {
  normal_2x2 ne;
  for (int n = first + 2; n < end; ++n) {
    ne.add(cplx(I[n - 1], Q[n - 1]), cplx(I[n - 2], Q[n - 2]), cplx(I[n], Q[n]));
  }
  cplx p1, p2;
  if (!ne.solve(p1, p2)) return false;
  const cplx disc = p1 * p1 + 4.0 * p2;
  const cplx root = std::polar(std::sqrt(std::abs(disc)), 0.5 * std::arg(disc));
  const cplx l1 = 0.5 * (p1 + root), l2 = 0.5 * (p1 - root);
  if (!(std::abs(l1) > 0.0 && std::abs(l2) > 0.0 && std::isfinite(std::abs(l1)) && std::isfinite(std::abs(l2)))) {
    return false;
  }
  const double start[8] = {0, 0, -std::log(std::abs(l1)), std::arg(l1), 0, 0, -std::log(std::abs(l2)), std::arg(l2)};
  std::copy(start, start + 8, prm);
  return true;
}

// Fits the amplitudes to a start's poles, then all eight parameters; false
// when the start cannot be used.
bool refine_start(const float I[], const float Q[], int first, int end, double tbar, double prm[8], double& residual) {
  if (!amplitudes(I, Q, first, end, prm, tbar)) return false;
  if (!std::isfinite(rg_two_tone_residual(I, Q, first, end, prm, tbar))) return false;
  residual = levenberg_marquardt(I, Q, first, end, prm, tbar);
  if (!std::isfinite(residual)) return false;
  for (int k = 0; k < 8; ++k) {
    if (!std::isfinite(prm[k])) return false;
  }
  return true;
}

}  // namespace

double rg_two_tone_residual(const float I[], const float Q[], int first, int end, const double params[8], double tbar) {
  if (!I || !Q || !params || end <= first) return 0.0;
  const cplx C1(params[0], params[1]), C2(params[4], params[5]);
  const bool second = C2 != cplx(0, 0);
  pole_walk e1 = walk_of(params, 0, first, tbar);
  pole_walk e2 = walk_of(params, 1, first, tbar);
  double r = 0.0;
  for (int n = first; n < end; ++n, e1.advance(), e2.advance()) {
    cplx m = C1 * e1.value();
    if (second) m += C2 * e2.value();
    r += std::norm(cplx(I[n], Q[n]) - m);
  }
  return r;
}

int rg_fit_two_tones(const float I[], const float Q[], int first, int end, double out[8], double* residual, double tbar,
                     double alpha, double omega, double omega_main, double band) {
  (void)omega;
  if (!I || !Q || !out || first < 0 || end - first < 3) return 0;
  double best[8] = {};
  double best_res = 0.0;
  bool have = false;
  auto consider = [&](double prm[8]) {
    double r = 0.0;
    if (!refine_start(I, Q, first, end, tbar, prm, r)) return;
    if (!have || r < best_res) {
      std::copy(prm, prm + 8, best);
      best_res = r;
      have = true;
    }
  };
  double prony[8];
  if (prony_start(I, Q, first, end, prony)) consider(prony);
  // The split of the single fit: its decay, a quarter band either side.
  const double a = alpha > 0.0 ? alpha : kSplitAlpha;
  double split[8] = {0, 0, a, omega_main - band / 4, 0, 0, a, omega_main + band / 4};
  consider(split);
  if (!have) return 0;
  std::copy(best, best + 8, out);
  if (residual) *residual = best_res;
  return 1;
}

void rg_fit_tone(const float samples[], int count, const rg_analysis_params* params, int start, rg_analysis* result,
                 double* score, double rate, double f0) {
  double score_dummy = 0.0;
  double& sc = score ? *score : score_dummy;
  sc = 0.0;
  if (!result) return;
  rg_analysis& res = *result;
  res = rg_analysis{};
  res.coarse_hz = std::isfinite(f0) ? f0 : 0.0;
  const rg_analysis_params p = rg_analysis_params_or_defaults(params);
  if (!samples || count <= 0 || !(rate > 0.0) || !std::isfinite(rate) || !(f0 > 0.0) || !std::isfinite(f0)) {
    res.error = RG_ERR_NOTHING;
    return;
  }
  if (start < 0) start = 0;

  const tap_input in{samples, count, p, rate, f0};
  baseband bb;
  if (const int err = prepare_baseband(in, f0, start, 0.0, bb)) {
    res.error = err;
    return;
  }
  single_fit f;
  int err = fit_single(bb, p, start, res, sc, f);
  if (err == 0 && p.check_close && !p.held_note) recentre(in, start, bb, f, res, sc);
  if (err == RG_ERR_BRIEF && !p.held_note) err = fit_brief_ringer(in, start, bb, f, res, sc);
  if (err) {
    fail(res, sc, err);
    return;
  }
  if (p.skip_contact && !p.held_note && remeasure_past_contact(in, bb, start, res, sc)) return;
  close_tones(in, start, bb, f, res, sc);
  if (!result_finite(res) || !std::isfinite(sc)) fail(res, sc, RG_ERR_NO_TONE);
}
