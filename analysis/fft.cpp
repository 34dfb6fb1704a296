#include "analysis/fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// exp(sign * 2 pi j k / n) for k < count, in double by short rotations.
template <class F>
void make_roots(int n, int count, F&& store) {
  const double step = -2.0 * std::numbers::pi / n;
  const double cs = std::cos(step), sn = std::sin(step);
  for (int k0 = 0; k0 < count; k0 += 64) {
    double c = std::cos(step * k0), s = std::sin(step * k0);
    const int k1 = k0 + 64 < count ? k0 + 64 : count;
    for (int k = k0; k < k1; ++k) {
      store(k, c, s);
      const double c2 = c * cs - s * sn;
      s = c * sn + s * cs;
      c = c2;
    }
  }
}

// The tables of one transform length, made once per thread and kept: the
// coarse spectral search transforms 65536 points for every tap, and making
// the twiddles cost as much as the butterflies. Each thread has its own, so
// engines on several threads share nothing.
struct tables {
  int n = 0;
  // Twiddles of the complex transform of length n, stage len (h = len / 2 of
  // them) at offset h - 1.
  std::vector<float> wr, wi;
  // exp(-2 pi j k / n), k = 0 .. n/2, for splitting a real transform of
  // length n into its spectrum; made when first asked for.
  std::vector<double> sc, ss;
};

// The few lengths in use (a thread's analyses use two or three), most
// recent first. May throw std::bad_alloc.
tables& tables_of(int n) {
  constexpr std::size_t kKept = 6;
  thread_local std::vector<tables> kept;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].n != n) continue;
    if (i) std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
    return kept.front();
  }
  tables t;
  t.n = n;
  const int half = n / 2;
  std::vector<double> cr(static_cast<std::size_t>(half)), ci(static_cast<std::size_t>(half));
  make_roots(n, half, [&](int k, double c, double s) {
    cr[std::size_t(k)] = c;
    ci[std::size_t(k)] = s;
  });
  t.wr.resize(static_cast<std::size_t>(n));
  t.wi.resize(static_cast<std::size_t>(n));
  for (int h = 1; h <= half; h <<= 1) {
    const int stride = half / h;
    for (int k = 0; k < h; ++k) {
      t.wr[std::size_t(h - 1 + k)] = float(cr[std::size_t(k) * std::size_t(stride)]);
      t.wi[std::size_t(h - 1 + k)] = float(ci[std::size_t(k) * std::size_t(stride)]);
    }
  }
  if (kept.size() == kKept) kept.pop_back();
  kept.insert(kept.begin(), std::move(t));
  return kept.front();
}

// The split table of a real transform of length n. May throw std::bad_alloc.
const tables& split_tables_of(int n) {
  tables& t = tables_of(n);
  if (t.sc.empty()) {
    const int m = n / 2;
    std::vector<double> sc(static_cast<std::size_t>(m) + 1), ss(static_cast<std::size_t>(m) + 1);
    make_roots(n, m + 1, [&](int k, double c, double s) {
      sc[std::size_t(k)] = c;
      ss[std::size_t(k)] = s;
    });
    t.sc = std::move(sc);
    t.ss = std::move(ss);
  }
  return t;
}

// One group of a stage: h butterflies of a with b through the twiddles t.
// The arrays never overlap, which lets the loop run in vector lanes.
void butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                 const float* __restrict tr, const float* __restrict ti, int h) {
  for (int k = 0; k < h; ++k) {
    const float xr = br[k] * tr[k] - bi[k] * ti[k];
    const float xi = br[k] * ti[k] + bi[k] * tr[k];
    br[k] = ar[k] - xr;
    bi[k] = ai[k] - xi;
    ar[k] += xr;
    ai[k] += xi;
  }
}

// The complex transform proper; may throw std::bad_alloc.
void fft_inplace(float* re, float* im, int n) {
  if (n == 1) return;
  const int half = n / 2;
  const tables& t = tables_of(n);
  const std::vector<float>& wr = t.wr;
  const std::vector<float>& wi = t.wi;

  for (int i = 1, j = 0; i < n; ++i) {
    int bit = half;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }

  for (int i = 0; i < n; i += 2) {
    const float ar = re[i], ai = im[i];
    re[i] = ar + re[i + 1];
    im[i] = ai + im[i + 1];
    re[i + 1] = ar - re[i + 1];
    im[i + 1] = ai - im[i + 1];
  }
  for (int h = 2; h <= half; h <<= 1) {
    const float* tr = wr.data() + (h - 1);
    const float* ti = wi.data() + (h - 1);
    for (int base = 0; base < n; base += 2 * h)
      butterflies(re + base, im + base, re + base + h, im + base + h, tr, ti, h);
  }
}

}  // namespace

int rg_fft_size_ok(int n) { return n >= 1 && n <= (1 << 26) && (n & (n - 1)) == 0; }

int rg_fft(float re[], float im[], int n) {
  if (!re || !im || !rg_fft_size_ok(n)) return 0;
  try {
    fft_inplace(re, im, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int rg_fft_real(const float x[], int n, float re[], float im[]) {
  if (!x || !re || !im || n < 2 || !rg_fft_size_ok(n)) return 0;
  const int m = n / 2;
  try {
    // Even samples as the real part, odd ones as the imaginary part, in the
    // thread's scratch, which every call overwrites whole.
    thread_local std::vector<float> zr, zi;
    zr.resize(static_cast<std::size_t>(m));
    zi.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
      zr[std::size_t(i)] = x[2 * i];
      zi[std::size_t(i)] = x[2 * i + 1];
    }
    fft_inplace(zr.data(), zi.data(), m);
    // X(k) = E(k) + w^k O(k), with E and O the transforms of the even and
    // odd samples recovered from Z(k) and conj Z(m - k).
    const tables& t = split_tables_of(n);
    for (int k = 0; k <= m; ++k) {
      const double c = t.sc[std::size_t(k)], s = t.ss[std::size_t(k)];
      const std::size_t a = std::size_t(k % m), b = std::size_t((m - k) % m);
      const double zr_a = zr[a], zi_a = zi[a], zr_b = zr[b], zi_b = -double(zi[b]);
      const double er = 0.5 * (zr_a + zr_b), ei = 0.5 * (zi_a + zi_b);
      // O = (Z(k) - conj Z(m-k)) / 2j
      const double dr = 0.5 * (zr_a - zr_b), di = 0.5 * (zi_a - zi_b);
      const double or_ = di, oi = -dr;
      re[k] = float(er + c * or_ - s * oi);
      im[k] = float(ei + c * oi + s * or_);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}
