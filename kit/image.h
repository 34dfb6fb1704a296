// kit::Image: draws a Bitmap (32-bit pixels with alpha) at its size.
#pragma once

#include "kit/bitmap.h"
#include "kit/obj.h"

namespace kit {

class Image : public Obj {
 public:
  static constexpr int kKind = 6;
  Image(Display& d, Obj* parent, const Bitmap* src);
  KIT_SETTERS(Image)
  Image& src(const Bitmap* b);

 protected:
  void draw(Canvas& cv, Opa opa) override;
  void content_size(int32_t avail_w, int32_t& w, int32_t& h) override;

 private:
  const Bitmap* src_ = nullptr;
};

Image& image(Obj& parent, const Bitmap* src);

}  // namespace kit
