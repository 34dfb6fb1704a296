// The logo and the window icon, drawn at compile time from a few shapes:
// a dark tile, an orange ring (the struck instrument) and two light arcs to
// its right (the sound ringing out). 4 x 4 samples per pixel smooth the edges.
#include <array>
#include <cstdint>

#include "ui/fonts/fonts.h"

namespace {

struct Rgba {
  double r, g, b, a;
};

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

constexpr Rgba over(Rgba dst, double r, double g, double b, double a) {
  double oa = a + dst.a * (1 - a);
  if (oa <= 0) return {0, 0, 0, 0};
  return {(r * a + dst.r * dst.a * (1 - a)) / oa, (g * a + dst.g * dst.a * (1 - a)) / oa,
          (b * a + dst.b * dst.a * (1 - a)) / oa, oa};
}

// Colour of the motif at a point of a w x h picture.
constexpr Rgba motif(double x, double y, double w, double h) {
  Rgba c{0, 0, 0, 0};
  // tile: rounded rectangle
  double rad = h * 0.28;
  double dx = x < rad ? rad - x : (x > w - rad ? x - (w - rad) : 0);
  double dy = y < rad ? rad - y : (y > h - rad ? y - (h - rad) : 0);
  if (sq(dx) + sq(dy) > sq(rad)) return c;
  c = over(c, 0x2a / 255.0, 0x28 / 255.0, 0x26 / 255.0, 1);
  double s = h < w * 0.6 ? h : w * 0.6;  // motif scale: the logo is wide, the icon square
  double cx = w * 0.3, cy = h * 0.5;
  double d = root(sq(x - cx) + sq(y - cy));
  // ring
  if (d <= s * 0.30 && d >= s * 0.15) c = over(c, 0xf0 / 255.0, 0xa5 / 255.0, 0x3c / 255.0, 1);
  // arcs, only to the right, fading outwards
  if (x > cx + s * 0.12) {
    double t = s * 0.075;
    double dx2 = x - cx, dy2 = y - cy;
    bool in_cone = dy2 < dx2 * 1.1 && -dy2 < dx2 * 1.1;
    if (in_cone && d >= s * 0.44 - t && d <= s * 0.44 + t) c = over(c, 0xed / 255.0, 0xe8 / 255.0, 0xe0 / 255.0, 1);
    if (in_cone && d >= s * 0.66 - t && d <= s * 0.66 + t) c = over(c, 0xed / 255.0, 0xe8 / 255.0, 0xe0 / 255.0, 0.55);
  }
  return c;
}

constexpr Rgba pixel(int px, int py, int w, int h) {
  Rgba acc{0, 0, 0, 0};
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      Rgba s = motif(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4, w, h);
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

constexpr unsigned byte(double v) { return unsigned(v * 255 + 0.5); }

template <int W, int H>
struct Argb {
  uint32_t px[W * H] = {};
  constexpr Argb() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Rgba p = pixel(x, y, W, H);
        px[y * W + x] = byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
      }
  }
};

struct IconBytes {
  unsigned char b[64 * 64 * 4] = {};
  constexpr IconBytes() {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        Rgba p = pixel(x, y, 64, 64);
        unsigned char* o = b + (y * 64 + x) * 4;
        o[0] = static_cast<unsigned char>(byte(p.r));
        o[1] = static_cast<unsigned char>(byte(p.g));
        o[2] = static_cast<unsigned char>(byte(p.b));
        o[3] = static_cast<unsigned char>(byte(p.a));
      }
  }
};

constexpr Argb<44, 26> kLogo;
constexpr IconBytes kIcon;

}  // namespace

extern const kit::Bitmap rg_img_logo = {44, 26, kLogo.px};
const unsigned char (&rg_window_icon)[64 * 64 * 4] = kIcon.b;
