#include "kit/draw.h"

#include <cmath>

namespace kit {

namespace {

inline unsigned cov_alpha(float cov, Opa opa) {
  if (cov <= 0.f) return 0;
  if (cov >= 1.f) return opa;
  return unsigned(cov * float(opa) + 0.5f);
}

// Coverage of the pixel centred at (cx, cy) by a rounded box given in
// continuous coordinates.
inline float rr_cov(float x1, float y1, float x2, float y2, float r, float cx, float cy) {
  if (r <= 0.f) return (cx >= x1 && cx < x2 && cy >= y1 && cy < y2) ? 1.f : 0.f;
  float dx = std::max({x1 + r - cx, cx - (x2 - r), 0.f});
  float dy = std::max({y1 + r - cy, cy - (y2 - r), 0.f});
  if (dx == 0.f && dy == 0.f) {
    // Inside the box but possibly beyond a flat edge.
    return (cx >= x1 && cx < x2 && cy >= y1 && cy < y2) ? 1.f : 0.f;
  }
  float d = std::sqrt(dx * dx + dy * dy);
  return std::clamp(r + 0.5f - d, 0.f, 1.f);
}

inline void span(Canvas& cv, int32_t y, int32_t x1, int32_t x2, Color c, unsigned a) {
  x1 = std::max(x1, cv.clip.x1);
  x2 = std::min(x2, cv.clip.x2);
  if (x1 >= x2 || a == 0) return;
  uint32_t* p = cv.buf + int64_t(y) * cv.stride;
  if (a >= 255) {
    std::fill(p + x1, p + x2, c & 0xFFFFFF);
  } else {
    for (int32_t x = x1; x < x2; ++x) p[x] = blend(p[x], c, a);
  }
}

// A canvas at a scale above 1 seen as one of device pixels: the primitives
// scale their shapes and draw them at 1× on it.
Area scaled(const Area& a, int32_t s) { return {a.x1 * s, a.y1 * s, a.x2 * s, a.y2 * s}; }
Canvas device(const Canvas& cv) {
  Canvas d = cv;
  d.clip = scaled(cv.clip, cv.scale);
  d.scale = 1;
  return d;
}

// A glyph without a larger cut, each of its pixels enlarged to s × s.
void draw_glyph_enlarged(Canvas& dv, const Font& f, const Glyph& g, int32_t x, int32_t y, int32_t s, Color c, Opa opa) {
  Area ga = scaled(Area{x + g.ox, y + g.oy, x + g.ox + g.w, y + g.oy + g.h}, s);
  Area d = intersect(ga, dv.clip);
  int32_t stride = (g.w + 1) / 2;
  const uint8_t* bm = f.bitmaps + g.bitmap;
  for (int32_t yy = d.y1; yy < d.y2; ++yy) {
    const uint8_t* row = bm + int64_t((yy - ga.y1) / s) * stride;
    uint32_t* p = dv.buf + int64_t(yy) * dv.stride;
    for (int32_t xx = d.x1; xx < d.x2; ++xx) {
      int32_t gx = (xx - ga.x1) / s;
      unsigned v = (gx & 1) ? (row[gx >> 1] & 0x0F) : (row[gx >> 1] >> 4);
      if (v) p[xx] = blend(p[xx], c, (v * 17 * opa + 127) / 255);
    }
  }
}

}  // namespace

float clamp_radius(const Area& a, int32_t r) {
  if (r <= 0) return 0.f;
  float half = float(std::min(a.w(), a.h())) * 0.5f;
  return std::min(float(r), half);
}

float round_rect_coverage(const Area& a, float r, int32_t x, int32_t y) {
  return rr_cov(float(a.x1), float(a.y1), float(a.x2), float(a.y2), r, float(x) + 0.5f, float(y) + 0.5f);
}

void fill_rect(Canvas& cv, const Area& a, Color c, Opa opa) {
  if (cv.scale > 1) {
    Canvas d = device(cv);
    fill_rect(d, scaled(a, cv.scale), c, opa);
    return;
  }
  Area d = intersect(a, cv.clip);
  if (d.empty() || opa == 0) return;
  for (int32_t y = d.y1; y < d.y2; ++y) span(cv, y, d.x1, d.x2, c, opa);
}

void fill_round_rect(Canvas& cv, const Area& a, float r, Color c, Opa opa) {
  if (cv.scale > 1) {
    Canvas d = device(cv);
    fill_round_rect(d, scaled(a, cv.scale), r * float(cv.scale), c, opa);
    return;
  }
  Area d = intersect(a, cv.clip);
  if (d.empty() || opa == 0) return;
  if (r < 0.5f) {
    fill_rect(cv, a, c, opa);
    return;
  }
  int32_t k = int32_t(std::ceil(r));
  int32_t lx2 = a.x1 + k;                 // left corner columns [a.x1, lx2)
  int32_t rx1 = std::max(lx2, a.x2 - k);  // right corner columns [rx1, a.x2)
  for (int32_t y = d.y1; y < d.y2; ++y) {
    if (y >= a.y1 + k && y < a.y2 - k) {
      span(cv, y, d.x1, d.x2, c, opa);
      continue;
    }
    uint32_t* p = cv.buf + int64_t(y) * cv.stride;
    for (int32_t x = std::max(d.x1, a.x1); x < std::min(d.x2, lx2); ++x)
      p[x] = blend(p[x], c, cov_alpha(round_rect_coverage(a, r, x, y), opa));
    span(cv, y, lx2, rx1, c, opa);
    for (int32_t x = std::max(d.x1, rx1); x < std::min(d.x2, a.x2); ++x)
      p[x] = blend(p[x], c, cov_alpha(round_rect_coverage(a, r, x, y), opa));
  }
}

void border_round_rect(Canvas& cv, const Area& a, float r, int32_t bw, Color c, Opa opa) {
  if (cv.scale > 1) {
    Canvas d = device(cv);
    border_round_rect(d, scaled(a, cv.scale), r * float(cv.scale), bw * cv.scale, c, opa);
    return;
  }
  Area d = intersect(a, cv.clip);
  if (d.empty() || opa == 0 || bw <= 0) return;
  Area in{a.x1 + bw, a.y1 + bw, a.x2 - bw, a.y2 - bw};
  if (in.empty()) {
    fill_round_rect(cv, a, r, c, opa);
    return;
  }
  float ri = std::max(0.f, r - float(bw));
  int32_t k = std::max(int32_t(std::ceil(r)), bw);
  int32_t lx2 = std::min(a.x1 + k, a.x2);
  int32_t rx1 = std::max(lx2, a.x2 - k);
  auto ring = [&](int32_t x, int32_t y) {
    float o = round_rect_coverage(a, r, x, y);
    float i = round_rect_coverage(in, ri, x, y);
    return o - i;
  };
  for (int32_t y = d.y1; y < d.y2; ++y) {
    if (y >= a.y1 + k && y < a.y2 - k) {
      span(cv, y, a.x1, in.x1, c, opa);
      span(cv, y, in.x2, a.x2, c, opa);
      continue;
    }
    uint32_t* p = cv.buf + int64_t(y) * cv.stride;
    for (int32_t x = std::max(d.x1, a.x1); x < std::min(d.x2, lx2); ++x)
      p[x] = blend(p[x], c, cov_alpha(ring(x, y), opa));
    if (y < in.y1 || y >= in.y2) span(cv, y, lx2, rx1, c, opa);
    for (int32_t x = std::max(d.x1, rx1); x < std::min(d.x2, a.x2); ++x)
      p[x] = blend(p[x], c, cov_alpha(ring(x, y), opa));
  }
}

void draw_glyph(Canvas& cv, const Font& f, const Glyph& g, int32_t x, int32_t y, Color c, Opa opa) {
  if (g.w == 0 || opa == 0) return;
  if (cv.scale > 1) {
    Canvas d = device(cv);
    const Glyph* big = (cv.scale == 2 && f.large) ? f.large->find(g.cp) : nullptr;
    if (big)
      draw_glyph(d, *f.large, *big, 2 * x, 2 * y, c, opa);
    else
      draw_glyph_enlarged(d, f, g, x, y, cv.scale, c, opa);
    return;
  }
  Area ga{x + g.ox, y + g.oy, x + g.ox + g.w, y + g.oy + g.h};
  Area d = intersect(ga, cv.clip);
  if (d.empty()) return;
  unsigned lut[16];
  for (unsigned i = 0; i < 16; ++i) lut[i] = (i * 17 * opa + 127) / 255;
  int32_t stride = (g.w + 1) / 2;
  const uint8_t* bm = f.bitmaps + g.bitmap;
  for (int32_t yy = d.y1; yy < d.y2; ++yy) {
    const uint8_t* row = bm + int64_t(yy - ga.y1) * stride;
    uint32_t* p = cv.buf + int64_t(yy) * cv.stride;
    for (int32_t xx = d.x1; xx < d.x2; ++xx) {
      int32_t gx = xx - ga.x1;
      unsigned v = (gx & 1) ? (row[gx >> 1] & 0x0F) : (row[gx >> 1] >> 4);
      if (v) p[xx] = blend(p[xx], c, lut[v]);
    }
  }
}

void draw_text_line(Canvas& cv, const Font& f, const char* s, size_t n, int32_t x, int32_t y, Color c, Opa opa,
                    int32_t letter_space) {
  const char* p = s;
  const char* end = s + n;
  while (p < end) {
    uint32_t cp = utf8_next(p, end);
    if (const Glyph* g = f.find(cp)) {
      draw_glyph(cv, f, *g, x, y, c, opa);
      x += g->adv;
    }
    x += letter_space;
  }
}

void draw_image(Canvas& cv, const Bitmap& img, int32_t x, int32_t y, Opa opa) {
  if (!img.px || opa == 0) return;
  if (cv.scale > 1) {
    Canvas d = device(cv);
    const int32_t s = cv.scale;
    if (s == 2 && img.large && img.large->w == 2 * img.w && img.large->h == 2 * img.h) {
      draw_image(d, *img.large, 2 * x, 2 * y, opa);
      return;
    }
    // No larger picture: each pixel enlarged to s × s.
    Area ia = scaled(Area{x, y, x + img.w, y + img.h}, s);
    Area da = intersect(ia, d.clip);
    for (int32_t yy = da.y1; yy < da.y2; ++yy) {
      const uint32_t* src = img.px + int64_t((yy - ia.y1) / s) * img.w;
      uint32_t* p = d.buf + int64_t(yy) * d.stride;
      for (int32_t xx = da.x1; xx < da.x2; ++xx) {
        uint32_t px = src[(xx - ia.x1) / s];
        p[xx] = blend(p[xx], px, ((px >> 24) * opa + 127) / 255);
      }
    }
    return;
  }
  Area d = intersect(Area{x, y, x + img.w, y + img.h}, cv.clip);
  for (int32_t yy = d.y1; yy < d.y2; ++yy) {
    const uint32_t* src = img.px + int64_t(yy - y) * img.w;
    uint32_t* p = cv.buf + int64_t(yy) * cv.stride;
    for (int32_t xx = d.x1; xx < d.x2; ++xx) {
      uint32_t s = src[xx - x];
      unsigned a = ((s >> 24) * opa + 127) / 255;
      p[xx] = blend(p[xx], s, a);
    }
  }
}

namespace {

// The pixels of an axis-aligned segment of width w from a to b (both ends
// included); the width is centred on the line, extra pixel above / left.
Area axis_rect(Point a, Point b, int32_t w) {
  int32_t lo = -(w / 2), hi = lo + w;
  if (a.y == b.y) return {std::min(a.x, b.x), a.y + lo, std::max(a.x, b.x) + 1, a.y + hi};
  return {a.x + lo, std::min(a.y, b.y), a.x + hi, std::max(a.y, b.y) + 1};
}

}  // namespace

namespace {

// Draws the axis-aligned segments as rectangles (dashed ones dash by dash,
// from the segment's first point). Returns true when no other segment is left.
bool draw_axis_segments(Canvas& cv, const Point* pts, int n, int32_t ox, int32_t oy, const LineStyle& st, bool dashed) {
  bool handled_all = true;
  for (int i = 0; i + 1 < n; ++i) {
    Point a{pts[i].x + ox, pts[i].y + oy}, b{pts[i + 1].x + ox, pts[i + 1].y + oy};
    if (a.x != b.x && a.y != b.y) {
      handled_all = false;
      continue;
    }
    if (!dashed) {
      fill_rect(cv, axis_rect(a, b, st.width), st.color, st.opa);
      continue;
    }
    int32_t len = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1;
    int32_t dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    for (int32_t s = 0; s < len; s += st.dash + st.gap) {
      int32_t e = std::min(len, s + st.dash) - 1;
      Point p{a.x + dx * s, a.y + dy * s}, q{a.x + dx * e, a.y + dy * e};
      fill_rect(cv, axis_rect(p, q, st.width), st.color, st.opa);
    }
  }
  return handled_all;
}

// The pixels the line may touch: its points' box, grown by half its width
// and a margin, within the clip.
Area line_box(const Point* pts, int n, int32_t ox, int32_t oy, int32_t w, const Area& clip) {
  Area box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < n; ++i) {
    box.x1 = std::min(box.x1, pts[i].x + ox);
    box.y1 = std::min(box.y1, pts[i].y + oy);
    box.x2 = std::max(box.x2, pts[i].x + ox + 1);
    box.y2 = std::max(box.y2, pts[i].y + oy + 1);
  }
  return intersect(box.grown(w / 2 + 2), clip);
}

// Raises the mask (over box) to the coverage of the segment from (ax, ay) to
// (bx, by), in continuous coordinates, of half-width `half`.
void mask_segment(uint8_t* mask, const Area& box, float ax, float ay, float bx, float by, float half, bool round) {
  float vx = bx - ax, vy = by - ay;
  float len2 = vx * vx + vy * vy;
  float len = std::sqrt(len2);
  Area sb{int32_t(std::floor(std::min(ax, bx) - half - 1)), int32_t(std::floor(std::min(ay, by) - half - 1)),
          int32_t(std::ceil(std::max(ax, bx) + half + 1)), int32_t(std::ceil(std::max(ay, by) + half + 1))};
  sb = intersect(sb, box);
  for (int32_t y = sb.y1; y < sb.y2; ++y) {
    uint8_t* mrow = mask + size_t(y - box.y1) * box.w();
    float cy = float(y) + 0.5f;
    for (int32_t x = sb.x1; x < sb.x2; ++x) {
      float cx = float(x) + 0.5f;
      float px = cx - ax, py = cy - ay;
      float t = len2 > 0.f ? (px * vx + py * vy) / len2 : 0.f;
      float cov;
      if (round || len2 == 0.f) {
        float tc = std::clamp(t, 0.f, 1.f);
        float ex = px - tc * vx, ey = py - tc * vy;
        cov = half + 0.5f - std::sqrt(ex * ex + ey * ey);
      } else {
        float perp = std::fabs(px * vy - py * vx) / len;
        float along = std::min(t * len, (1.f - t) * len);
        cov = std::min(half + 0.5f - perp, along + 0.5f);
      }
      if (cov <= 0.f) continue;
      unsigned m = cov >= 1.f ? 255u : unsigned(cov * 255.f + 0.5f);
      uint8_t& dst = mrow[x - box.x1];
      if (m > dst) dst = uint8_t(m);
    }
  }
}

}  // namespace

void draw_polyline(Canvas& cv, const Point* pts, int n, int32_t ox, int32_t oy, const LineStyle& st) {
  if (n < 2 || st.width <= 0 || st.opa == 0) return;
  const int32_t w = st.width;
  bool dashed = st.dash > 0 && st.gap > 0;

  // Axis-aligned segments without round ends are plain rectangles; dashes
  // are cut along them from the segment's first point.
  bool all_rect = !st.round;
  for (int i = 0; i + 1 < n; ++i)
    if (pts[i].x != pts[i + 1].x && pts[i].y != pts[i + 1].y) all_rect = false;
  if (all_rect || dashed) {
    if (draw_axis_segments(cv, pts, n, ox, oy, st, dashed) || !dashed) return;
  }

  // General case: a coverage mask over the line's box, the largest coverage
  // of any segment per pixel, so joints are not blended twice. At a scale
  // above 1 the mask is made in device pixels from the scaled line.
  const float k = float(cv.scale);
  const float half = float(w) * 0.5f * k;
  const float off = (w % 2) ? 0.5f : 0.f;  // even widths centre on pixel edges
  Canvas dv = device(cv);
  Area box = intersect(scaled(line_box(pts, n, ox, oy, w, cv.clip), cv.scale), dv.clip);
  if (box.empty()) return;
  std::vector<uint8_t> local;
  std::vector<uint8_t>& mask = dv.scratch ? *dv.scratch : local;
  size_t need = size_t(box.w()) * size_t(box.h());
  try {
    if (mask.size() < need) mask.resize(need);
  } catch (...) {
    return;  // no memory for the mask: the line is left out of this area
  }
  std::fill(mask.begin(), mask.begin() + need, 0);
  for (int i = 0; i + 1 < n; ++i) {
    if (dashed && (pts[i].x == pts[i + 1].x || pts[i].y == pts[i + 1].y)) continue;  // drawn as dashes
    mask_segment(mask.data(), box, (float(pts[i].x + ox) + off) * k, (float(pts[i].y + oy) + off) * k,
                 (float(pts[i + 1].x + ox) + off) * k, (float(pts[i + 1].y + oy) + off) * k, half, st.round);
  }
  for (int32_t y = box.y1; y < box.y2; ++y) {
    const uint8_t* mrow = mask.data() + size_t(y - box.y1) * box.w();
    uint32_t* p = dv.buf + int64_t(y) * dv.stride;
    for (int32_t x = box.x1; x < box.x2; ++x) {
      unsigned m = mrow[x - box.x1];
      if (m) p[x] = blend(p[x], st.color, (m * st.opa + 127) / 255);
    }
  }
}

}  // namespace kit
