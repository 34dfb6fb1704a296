// Helpers of the kit's tests: a small display (tests/support/kit_display.h)
// and a test font of known sizes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "tests/support/kit_display.h"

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

// A 240 × 160 display.
class Screen : public test_support::KitDisplay<240, 160> {};

inline int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

}  // namespace kit_test
