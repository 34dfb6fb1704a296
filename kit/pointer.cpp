/*
 * Turns window pointer events into polled state: down() and up() set flags that read() reports and
 * then settles.
 */
#include "kit/pointer.h"

#include <algorithm>

namespace kit {

void PointerInput::move(int32_t x, int32_t y) {
  x_ = std::clamp<int32_t>(x, 0, std::max<int32_t>(0, w_ - 1));
  y_ = std::clamp<int32_t>(y, 0, std::max<int32_t>(0, h_ - 1));
}

void PointerInput::down(int32_t x, int32_t y) {
  move(x, y);
  down_ = true;
  down_seen_ = false;
  up_pending_ = false;
}

void PointerInput::up(int32_t x, int32_t y) {
  move(x, y);
  up();
}

void PointerInput::up() {
  if (down_seen_)
    down_ = false;
  else
    up_pending_ = true;
}

void PointerInput::read(PointerState& s) {
  s.x = x_;
  s.y = y_;
  // Copied before a pending release clears down_, so down(), up(), read(), read() yields pressed,
  // then released.
  s.pressed = down_;
  if (down_) down_seen_ = true;
  if (up_pending_) {
    down_ = false;
    up_pending_ = false;
  }
}

}  // namespace kit
