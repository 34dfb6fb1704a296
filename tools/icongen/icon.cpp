#include "tools/icongen/icon.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Catmull-Rom: interpolating (1 at 0, 0 at every other whole number), so a
// resampling at the source's own grid is the identity.
double catmull_rom(double t) {
  t = std::fabs(t);
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

struct Tap {
  int index;
  double weight;
};

// For each of the size output positions along one axis, the source pixels
// and their weights (summing to 1).
std::vector<std::vector<Tap>> taps_for(int n, int size) {
  double step = double(n) / size;
  double widen = std::max(1.0, step);
  double reach = 2 * widen;
  std::vector<std::vector<Tap>> all(size);
  for (int i = 0; i < size; ++i) {
    double centre = (i + 0.5) * step - 0.5;
    int lo = int(std::floor(centre - reach)), hi = int(std::ceil(centre + reach));
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      double w = catmull_rom((j - centre) / widen);
      if (w == 0) continue;
      all[i].push_back({std::clamp(j, 0, n - 1), w});
      sum += w;
    }
    for (Tap& t : all[i]) t.weight /= sum;
  }
  return all;
}

}  // namespace

std::vector<unsigned char> rg_icon_scale(const unsigned char* src, int n, int size) {
  if (!src || n <= 0 || size <= 0) return {};
  try {
    // premultiplied, in 0..1
    std::vector<double> pre(size_t(n) * n * 4);
    for (size_t p = 0; p < size_t(n) * n; ++p) {
      double a = src[p * 4 + 3] / 255.0;
      for (int c = 0; c < 3; ++c) pre[p * 4 + c] = src[p * 4 + c] / 255.0 * a;
      pre[p * 4 + 3] = a;
    }
    std::vector<std::vector<Tap>> taps = taps_for(n, size);
    // rows first: n rows of size pixels
    std::vector<double> wide(size_t(n) * size * 4, 0.0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < size; ++x)
        for (const Tap& t : taps[x])
          for (int c = 0; c < 4; ++c)
            wide[(size_t(y) * size + x) * 4 + c] += t.weight * pre[(size_t(y) * n + t.index) * 4 + c];
    std::vector<unsigned char> out(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        double v[4] = {0, 0, 0, 0};
        for (const Tap& t : taps[y])
          for (int c = 0; c < 4; ++c) v[c] += t.weight * wide[(size_t(t.index) * size + x) * 4 + c];
        // the filter's negative lobes can overshoot: keep alpha in 0..1 and
        // each colour within its alpha before taking the alpha back out
        double a = std::clamp(v[3], 0.0, 1.0);
        unsigned char* o = &out[(size_t(y) * size + x) * 4];
        for (int c = 0; c < 3; ++c) {
          double straight = a > 0 ? std::clamp(v[c], 0.0, a) / a : 0.0;
          o[c] = static_cast<unsigned char>(std::lround(straight * 255));
        }
        o[3] = static_cast<unsigned char>(std::lround(a * 255));
      }
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
