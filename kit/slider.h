// kit::Slider: a horizontal value picker over a range.
//
// The object's own style is the track; the indicator runs from the track's
// left end to the value; the knob is a square of the track's height plus the
// knob padding on every side, centred on the indicator's end. The pointer's
// x maps to the nearest value, clamped to the range; a value change made by
// the pointer sends ValueChanged (a value set from code sends nothing).
#pragma once

#include "kit/obj.h"

namespace kit {

struct PartStyle {
  Color bg = 0;
  Opa bg_opa = 0;
  int32_t radius = 0;
  int32_t border_w = 0;
  Color border_c = 0;
  int32_t pad = 0;
};

class Slider : public Obj {
 public:
  static constexpr int kKind = 4;
  Slider(Display& d, Obj* parent);
  KIT_SETTERS(Slider)

  Slider& range(int32_t min, int32_t max);
  Slider& value(int32_t v);
  int32_t value() const { return value_; }
  int32_t min() const { return min_; }
  int32_t max() const { return max_; }
  bool dragging() const { return dragging_; }

  Slider& indicator(Color c, int32_t radius);
  Slider& knob(Color c, int32_t radius, int32_t pad);

  Area knob_area();  // on the screen

 protected:
  void draw(Canvas& cv, Opa opa) override;
  int32_t ext_draw() const override;
  void on_press(Point p) override;
  void on_pressing(Point p) override;
  void on_release(Point p) override;
  void on_press_lost() override { dragging_ = false; }
  bool keeps_drag() const override { return true; }

 private:
  int32_t knob_x() const;
  void drag_to(Point p);
  int32_t min_ = 0, max_ = 100, value_ = 0;
  bool dragging_ = false;
  PartStyle ind_, knob_;
};

Slider& slider(Obj& parent);

}  // namespace kit
