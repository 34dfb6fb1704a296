// Drawing primitives of the kit, on a 32-bit 0x00RRGGBB pixel buffer.
//
// Every primitive writes only inside the canvas's clip area, and the value
// it gives a pixel depends on the pixel's position alone, never on the clip:
// drawing a picture in pieces gives the same pixels as drawing it whole.
// Edges of rounded shapes, lines and glyphs are anti-aliased.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/font.h"
#include "kit/geom.h"
#include "kit/bitmap.h"

namespace kit {

struct Canvas {
  uint32_t* buf = nullptr;  // pixel (x, y) is buf[y * stride + x]
  int32_t stride = 0;
  Area clip;                                // must lie inside the buffer
  std::vector<uint8_t>* scratch = nullptr;  // working memory for masks (may be null)
  // Device pixels per layout pixel (1 or 2). The primitives take every
  // coordinate, the clip included, at 1× and draw it at this scale into a
  // buffer (and stride) of that many times the pixels each way.
  int32_t scale = 1;
};

// Blends colour c over pixel d with alpha a (0..255).
inline uint32_t blend(uint32_t d, Color c, unsigned a) {
  if (a >= 255) return c & 0xFFFFFF;
  if (a == 0) return d;
  unsigned na = 255 - a;
  uint32_t rb = (c & 0xFF00FF) * a + (d & 0xFF00FF) * na + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = (c & 0xFF00) * a + (d & 0xFF00) * na + 0x8000;
  g = ((g + ((g >> 8) & 0xFF00)) >> 8) & 0xFF00;
  return rb | g;
}

// Radius r of an a.w() x a.h() box as drawn: capped at half the shorter side.
float clamp_radius(const Area& a, int32_t r);

void fill_rect(Canvas& cv, const Area& a, Color c, Opa opa);
// A filled rectangle with corners rounded to radius r (already clamped).
void fill_round_rect(Canvas& cv, const Area& a, float r, Color c, Opa opa);
// The outline of such a rectangle, bw pixels wide, drawn inside a.
void border_round_rect(Canvas& cv, const Area& a, float r, int32_t bw, Color c, Opa opa);
// Coverage 0..1 of pixel (x, y) by the rounded rectangle a with radius r.
float round_rect_coverage(const Area& a, float r, int32_t x, int32_t y);

// One glyph with its pen at x and the top of its line at y.
void draw_glyph(Canvas& cv, const Font& f, const Glyph& g, int32_t x, int32_t y, Color c, Opa opa);
// n bytes of UTF-8 text on one line, the pen starting at x, the top of the
// line at y; letter_space after every character.
void draw_text_line(Canvas& cv, const Font& f, const char* s, size_t n, int32_t x, int32_t y, Color c, Opa opa,
                    int32_t letter_space = 0);
void draw_image(Canvas& cv, const Bitmap& img, int32_t x, int32_t y, Opa opa);

struct LineStyle {
  int32_t width = 1;
  Color color = 0;
  Opa opa = kOpaCover;
  bool round = false;  // round ends
  int32_t dash = 0;    // dash length; with gap > 0 the line is dashed
  int32_t gap = 0;
};
// A polyline through n points (x, y in pixels, offset by ox, oy). Dashes
// apply to horizontal and vertical segments, each starting with a dash at its
// first point; other segments are drawn solid.
void draw_polyline(Canvas& cv, const Point* pts, int n, int32_t ox, int32_t oy, const LineStyle& st);

}  // namespace kit
