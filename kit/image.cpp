/*
 * Shows a bitmap at its own size, clipped to the object's box. The bitmap is held by pointer, so
 * it must stay alive while the widget points at it.
 */
#include "kit/image.h"

#include "kit/display.h"

namespace kit {

Image& image(Obj& parent, const Bitmap* src) { return parent.add<Image>(src); }

Image::Image(Display& d, Obj* parent, const Bitmap* src) : Obj(d, parent), src_(src) {
  flags_ |= F_W_CONTENT | F_H_CONTENT;
}

Image& Image::src(const Bitmap* b) {
  // Compares the pointer alone: new pixels in the same bitmap need an invalidate() from the
  // caller.
  if (b == src_) return *this;
  invalidate();
  src_ = b;
  layout_changed();
  return *this;
}

void Image::content_size(int32_t, int32_t& w, int32_t& h) {
  w = src_ ? src_->w : 0;
  h = src_ ? src_->h : 0;
}

void Image::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  if (!src_) return;
  Area ca = content_area();
  Area saved = cv.clip;
  cv.clip = intersect(cv.clip, coords_);
  draw_image(cv, *src_, ca.x1, ca.y1, opa);
  cv.clip = saved;
}

}  // namespace kit
