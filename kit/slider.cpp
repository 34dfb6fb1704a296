/*
 * Draws a horizontal slider and turns pointer positions into values. knob_x() maps the value to a
 * pixel across the width rw_, and drag_to() maps a pixel back. Both setters and drags clamp to the
 * range, but only drag_to() sends ValueChanged.
 */
#include "kit/slider.h"

#include "kit/display.h"

namespace kit {

Slider& slider(Obj& parent) { return parent.add<Slider>(); }

Slider::Slider(Display& d, Obj* parent) : Obj(d, parent) { flags_ |= F_CLICKABLE; }

Slider& Slider::range(int32_t mn, int32_t mx) {
  // std::clamp needs its bounds in order, so reversed ones are swapped.
  if (mx < mn) std::swap(mn, mx);
  if (mn == min_ && mx == max_) return *this;
  min_ = mn;
  max_ = mx;
  value_ = std::clamp(value_, min_, max_);
  invalidate();
  return *this;
}

Slider& Slider::value(int32_t v) {
  v = std::clamp(v, min_, max_);
  if (v != value_) {
    invalidate();
    value_ = v;
  }
  return *this;
}

Slider& Slider::indicator(Color c, int32_t radius) {
  ind_.bg = c & 0xFFFFFF;
  ind_.bg_opa = kOpaCover;
  ind_.radius = radius;
  invalidate();
  return *this;
}

Slider& Slider::knob(Color c, int32_t radius, int32_t pad) {
  invalidate();
  knob_.bg = c & 0xFFFFFF;
  knob_.bg_opa = kOpaCover;
  knob_.radius = radius;
  knob_.pad = std::max<int32_t>(0, pad);
  invalidate();
  return *this;
}

// The 1 covers an odd height: with rh_ 7 and pad 2 the knob is 11 wide, reaching 5 left and 6
// right of its centre, and 2 + 3 + 1 = 6.
int32_t Slider::ext_draw() const { return knob_.pad + rh_ / 2 + 1; }

int32_t Slider::knob_x() const {
  int32_t range = max_ - min_;
  if (range <= 0) return coords_.x1;
  return coords_.x1 + int32_t(int64_t(value_ - min_) * rw_ / range);
}

Area Slider::knob_area() {
  disp_->update_layout();
  int32_t s = rh_ + 2 * knob_.pad;
  int32_t kx = knob_x();
  int32_t cy = coords_.y1 + rh_ / 2;
  return {kx - s / 2, cy - s / 2, kx - s / 2 + s, cy - s / 2 + s};
}

void Slider::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  int32_t kx = knob_x();
  if (ind_.bg_opa && kx > coords_.x1) {
    Area ia{coords_.x1, coords_.y1, kx, coords_.y2};
    fill_round_rect(cv, ia, clamp_radius(ia, ind_.radius), ind_.bg, opa_mul(ind_.bg_opa, opa));
  }
  if (knob_.bg_opa) {
    int32_t s = rh_ + 2 * knob_.pad;
    int32_t cy = coords_.y1 + rh_ / 2;
    Area ka{kx - s / 2, cy - s / 2, kx - s / 2 + s, cy - s / 2 + s};
    fill_round_rect(cv, ka, clamp_radius(ka, knob_.radius), knob_.bg, opa_mul(knob_.bg_opa, opa));
  }
}

void Slider::drag_to(Point p) {
  int32_t range = max_ - min_;
  if (range <= 0 || rw_ <= 0) return;
  int64_t num = int64_t(p.x - coords_.x1) * range;
  // Half the width is added away from zero, so the division rounds to nearest: range 0 to 100,
  // width 200, 51 pixels in gives (5100 + 100) / 200 = 26.
  int32_t v = min_ + int32_t((num >= 0 ? num + rw_ / 2 : num - rw_ / 2) / rw_);
  v = std::clamp(v, min_, max_);
  if (v == value_) return;
  invalidate();
  value_ = v;
  invalidate();
  send(Ev::ValueChanged, p);
}

void Slider::on_press(Point p) {
  // Set first, so dragging() is already true when drag_to() sends ValueChanged.
  dragging_ = true;
  drag_to(p);
}

void Slider::on_pressing(Point p) { drag_to(p); }

void Slider::on_release(Point) { dragging_ = false; }

}  // namespace kit
