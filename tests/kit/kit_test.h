// Helpers of the kit's tests: a small display, a test font of known sizes
// and the kit's pointer input, driven as the shell drives it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "kit/kit.h"

namespace kit_test {

// A font whose every letter is a solid 8 x 10 block with an advance of 10;
// space advances 4, "…" 12, "×" (two bytes in UTF-8) 10. Line height 14.
inline const kit::Font& block_font() {
  static const std::vector<uint8_t> bitmap(4 * 10, 0xFF);  // 8 wide: 4 bytes a row
  static const std::vector<kit::Glyph> glyphs = [] {
    std::vector<kit::Glyph> g;
    g.push_back({' ', 0, 0, 0, 0, 0, 4});
    for (uint32_t c = 'A'; c <= 'Z'; ++c) g.push_back({c, 0, 8, 10, 1, 2, 10});
    for (uint32_t c = 'a'; c <= 'z'; ++c) g.push_back({c, 0, 8, 10, 1, 2, 10});
    g.push_back({0xD7, 0, 8, 10, 1, 2, 10});
    g.push_back({0x2026, 0, 8, 10, 2, 2, 12});
    return g;
  }();
  static const kit::Font f{14, 12, 12, 1, uint16_t(glyphs.size()), glyphs.data(), bitmap.data(), nullptr};
  return f;
}

class Screen : public ::testing::Test {
 protected:
  static constexpr int32_t W = 240, H = 160;
  std::vector<uint32_t> fb = std::vector<uint32_t>(size_t(W) * H, 0);
  std::unique_ptr<kit::Display> disp = kit::Display::create(fb.data(), W, H);
  kit::PointerInput ptr{W, H};

  Screen() { disp->set_read_cb(kit::PointerInput::read_cb, &ptr); }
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

inline int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

}  // namespace kit_test
