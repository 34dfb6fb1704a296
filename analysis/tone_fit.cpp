#include "analysis/tone_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/cents.h"

namespace {

using cplx = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Gaussian elimination with partial pivoting on an n x n row-major matrix;
// the solution replaces b. False when a pivot is below 1e-300 in magnitude.
template <int N>
bool solve(std::array<double, N * N>& a, std::array<double, N>& b) {
  for (int col = 0; col < N; ++col) {
    int piv = col;
    for (int r = col + 1; r < N; ++r) {
      if (std::fabs(a[r * N + col]) > std::fabs(a[piv * N + col])) piv = r;
    }
    if (!(std::fabs(a[piv * N + col]) >= 1e-300)) return false;
    if (piv != col) {
      for (int k = 0; k < N; ++k) std::swap(a[col * N + k], a[piv * N + k]);
      std::swap(b[col], b[piv]);
    }
    for (int r = col + 1; r < N; ++r) {
      const double f = a[r * N + col] / a[col * N + col];
      if (f == 0.0) continue;
      for (int k = col; k < N; ++k) a[r * N + k] -= f * a[col * N + k];
      b[r] -= f * b[col];
    }
  }
  for (int r = N - 1; r >= 0; --r) {
    double v = b[r];
    for (int k = r + 1; k < N; ++k) v -= a[r * N + k] * b[k];
    b[r] = v / a[r * N + r];
  }
  for (double v : b) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// e^(p (n - tbar)) for n = first, first + 1, ...: by rotation, restarted from
// an exact exponential every 128 steps so that long windows keep full
// double accuracy.
class pole_walk {
 public:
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
  int first_;
  double tbar_;
  int n_ = 0;
  cplx v_;
};

cplx pole_of(double alpha, double omega) { return cplx(-alpha, omega); }

// The decimated baseband of one candidate.
struct baseband {
  int D = 1;
  int ndec = 0;      // count / D
  int produced = 0;  // decimated values computed, from index 0
  double rate_d = 0;
  double f_mix = 0;
  double B = 0;
  int pre = 0;
  std::vector<float> I, Q, mag;
};

// Sums h[k] * a[k] and h[k] * b[k]: eight float lanes within blocks of 256
// terms, blocks added in double, so long filters keep their precision and
// the loop still vectorises.
void dot2(const float* h, const float* a, const float* b, int n, double& sa, double& sb) {
  double da = 0.0, db = 0.0;
  for (int k = 0; k < n;) {
    const int m = std::min(n - k, 256);
    float la[8] = {}, lb[8] = {};
    int j = 0;
    for (; j + 8 <= m; j += 8) {
      for (int l = 0; l < 8; ++l) {
        la[l] += h[k + j + l] * a[k + j + l];
        lb[l] += h[k + j + l] * b[k + j + l];
      }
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

// Mixes, filters and decimates samples [0, count) around f0, producing the
// decimated values 0 .. want-1 (want <= ndec). False when memory is short.
bool make_baseband(const float x[], int count, double rate, double f0, baseband& bb, int want) {
  const int D = bb.D;
  const int ntaps = 8 * D + 1;
  const int nmix = want < bb.ndec ? std::min(D * (want + 3) + 1, count) : count;
  try {
    std::vector<float> h(static_cast<std::size_t>(ntaps));
    std::vector<float> mi(static_cast<std::size_t>(nmix)), mq(static_cast<std::size_t>(nmix));
    bb.I.assign(std::size_t(bb.ndec) + 1, 0.0f);
    bb.Q.assign(std::size_t(bb.ndec) + 1, 0.0f);
    bb.mag.assign(std::size_t(bb.ndec) + 1, 0.0f);

    // Windowed-sinc low-pass, unit gain at 0 Hz. The sine of the sinc and
    // the window's cosines advance by rotation in double, restarted from
    // exact values every 256 taps.
    {
      std::vector<double> hd(static_cast<std::size_t>(ntaps));
      const double fc = bb.B / rate;
      const double len = 8.0 * D;
      const cplx r_sinc = std::polar(1.0, kTwoPi * fc), r_win = std::polar(1.0, kTwoPi / len);
      cplx e_sinc, e_win;
      double sum = 0.0;
      for (int k = 0; k < ntaps; ++k) {
        const int m = k - 4 * D;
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
    }

    // Integer-phase oscillator: the phase of sample n is n * inc mod 2^32;
    // its top 24 bits index the angle, whose cosine and sine come from three
    // 256-entry tables of exact values combined in double.
    const double incd = std::floor(f0 / rate * 4294967296.0 + 0.5);
    const std::uint32_t inc = std::uint32_t(std::int64_t(std::fmod(incd, 4294967296.0)) & 0xFFFFFFFFll);
    bb.f_mix = double(inc) * rate / 4294967296.0;
    std::array<cplx, 256> t_hi, t_mid, t_lo;
    for (int i = 0; i < 256; ++i) {
      t_hi[std::size_t(i)] = std::polar(1.0, kTwoPi * i / 256.0);
      t_mid[std::size_t(i)] = std::polar(1.0, kTwoPi * i / 65536.0);
      t_lo[std::size_t(i)] = std::polar(1.0, kTwoPi * i / 16777216.0);
    }
    std::uint32_t phase = 0;
    for (int n = 0; n < nmix; ++n, phase += inc) {
      const std::uint32_t a = phase >> 8;
      const cplx e = t_hi[a >> 16] * t_mid[(a >> 8) & 255u] * t_lo[a & 255u];
      const float c = float(e.real()), s = float(e.imag());
      mi[std::size_t(n)] = x[n] * c;
      mq[std::size_t(n)] = -x[n] * s;
    }

    // Decimated value n is centred on input sample n * D.
    for (int n = 0; n < want; ++n) {
      const long lo = long(n - 4) * D;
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
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// One single-tone fit on a baseband, from its window to its score.
struct single_fit {
  int s = 0, w0 = 0, end = 0, L = 0;
  double peak = 0, tbar = 0, alpha = 0, omega = 0;
  cplx C;
  double R = 0, S = 0;
};

// Residual and signal energy of the single model over [first, end).
void single_energies(const baseband& bb, int first, int end, cplx C, double alpha, double omega, double tbar, double& R,
                     double& S) {
  double r = 0.0, s = 0.0;
  pole_walk e(pole_of(alpha, omega), first, tbar);
  for (int n = first; n < end; ++n, e.advance()) {
    const cplx z(bb.I[std::size_t(n)], bb.Q[std::size_t(n)]);
    r += std::norm(z - C * e.value());
    s += std::norm(z);
  }
  R = r;
  S = s;
}

// Steps from the decimated start to the result fields; returns the error
// code (0 when the fit holds).
int fit_single(const baseband& bb, const rg_analysis_params& p, int start, rg_analysis& res, double& score,
               single_fit& f) {
  const double rate_d = bb.rate_d;
  const int D = bb.D;
  const int st = std::max(start, bb.pre);
  const int s = st / D;
  const double span_d = std::trunc(double(p.max_span_ms) * 0.001 * rate_d);
  const int span = span_d > 0.0 ? int(std::min(span_d, double(bb.ndec))) : 0;
  if (s >= std::min(bb.ndec - 4, s + span)) return RG_ERR_NOTHING;
  // The first decimated point whose filter taps all lie at or after the
  // start. The points before it blend the tone with what precedes the start
  // (pre-roll noise, the contact sound, the edge of the buffer): they rise
  // with the filter rather than decay with the tone, and where a window
  // holds only a dozen or two points (low tones, D of a few thousand) those
  // few bend the fitted decay by several percent. A tap's fit therefore
  // starts there and runs for the span from there on.
  const int clean = 4 + int((long(st) + D - 1) / D);
  const int last = int(std::min(long(bb.ndec) - 4, long(p.held_note ? s : clean) + span));
  if (last > bb.produced) return RG_ERR_NOTHING;

  const float* mag = bb.mag.data();
  int ipk = -1;
  float peak = 0.0f;
  for (int n = s; n < last; ++n) {
    if (mag[n] > peak) {
      peak = mag[n];
      ipk = n;
    }
  }
  if (ipk < 0 || !(peak > 0.0f) || !std::isfinite(peak)) return RG_ERR_NOTHING;

  // Noise floor from the decimated points whose filter span ends at least
  // 4D samples before the onset.
  double noise = 0.0;
  if (bb.ndec > 0 && bb.pre > 8 * D) {
    double sum = 0.0;
    int k = 0;
    for (; k < bb.ndec && k < bb.produced && long(k + 8) * D < bb.pre; ++k) {
      sum += double(mag[k]) * mag[k];
    }
    if (k >= 4) noise = std::sqrt(sum / k);
  }
  double thr = 0.001 * peak;
  // Digital silence before the onset gives no noise floor (and no infinite SNR).
  if (noise > 0.0 && std::isfinite(noise)) {
    thr = std::max(std::pow(10.0, double(p.noise_margin_db) / 20.0) * noise, thr);
    res.snr_db = float(20.0 * std::log10(peak / noise));
  }

  // The window runs from its first point to the first later point under the
  // threshold, or to last.
  auto window_end = [&](int from) {
    int e = last;
    for (int n = from + 1; n < last; ++n) {
      if (mag[n] < thr) {
        e = n;
        break;
      }
    }
    return std::max(e, from + 1);
  };
  int w0 = p.held_note ? std::max(s, 4) : std::max(ipk, clean);
  int end = w0 < last ? window_end(w0) : w0 + 1;
  if (!p.held_note && end - w0 < 8) {
    // Too short a ringer to leave 8 clean points (a fast decay under a long
    // low-frequency filter): fit from the envelope peak, start-up and all,
    // rather than lose the tone.
    w0 = ipk;
    end = window_end(w0);
  }
  const int L = end - w0;
  if (L < 8) return RG_ERR_BRIEF;

  // Starting values from the weighted log-envelope and unwrapped phase.
  double sw = 0, swn = 0;
  for (int n = w0; n < end; ++n) {
    const double w = double(mag[n]) * mag[n];
    sw += w;
    swn += w * n;
  }
  if (!(sw > 0.0) || !std::isfinite(sw)) return RG_ERR_NOTHING;
  const double tbar = swn / sw;
  double swtt = 0, swtl = 0, swtp = 0, swl = 0, swp = 0;
  double prev_raw = 0, unwrapped = 0;
  for (int n = w0; n < end; ++n) {
    const double w = double(mag[n]) * mag[n];
    const double raw = std::atan2(double(bb.Q[std::size_t(n)]), double(bb.I[std::size_t(n)]));
    if (n == w0) {
      unwrapped = raw;
    } else {
      double d = raw - prev_raw;
      if (d > std::numbers::pi) d -= kTwoPi;
      if (d < -std::numbers::pi) d += kTwoPi;
      unwrapped += d;
    }
    prev_raw = raw;
    const double t = n - tbar;
    const double lm = std::log(double(mag[n]) + 1e-30);
    swtt += w * t * t;
    swtl += w * t * lm;
    swtp += w * t * unwrapped;
    swl += w * lm;
    swp += w * unwrapped;
  }
  double alpha = swtt > 0 ? -swtl / swtt : 0.0;
  double omega = swtt > 0 ? swtp / swtt : 0.0;
  const double A = std::exp(swl / sw);
  const double psi = swp / sw;
  double c = A * std::cos(psi), sn = A * std::sin(psi);

  // Gauss-Newton on (c, s, alpha, omega).
  for (int it = 0; it < 30; ++it) {
    std::array<double, 16> J{};
    std::array<double, 4> g{};
    const cplx C(c, sn);
    pole_walk e(pole_of(alpha, omega), w0, tbar);
    for (int n = w0; n < end; ++n, e.advance()) {
      const cplx E = e.value();
      const cplx F = C * E;
      const double t = n - tbar;
      const cplx z(bb.I[std::size_t(n)], bb.Q[std::size_t(n)]);
      const cplx r = z - F;
      const cplx d[4] = {E, cplx(0, 1) * E, -t * F, cplx(0, 1) * t * F};
      for (int a = 0; a < 4; ++a) {
        for (int b = a; b < 4; ++b) {
          J[std::size_t(a * 4 + b)] += d[a].real() * d[b].real() + d[a].imag() * d[b].imag();
        }
        g[std::size_t(a)] += d[a].real() * r.real() + d[a].imag() * r.imag();
      }
    }
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < a; ++b) J[std::size_t(a * 4 + b)] = J[std::size_t(b * 4 + a)];
      J[std::size_t(a * 4 + a)] *= 1.000001;
    }
    if (!solve<4>(J, g)) break;
    const double nc = c + g[0], ns = sn + g[1], na = alpha + g[2], nw = omega + g[3];
    if (!std::isfinite(nc) || !std::isfinite(ns) || !std::isfinite(na) || !std::isfinite(nw)) break;
    c = nc;
    sn = ns;
    alpha = na;
    omega = nw;
    if (std::fabs(g[2]) < 1e-10 && std::fabs(g[3]) < 1e-10) break;
  }

  double R = 0, S = 0;
  single_energies(bb, w0, end, cplx(c, sn), alpha, omega, tbar, R, S);
  const double df = omega * rate_d / kTwoPi;
  if (!(std::fabs(df) <= 1.5 * bb.B) || !(S > 0.0) || !std::isfinite(R) || !std::isfinite(S)) {
    return RG_ERR_NO_TONE;
  }

  res.freq_hz = bb.f_mix + df;
  res.fit_quality = float(std::max(0.0, 1.0 - R / S));
  const double decay = alpha > 0.0 ? std::min(1000.0 / (rate_d * alpha), 1e9) : 1e9;
  res.decay_ms = float(decay);
  res.cycles_used = float(L * res.freq_hz / rate_d);
  res.window_ms = float(L * 1000.0 / rate_d);
  res.valid = 1;

  const double pk2 = double(peak) * peak;
  if (alpha > 1e-12 && !p.held_note) {
    score = pk2 / (2.0 * alpha * rate_d);
  } else {
    score = L * pk2 / rate_d;
  }

  f.s = s;
  f.w0 = w0;
  f.end = end;
  f.L = L;
  f.peak = peak;
  f.tbar = tbar;
  f.alpha = alpha;
  f.omega = omega;
  f.C = cplx(c, sn);
  f.R = R;
  f.S = S;
  return 0;
}

// Energy of a decaying tone, and its frequency.
double tone_energy(const double* t) { return (t[0] * t[0] + t[1] * t[1]) / (2.0 * std::max(t[2], 1e-12)); }

// Index (0 or 1) of the stronger tone of a two-tone parameter set.
int stronger_of(const double prm[8]) { return tone_energy(prm + 4) > tone_energy(prm) ? 1 : 0; }

void close_tone_stage(const baseband& bb, const single_fit& f, rg_analysis& res, double& score) {
  const double rate_d = bb.rate_d;
  const float* I = bb.I.data();
  const float* Q = bb.Q.data();
  const double fit1 = res.fit_quality;

  int r0 = f.w0;
  double R1 = f.R, S1 = f.S;
  if (f.w0 <= f.s + 4 && (f.end - 1) - (f.s + 4) >= 16) {
    r0 = f.s + 5;
    const double single[8] = {f.C.real(), f.C.imag(), f.alpha, f.omega, 0, 0, 0, 0};
    R1 = rg_two_tone_residual(I, Q, r0, f.end, single, f.tbar);
    S1 = 0;
    for (int n = r0; n < f.end; ++n) S1 += double(I[n]) * I[n] + double(Q[n]) * Q[n];
  }
  const int Lr = f.end - r0;
  const double band = kTwoPi * bb.B / rate_d;

  bool accepted = false;
  double prm[8];
  double R2 = 0;
  if (rg_fit_two_tones(I, Q, r0, f.end, prm, &R2, f.tbar, f.alpha, f.omega, f.omega, band) && S1 > 0.0) {
    const double E1 = tone_energy(prm), E2 = tone_energy(prm + 4);
    const double f1 = bb.f_mix + prm[3] * rate_d / kTwoPi;
    const double f2 = bb.f_mix + prm[7] * rate_d / kTwoPi;
    const int strong = E2 > E1 ? 1 : 0;
    const double f_strong = strong ? f2 : f1;
    const double fit2 = 1.0 - R2 / S1;
    accepted = R2 <= 0.5 * R1 && prm[2] > 0.0 && prm[6] > 0.0 && fit2 >= 0.98 &&
               std::fabs(prm[3]) * rate_d / kTwoPi <= bb.B && std::fabs(prm[7]) * rate_d / kTwoPi <= bb.B &&
               std::min(E1, E2) >= 0.001 * std::max(E1, E2) && f1 > 0.0 && f2 > 0.0 &&
               std::fabs(rg_cents(f1, f2)) >= 15.0;
    if (accepted) {
      // The pair must hold on the first 60 % of the region as well.
      accepted = false;
      const int L6 = int(std::trunc(0.6 * Lr));
      double part[8], Rp = 0;
      if (L6 >= 12 && rg_fit_two_tones(I, Q, r0, r0 + L6, part, &Rp, f.tbar, f.alpha, f.omega, f.omega, band)) {
        const int ps = stronger_of(part);
        const double fp = bb.f_mix + part[4 * ps + 3] * rate_d / kTwoPi;
        accepted = fp > 0.0 && std::fabs(rg_cents(fp, f_strong)) <= 0.25;
      }
    }
    if (accepted) {
      const double* ts = prm + 4 * strong;
      const double* tw = prm + 4 * (1 - strong);
      const double f_weak = strong ? f1 : f2;
      const double t_on = double(bb.pre / bb.D) - f.tbar;
      const double as = std::hypot(ts[0], ts[1]) * std::exp(-ts[2] * t_on);
      const double aw = std::hypot(tw[0], tw[1]) * std::exp(-tw[2] * t_on);
      rg_analysis r = res;
      r.close_state = 1;
      r.single_fit = float(fit1);
      r.freq_hz = f_strong;
      r.decay_ms = float(std::min(1000.0 / (ts[2] * rate_d), 1e9));
      r.fit_quality = float(fit2);
      r.cycles_used = float(Lr * f_strong / rate_d);
      r.close_hz = f_weak;
      r.close_decay_ms = float(std::min(1000.0 / (tw[2] * rate_d), 1e9));
      r.close_db = float(20.0 * std::log10(std::max(aw, 1e-30) / std::max(as, 1e-30)));
      const double sc = f.peak * f.peak / (2.0 * ts[2] * rate_d);
      if (std::isfinite(r.freq_hz) && std::isfinite(r.close_hz) && std::isfinite(r.close_db) && std::isfinite(sc)) {
        res = r;
        score = sc;
        return;
      }
    }
  }
  if (fit1 < 0.95) res.close_state = 2;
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

// Two-tone model helpers.
struct two_tone_eval {
  double residual = 0;
};

// Linear least squares for C1, C2 with the poles fixed. False when the
// normal equations are (nearly) singular.
bool amplitudes(const float I[], const float Q[], int first, int end, double prm[8], double tbar) {
  pole_walk e1(pole_of(prm[2], prm[3]), first, tbar);
  pole_walk e2(pole_of(prm[6], prm[7]), first, tbar);
  double a11 = 0, a22 = 0;
  cplx a12, b1, b2;
  for (int n = first; n < end; ++n, e1.advance(), e2.advance()) {
    const cplx E1 = e1.value(), E2 = e2.value();
    const cplx z(I[n], Q[n]);
    a11 += std::norm(E1);
    a22 += std::norm(E2);
    a12 += std::conj(E1) * E2;
    b1 += std::conj(E1) * z;
    b2 += std::conj(E2) * z;
  }
  const double det = a11 * a22 - std::norm(a12);
  if (!(det > 1e-12 * a11 * a22) || !std::isfinite(det)) return false;
  const cplx C1 = (a22 * b1 - a12 * b2) / det;
  const cplx C2 = (a11 * b2 - std::conj(a12) * b1) / det;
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
  double lambda = 0.001;
  for (int it = 0; it < 60; ++it) {
    std::array<double, 64> JtJ{};
    std::array<double, 8> Jtr{};
    {
      const cplx C1(prm[0], prm[1]), C2(prm[4], prm[5]);
      pole_walk e1(pole_of(prm[2], prm[3]), first, tbar);
      pole_walk e2(pole_of(prm[6], prm[7]), first, tbar);
      for (int n = first; n < end; ++n, e1.advance(), e2.advance()) {
        const cplx E1 = e1.value(), E2 = e2.value();
        const cplx F1 = C1 * E1, F2 = C2 * E2;
        const double t = n - tbar;
        const cplx r = cplx(I[n], Q[n]) - F1 - F2;
        const cplx j(0, 1);
        const cplx d[8] = {E1, j * E1, -t * F1, j * t * F1, E2, j * E2, -t * F2, j * t * F2};
        for (int a = 0; a < 8; ++a) {
          for (int b = a; b < 8; ++b) {
            JtJ[std::size_t(a * 8 + b)] += d[a].real() * d[b].real() + d[a].imag() * d[b].imag();
          }
          Jtr[std::size_t(a)] += d[a].real() * r.real() + d[a].imag() * r.imag();
        }
      }
      for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < a; ++b) JtJ[std::size_t(a * 8 + b)] = JtJ[std::size_t(b * 8 + a)];
      }
    }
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
          lambda = std::max(0.3 * lambda, 1e-9);
          if (std::fabs(step[2]) < 1e-9 && std::fabs(step[3]) < 1e-9 && std::fabs(step[6]) < 1e-9 &&
              std::fabs(step[7]) < 1e-9) {
            return res;
          }
          break;
        }
      }
      lambda *= 10.0;
      if (lambda > 1e8) return res;
    }
  }
  return res;
}

}  // namespace

double rg_two_tone_residual(const float I[], const float Q[], int first, int end, const double params[8], double tbar) {
  if (!I || !Q || !params || end <= first) return 0.0;
  const cplx C1(params[0], params[1]), C2(params[4], params[5]);
  const bool second = C2 != cplx(0, 0);
  pole_walk e1(pole_of(params[2], params[3]), first, tbar);
  pole_walk e2(pole_of(params[6], params[7]), first, tbar);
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

  auto run_start = [&](double prm[8]) {
    if (!amplitudes(I, Q, first, end, prm, tbar)) return;
    const double r0 = rg_two_tone_residual(I, Q, first, end, prm, tbar);
    if (!std::isfinite(r0)) return;
    const double r = levenberg_marquardt(I, Q, first, end, prm, tbar);
    if (!std::isfinite(r)) return;
    for (int k = 0; k < 8; ++k) {
      if (!std::isfinite(prm[k])) return;
    }
    if (!have || r < best_res) {
      std::copy(prm, prm + 8, best);
      best_res = r;
      have = true;
    }
  };

  // Linear prediction: z(n) ~ p1 z(n-1) + p2 z(n-2); the roots of
  // l^2 - p1 l - p2 are the two poles.
  {
    double a11 = 0, a22 = 0;
    cplx a12, b1, b2;
    for (int n = first + 2; n < end; ++n) {
      const cplx z(I[n], Q[n]), z1(I[n - 1], Q[n - 1]), z2(I[n - 2], Q[n - 2]);
      a11 += std::norm(z1);
      a22 += std::norm(z2);
      a12 += std::conj(z1) * z2;
      b1 += std::conj(z1) * z;
      b2 += std::conj(z2) * z;
    }
    const double det = a11 * a22 - std::norm(a12);
    if (det > 1e-12 * a11 * a22 && std::isfinite(det)) {
      const cplx p1 = (a22 * b1 - a12 * b2) / det;
      const cplx p2 = (a11 * b2 - std::conj(a12) * b1) / det;
      const cplx disc = p1 * p1 + 4.0 * p2;
      const cplx root = std::polar(std::sqrt(std::abs(disc)), 0.5 * std::arg(disc));
      const cplx l1 = 0.5 * (p1 + root), l2 = 0.5 * (p1 - root);
      if (std::abs(l1) > 0.0 && std::abs(l2) > 0.0 && std::isfinite(std::abs(l1)) && std::isfinite(std::abs(l2))) {
        double prm[8] = {0, 0, -std::log(std::abs(l1)), std::arg(l1), 0, 0, -std::log(std::abs(l2)), std::arg(l2)};
        run_start(prm);
      }
    }
  }
  // Split of the single fit.
  {
    const double a = alpha > 0.0 ? alpha : 0.001;
    double prm[8] = {0, 0, a, omega_main - band / 4, 0, 0, a, omega_main + band / 4};
    run_start(prm);
  }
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

  baseband bb;
  bb.pre = std::max(0, p.onset);
  double B = (std::pow(2.0, double(p.band_cents) / 1200.0) - 1.0) * f0;
  if (!(B >= 2.0)) B = 2.0;
  if (count > bb.pre) B = std::max(B, 8.0 / ((count - bb.pre) / rate));
  B = std::min(B, 0.4 * f0);
  bb.B = B;
  const double Dd = std::trunc(rate / (4.0 * B));
  bb.D = Dd < 2.0 ? 1 : int(std::min(Dd, double(count) + 1.0));
  bb.ndec = count / bb.D;
  bb.rate_d = rate / bb.D;

  const bool contact = p.skip_contact && !p.held_note;
  const int contact_max = int(std::trunc(0.001 * 6.0 * rate + 0.5));
  const double span_d = std::trunc(double(p.max_span_ms) * 0.001 * bb.rate_d);
  const int span = span_d > 0.0 ? int(std::min(span_d, double(bb.ndec))) : 0;
  // Produce enough decimated values for the first fit and, when it may
  // follow, the contact re-measurement (a later start, the same baseband):
  // a window's span begins at most 5 points after its decimated start, and
  // two more points follow its end.
  const long s_far = (long(std::max(start, bb.pre)) + (contact ? contact_max : 0)) / bb.D;
  const long want_l = s_far + span + 8;
  const int want = want_l < bb.ndec ? int(want_l) : bb.ndec;
  if (bb.ndec - 4 <= std::max(start, bb.pre) / bb.D) {
    res.error = RG_ERR_NOTHING;  // nothing left after the start to fit
    return;
  }
  if (!make_baseband(samples, count, rate, f0, bb, want)) {
    res.error = RG_ERR_MEMORY;
    return;
  }

  single_fit f;
  const int err = fit_single(bb, p, start, res, sc, f);
  if (err) {
    fail(res, sc, err);
    return;
  }

  if (contact && res.decay_ms > 0.0f) {
    const double skip = std::min(6.0, 0.25 * double(res.decay_ms));
    if (skip >= 1.0) {
      rg_analysis_params q = p;
      q.skip_contact = 0;
      const int start2 = std::max(start, bb.pre) + int(std::trunc(0.001 * skip * rate + 0.5));
      rg_analysis r2{};
      r2.coarse_hz = f0;
      double sc2 = 0.0;
      single_fit f2;
      if (fit_single(bb, q, start2, r2, sc2, f2) == 0) {
        if (q.check_close && !q.held_note && f2.L >= 16 && r2.fit_quality < 0.9995f) {
          close_tone_stage(bb, f2, r2, sc2);
        }
        r2.contact_skip_ms = float(skip);
        if (result_finite(r2) && std::isfinite(sc2)) {
          res = r2;
          sc = sc2;
          return;
        }
      }
    }
  }

  if (p.check_close && !p.held_note && f.L >= 16 && res.fit_quality < 0.9995f) {
    close_tone_stage(bb, f, res, sc);
  }
  if (!result_finite(res) || !std::isfinite(sc)) fail(res, sc, RG_ERR_NO_TONE);
}
