// Ringora's picture: a dark rounded tile, an orange ring (the struck
// instrument) and two light arcs to its right (the sound ringing out). The
// top bar's logo and the window icon are drawn from it at compile time
// (images.cpp), the desktop's icons at every size and as a scalable SVG at
// build time (tools/icongen): one description of the shapes for all of them.
#pragma once

#include <cstdint>

// The shapes, as fractions. The motif's scale s is the picture's height, or
// RG_MOTIF_SCALE_BY_WIDTH of its width when that is less (the logo is wide,
// the icon square); the ring's centre lies at RG_MOTIF_CENTRE_X of the width,
// half-way down.
constexpr double RG_MOTIF_TILE_RADIUS = 0.28;  // the tile's corner radius, of the height
constexpr double RG_MOTIF_SCALE_BY_WIDTH = 0.6;
constexpr double RG_MOTIF_CENTRE_X = 0.3;
constexpr double RG_MOTIF_RING_INNER = 0.15;  // the ring's radii, of s
constexpr double RG_MOTIF_RING_OUTER = 0.30;
constexpr double RG_MOTIF_ARC_NEAR = 0.44;  // the arcs' middle radii, of s
constexpr double RG_MOTIF_ARC_FAR = 0.66;
constexpr double RG_MOTIF_ARC_HALF_WIDTH = 0.075;  // of s
constexpr double RG_MOTIF_ARC_FAR_ALPHA = 0.55;    // the far arc fades
constexpr double RG_MOTIF_ARC_CONE = 1.1;          // the arcs span |dy| < 1.1 dx from the centre
constexpr uint32_t RG_MOTIF_TILE = 0x2a2826;
constexpr uint32_t RG_MOTIF_RING = 0xf0a53c;
constexpr uint32_t RG_MOTIF_ARC = 0xede8e0;

// A colour with straight (not premultiplied) alpha, each part in 0 … 1.
struct rg_rgba {
  double r, g, b, a;
};

namespace rg_motif_detail {

constexpr double sq(double v) { return v * v; }

constexpr double root(double v) {
  if (v <= 0) return 0;
  double x = v > 1 ? v : 1;
  for (int i = 0; i < 30; ++i) {
    double n = 0.5 * (x + v / x);
    if (n >= x - 1e-9 && n <= x + 1e-9) return n;
    x = n;
  }
  return x;
}

constexpr double part(uint32_t rgb, int shift) { return ((rgb >> shift) & 0xff) / 255.0; }

// dst with the colour rgb at alpha a laid over it.
constexpr rg_rgba over(rg_rgba dst, uint32_t rgb, double a) {
  const double oa = a + dst.a * (1 - a);
  if (oa <= 0) return {0, 0, 0, 0};
  return {(part(rgb, 16) * a + dst.r * dst.a * (1 - a)) / oa, (part(rgb, 8) * a + dst.g * dst.a * (1 - a)) / oa,
          (part(rgb, 0) * a + dst.b * dst.a * (1 - a)) / oa, oa};
}

}  // namespace rg_motif_detail

// The colour of the motif at a point (x, y) of a w × h picture.
constexpr rg_rgba rg_motif_at(double x, double y, double w, double h) {
  using namespace rg_motif_detail;
  rg_rgba c{0, 0, 0, 0};
  const double rad = h * RG_MOTIF_TILE_RADIUS;
  const double dx = x < rad ? rad - x : (x > w - rad ? x - (w - rad) : 0);
  const double dy = y < rad ? rad - y : (y > h - rad ? y - (h - rad) : 0);
  if (sq(dx) + sq(dy) > sq(rad)) return c;
  c = over(c, RG_MOTIF_TILE, 1);
  const double s = h < w * RG_MOTIF_SCALE_BY_WIDTH ? h : w * RG_MOTIF_SCALE_BY_WIDTH;
  const double cx = w * RG_MOTIF_CENTRE_X, cy = h * 0.5;
  const double d = root(sq(x - cx) + sq(y - cy));
  if (d <= s * RG_MOTIF_RING_OUTER && d >= s * RG_MOTIF_RING_INNER) c = over(c, RG_MOTIF_RING, 1);
  if (x > cx + s * 0.12) {
    const double t = s * RG_MOTIF_ARC_HALF_WIDTH;
    const double dx2 = x - cx, dy2 = y - cy;
    const bool in_cone = dy2 < dx2 * RG_MOTIF_ARC_CONE && -dy2 < dx2 * RG_MOTIF_ARC_CONE;
    if (in_cone && d >= s * RG_MOTIF_ARC_NEAR - t && d <= s * RG_MOTIF_ARC_NEAR + t) c = over(c, RG_MOTIF_ARC, 1);
    if (in_cone && d >= s * RG_MOTIF_ARC_FAR - t && d <= s * RG_MOTIF_ARC_FAR + t)
      c = over(c, RG_MOTIF_ARC, RG_MOTIF_ARC_FAR_ALPHA);
  }
  return c;
}

// Pixel (px, py) of the motif drawn at w × h pixels: 4 × 4 samples smooth
// the edges at every size.
constexpr rg_rgba rg_motif_pixel(int px, int py, int w, int h) {
  rg_rgba acc{0, 0, 0, 0};
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const rg_rgba s = rg_motif_at(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4, w, h);
      acc.r += s.r * s.a;
      acc.g += s.g * s.a;
      acc.b += s.b * s.a;
      acc.a += s.a;
    }
  if (acc.a > 0) {
    acc.r /= acc.a;
    acc.g /= acc.a;
    acc.b /= acc.a;
  }
  acc.a /= 16;
  return acc;
}

// A part 0 … 1 as a byte.
constexpr unsigned rg_motif_byte(double v) { return unsigned(v * 255 + 0.5); }
