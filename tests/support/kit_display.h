// A headless kit display for the tests of the kit and of the screen: a
// W × H buffer, the display drawing into it and the kit's pointer input
// feeding it, driven as the shell drives it. Time moves in 1 ms steps of the
// kit's timers; nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/kit.h"

namespace test_support {

template <int32_t Width, int32_t Height>
class KitDisplay : public ::testing::Test {
 protected:
  static constexpr int32_t W = Width, H = Height;
  std::vector<uint32_t> fb = std::vector<uint32_t>(size_t(W) * H, 0);
  std::unique_ptr<kit::Display> disp = kit::Display::create(fb.data(), W, H);
  kit::PointerInput ptr{W, H};

  KitDisplay() { disp->set_read_cb(kit::PointerInput::read_cb, &ptr); }
  kit::Obj& scr() { return disp->screen(); }
  uint32_t px(int32_t x, int32_t y) const { return fb[size_t(y) * W + x]; }
  void render() { disp->render(); }
  // Moves time on 1 ms at a time, running the timers at every step.
  void run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      disp->tick(disp->now() + 1);
      disp->timer_handler();
    }
  }
  // A press and a release at (x, y), each seen by a pointer read.
  void click(int32_t x, int32_t y) {
    ptr.down(x, y);
    disp->read_pointer();
    ptr.up();
    disp->read_pointer();
  }
};

}  // namespace test_support
