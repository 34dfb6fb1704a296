/*
 * Keeps a copy of the caller's points and paints them as one polyline, offset by the content
 * area's corner. Points and width also ask for a layout, while colour, opacity, dashes and ends
 * just repaint. Fewer than two points draw the box alone.
 */
#include "kit/line.h"

#include "kit/display.h"

namespace kit {

Line& line(Obj& parent) { return parent.add<Line>(); }

Line::Line(Display& d, Obj* parent) : Obj(d, parent) { flags_ |= F_W_CONTENT | F_H_CONTENT; }

Line& Line::points(const Point* p, size_t n) {
  // A null pointer counts as no points, whatever n says.
  if (!p) n = 0;
  if (n == pts_.size() &&
      std::equal(pts_.begin(), pts_.end(), p, [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }))
    return *this;
  invalidate();
  try {
    pts_.assign(p, p + n);
  } catch (...) {
    disp_->note_oom();
    pts_.clear();
  }
  invalidate();
  layout_changed();
  return *this;
}

Line& Line::line_width(int32_t w) {
  w = std::max<int32_t>(0, w);
  if (st_line_.width == w) return *this;
  // ext_draw() grows with the width, so the area is marked with the old margin and again with the
  // new one: going from 10 to 2 shrinks it from 7 to 3 pixels.
  invalidate();
  st_line_.width = w;
  invalidate();
  layout_changed();
  return *this;
}

Line& Line::line_color(Color c) {
  // The top byte is dropped before comparing, as it is when storing, so it does not cause a
  // repaint.
  if (st_line_.color != (c & 0xFFFFFF)) {
    st_line_.color = c & 0xFFFFFF;
    invalidate();
  }
  return *this;
}

Line& Line::line_opa(Opa o) {
  if (st_line_.opa != o) {
    st_line_.opa = o;
    invalidate();
  }
  return *this;
}

Line& Line::dash(int32_t len, int32_t gap) {
  if (st_line_.dash == len && st_line_.gap == gap) return *this;
  st_line_.dash = std::max<int32_t>(0, len);
  st_line_.gap = std::max<int32_t>(0, gap);
  invalidate();
  return *this;
}

Line& Line::round_ends(bool v) {
  if (st_line_.round != v) {
    st_line_.round = v;
    invalidate();
  }
  return *this;
}

void Line::content_size(int32_t, int32_t& w, int32_t& h) {
  w = 0;
  h = 0;
  for (const Point& p : pts_) {
    // A point at x = 10 covers pixel 10 and needs a width of 11. Negative coordinates do not
    // enlarge the object.
    w = std::max(w, p.x + 1);
    h = std::max(h, p.y + 1);
  }
}

void Line::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  if (pts_.size() < 2) return;
  LineStyle s = st_line_;
  s.opa = opa_mul(s.opa, opa);
  Area ca = content_area();
  draw_polyline(cv, pts_.data(), int(pts_.size()), ca.x1, ca.y1, s);
}

}  // namespace kit
