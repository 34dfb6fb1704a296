// Plain value types of the kit: colours, opacities, points and areas.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kit {

using Color = uint32_t;  // 0x00RRGGBB
using Opa = uint8_t;     // 0 transparent .. 255 opaque

constexpr Opa kOpaCover = 255;
constexpr Opa kOpaTransp = 0;

struct Point {
  int32_t x = 0, y = 0;
};

struct Size {
  int32_t w = 0, h = 0;
  constexpr bool operator==(const Size&) const = default;
};

// A rectangle of pixels: x1, y1 inside, x2, y2 just outside (half-open).
struct Area {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  constexpr int32_t w() const { return x2 - x1; }
  constexpr int32_t h() const { return y2 - y1; }
  // Also true for reversed edges, which intersect() returns for areas that do not meet.
  constexpr bool empty() const { return x2 <= x1 || y2 <= y1; }
  // Widened before multiplying, as 65536 x 65536 would overflow 32 bits.
  constexpr int64_t size() const { return empty() ? 0 : int64_t(w()) * h(); }
  constexpr bool contains(Point p) const { return p.x >= x1 && p.x < x2 && p.y >= y1 && p.y < y2; }
  constexpr bool contains(const Area& a) const { return a.x1 >= x1 && a.y1 >= y1 && a.x2 <= x2 && a.y2 <= y2; }
  constexpr Area grown(int32_t d) const { return {x1 - d, y1 - d, x2 + d, y2 + d}; }
  constexpr bool operator==(const Area&) const = default;
};

// Does not normalise: columns 0..10 and 20..30 give x1 = 20, x2 = 10, so test empty() before using
// the result.
constexpr Area intersect(const Area& a, const Area& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

// The bounding box of both. Empty areas are skipped so that a default one does not stretch the
// result to the origin.
constexpr Area join(const Area& a, const Area& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// Rounds to nearest: 128 and 128 give 16511 / 255 = 64. 255 leaves the other value unchanged.
constexpr Opa opa_mul(Opa a, Opa b) { return Opa((unsigned(a) * b + 127) / 255); }

}  // namespace kit
