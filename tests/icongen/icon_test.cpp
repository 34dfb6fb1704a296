/*
 * Checks rg_icon_scale, which resizes a square RGBA picture, on the built-in window icon and on
 * made-up pictures. Each property is tested at sizes below, at and above the 64-pixel source:
 * plain colours stay plain, hidden colours stay hidden and the icon keeps its outline. The helpers
 * build a one-colour source and measure how much of a picture is opaque.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/icongen/icon.h"
#include "ui/fonts/fonts.h"

namespace {

// 48 is no whole fraction of 64: each output pixel spans 4/3 source pixels, so the filter has to
// blend neighbours.
constexpr int kSizes[] = {48, 64, 128, 256};

std::vector<unsigned char> filled(int n, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  std::vector<unsigned char> v(size_t(n) * n * 4);
  for (size_t p = 0; p < size_t(n) * n; ++p) {
    v[p * 4] = r;
    v[p * 4 + 1] = g;
    v[p * 4 + 2] = b;
    v[p * 4 + 3] = a;
  }
  return v;
}

// Mean alpha from 0 to 1, read from the fourth byte of each pixel. px must not be empty, or the
// result is NaN.
double coverage(const std::vector<unsigned char>& px) {
  double sum = 0;
  for (size_t p = 3; p < px.size(); p += 4) sum += px[p];
  return sum / (255.0 * double(px.size() / 4));
}

TEST(IconScale, TheSourceSizeGivesTheWindowIconItself) {
  std::vector<unsigned char> px = rg_icon_scale(rg_window_icon, 64, 64);
  // Equal sizes are required first, so that memcmp stays inside both arrays.
  ASSERT_EQ(px.size(), sizeof rg_window_icon);
  EXPECT_EQ(0, std::memcmp(px.data(), rg_window_icon, px.size()));
}

TEST(IconScale, UniformPicturesStayUniformAtEverySize) {
  struct Case {
    unsigned char r, g, b, a;
  } cases[] = {{0xf0, 0xa5, 0x3c, 255}, {0x2a, 0x28, 0x26, 255}, {0x80, 0x40, 0x20, 128}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    std::vector<unsigned char> src = filled(64, c.r, c.g, c.b, c.a);
    for (int size : kSizes) {
      std::vector<unsigned char> px = rg_icon_scale(src.data(), 64, size);
      ASSERT_EQ(px.size(), size_t(size) * size * 4);
      for (size_t p = 0; p < px.size(); p += 4) {
        ASSERT_EQ(px[p + 3], c.a) << size << " px, pixel " << p / 4;
        // At alpha 0 the colour is invisible, so it is not checked. Elsewhere it may be off by 1
        // for rounding, while alpha must be exact.
        if (c.a == 0) continue;
        ASSERT_NEAR(px[p], c.r, 1) << size;
        ASSERT_NEAR(px[p + 1], c.g, 1) << size;
        ASSERT_NEAR(px[p + 2], c.b, 1) << size;
      }
    }
  }
}

// An opaque red disc on pixels that are transparent but white: the white
// must not show at the disc's edge, whatever the filter does there.
TEST(IconScale, TheColourOfTransparentPixelsNeverBleeds) {
  std::vector<unsigned char> src = filled(64, 255, 255, 255, 0);
  // 31.5 is the middle of pixels 0 to 63, which centres the disc of radius 20.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 20 * 20) {
        unsigned char* p = &src[size_t(y * 64 + x) * 4];
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
      }
  for (int size : kSizes) {
    std::vector<unsigned char> px = rg_icon_scale(src.data(), 64, size);
    for (size_t p = 0; p < px.size(); p += 4) {
      // Colours must be weighted by alpha: a plain mean of opaque red and clear white would give
      // green 127, the weighted one gives 0.
      if (px[p + 3] == 0) continue;
      ASSERT_EQ(px[p + 1], 0) << size << " px, pixel " << p / 4;
      ASSERT_EQ(px[p + 2], 0) << size << " px, pixel " << p / 4;
    }
  }
}

// The window icon at every size: the rounded tile leaves the corners clear,
// its middle is opaque, and the picture covers as much of the square as the
// source does (a shifted or mis-scaled sampling would not).
TEST(IconScale, TheWindowIconKeepsItsShapeAtEverySize) {
  double want = coverage(std::vector<unsigned char>(rg_window_icon, rg_window_icon + sizeof rg_window_icon));
  for (int size : kSizes) {
    std::vector<unsigned char> px = rg_icon_scale(rg_window_icon, 64, size);
    auto alpha = [&](int x, int y) { return px[size_t(y * size + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << size;
    EXPECT_EQ(alpha(size - 1, 0), 0) << size;
    EXPECT_EQ(alpha(0, size - 1), 0) << size;
    EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
    // The tolerance is 1% of the square, about 23 opaque pixels at size 48.
    EXPECT_NEAR(coverage(px), want, 0.01) << size;
  }
}

// A null source or a zero size on either side gives an empty vector.
TEST(IconScale, NoPictureFromNoSource) {
  EXPECT_TRUE(rg_icon_scale(nullptr, 64, 48).empty());
  EXPECT_TRUE(rg_icon_scale(rg_window_icon, 0, 48).empty());
  EXPECT_TRUE(rg_icon_scale(rg_window_icon, 64, 0).empty());
}

}  // namespace
