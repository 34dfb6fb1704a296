// kit::Line: a polyline through points given relative to the object, with
// width, colour, dashes (horizontal and vertical segments) and round ends.
// Without a size the object is as large as its points.
#pragma once

#include <vector>

#include "kit/obj.h"

namespace kit {

class Line : public Obj {
 public:
  static constexpr int kKind = 5;
  Line(Display& d, Obj* parent);
  KIT_SETTERS(Line)

  Line& points(const Point* p, size_t n);
  Line& line_width(int32_t w);
  Line& line_color(Color c);
  Line& line_opa(Opa o);
  Line& dash(int32_t len, int32_t gap);
  Line& round_ends(bool v);
  size_t point_count() const { return pts_.size(); }

 protected:
  void draw(Canvas& cv, Opa opa) override;
  void content_size(int32_t avail_w, int32_t& w, int32_t& h) override;
  int32_t ext_draw() const override { return st_line_.width / 2 + 2; }

 private:
  std::vector<Point> pts_;
  LineStyle st_line_;
};

Line& line(Obj& parent);

}  // namespace kit
