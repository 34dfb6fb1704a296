/*
 * Produces one icon in two forms: RGBA bytes, by asking the motif for the colour of each pixel,
 * and SVG text, by restating the shapes as a tile, a ring and two arcs. The SVG side takes its
 * proportions and colours from the RG_MOTIF_ constants, so both forms follow the motif. Either
 * function returns an empty result for a size that is not positive or when allocation fails, which
 * callers must test.
 */
#include "tools/icongen/icon.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "ui/fonts/motif.h"

std::vector<unsigned char> rg_icon_draw(int size) {
  if (size <= 0) return {};
  try {
    // Widened to size_t before multiplying: in 32-bit int the product would overflow from size
    // 23171 on.
    std::vector<unsigned char> out(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const rg_rgba p = rg_motif_pixel(x, y, size, size);
        unsigned char* o = &out[(size_t(y) * size + x) * 4];
        o[0] = static_cast<unsigned char>(rg_motif_byte(p.r));
        o[1] = static_cast<unsigned char>(rg_motif_byte(p.g));
        o[2] = static_cast<unsigned char>(rg_motif_byte(p.b));
        o[3] = static_cast<unsigned char>(rg_motif_byte(p.a));
      }
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

namespace {

std::string colour(uint32_t rgb) {
  char s[8];
  // The mask keeps the text to "#" and six digits, which with the terminator fill the eight bytes
  // exactly.
  std::snprintf(s, sizeof s, "#%06x", unsigned(rgb & 0xffffff));
  return s;
}

std::string num(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.3f", v);
  return s;
}

// An arc of the given middle radius around (cx, cy), drawn as a stroke of
// the arcs' width: its butt ends are radial, so it is the same sector of a
// ring the cone cuts in the pixel drawing.
std::string arc(double cx, double cy, double r, double width, double opacity) {
  // The cone constant is a slope, dy over dx: a slope of 1 would give 45 degrees either side of
  // the horizontal.
  const double angle = std::atan(RG_MOTIF_ARC_CONE);
  const double x = cx + r * std::cos(angle), dy = r * std::sin(angle);
  // Flags "0 0 1" take the short way clockwise from the upper end to the lower, so the arc bulges
  // right.
  std::string s = "  <path d=\"M " + num(x) + " " + num(cy - dy) + " A " + num(r) + " " + num(r) + " 0 0 1 " + num(x) +
                  " " + num(cy + dy) + "\" fill=\"none\" stroke=\"" + colour(RG_MOTIF_ARC) + "\" stroke-width=\"" +
                  num(width) + "\"";
  if (opacity < 1) s += " stroke-opacity=\"" + num(opacity) + "\"";
  return s + "/>\n";
}

}  // namespace

std::string rg_icon_svg(int size) {
  if (size <= 0) return "";
  try {
    const double w = size, h = size;
    const double s = h < w * RG_MOTIF_SCALE_BY_WIDTH ? h : w * RG_MOTIF_SCALE_BY_WIDTH;
    const double cx = w * RG_MOTIF_CENTRE_X, cy = h * 0.5;
    // A stroke straddles its path: edges at 20 and 30 need radius 25 and width 10.
    const double ring_r = s * (RG_MOTIF_RING_INNER + RG_MOTIF_RING_OUTER) / 2;
    const double ring_w = s * (RG_MOTIF_RING_OUTER - RG_MOTIF_RING_INNER);
    const double arc_w = s * 2 * RG_MOTIF_ARC_HALF_WIDTH;
    const std::string n = std::to_string(size);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n +
                      "\" viewBox=\"0 0 " + n + " " + n + "\">\n";
    // The tile comes first because later SVG elements paint over earlier ones.
    svg += "  <rect width=\"" + n + "\" height=\"" + n + "\" rx=\"" + num(h * RG_MOTIF_TILE_RADIUS) + "\" fill=\"" +
           colour(RG_MOTIF_TILE) + "\"/>\n";
    svg += "  <circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(ring_r) + "\" fill=\"none\" stroke=\"" +
           colour(RG_MOTIF_RING) + "\" stroke-width=\"" + num(ring_w) + "\"/>\n";
    svg += arc(cx, cy, s * RG_MOTIF_ARC_NEAR, arc_w, 1);
    svg += arc(cx, cy, s * RG_MOTIF_ARC_FAR, arc_w, RG_MOTIF_ARC_FAR_ALPHA);
    svg += "</svg>\n";
    return svg;
  } catch (const std::bad_alloc&) {
    return "";
  }
}
