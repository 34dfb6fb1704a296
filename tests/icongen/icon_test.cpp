#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/icongen/icon.h"
#include "ui/fonts/fonts.h"

namespace {

constexpr int kSizes[] = {16, 48, 64, 128, 256};

struct Px {
  int r, g, b, a;
};
Px at(const std::vector<unsigned char>& px, int size, int x, int y) {
  const unsigned char* p = &px[(size_t(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Mean alpha from 0 to 1, read from the fourth byte of each pixel. px must not be empty, or the
// result is NaN.
double coverage(const std::vector<unsigned char>& px) {
  double sum = 0;
  for (size_t p = 3; p < px.size(); p += 4) sum += px[p];
  return sum / (255.0 * double(px.size() / 4));
}

TEST(IconDraw, SixtyFourPixelsIsTheWindowIconItself) {
  std::vector<unsigned char> px = rg_icon_draw(64);
  ASSERT_EQ(px.size(), sizeof rg_window_icon);
  EXPECT_EQ(0, std::memcmp(px.data(), rg_window_icon, px.size()));
}

// The rounded tile at every size: the corners clear, the middle opaque, and
// as much of the square covered as the tile's area (1 − (4 − π) · 0.28²).
TEST(IconDraw, TheTileKeepsItsShapeAtEverySize) {
  const double want = 1 - (4 - M_PI) * 0.28 * 0.28;
  for (int size : kSizes) {
    std::vector<unsigned char> px = rg_icon_draw(size);
    ASSERT_EQ(px.size(), size_t(size) * size * 4);
    EXPECT_EQ(at(px, size, 0, 0).a, 0) << size;
    EXPECT_EQ(at(px, size, size - 1, 0).a, 0) << size;
    EXPECT_EQ(at(px, size, 0, size - 1).a, 0) << size;
    EXPECT_EQ(at(px, size, size - 1, size - 1).a, 0) << size;
    EXPECT_EQ(at(px, size, size / 2, size / 2).a, 255) << size;
    EXPECT_NEAR(coverage(px), want, 0.01) << size;
  }
}

// Drawn at each size, an edge is as sharp at 256 px as at 64: across the
// middle row, from the tile's left edge to the ring's centre, the pixels
// between the tile's colour and the ring's are the two edges' own (a
// picture scaled up from 64 px smears each edge over size / 64 pixels).
TEST(IconDraw, EdgesStaySharpAtEverySize) {
  for (int size : kSizes) {
    std::vector<unsigned char> px = rg_icon_draw(size);
    const int y = size / 2, ring_centre = int(size * 0.3);
    int mixed = 0, ring = 0;
    for (int x = 0; x < ring_centre; ++x) {
      const Px p = at(px, size, x, y);
      if (p.a == 255 && p.r > 0x2a + 8 && p.r < 0xf0 - 8) ++mixed;
      if (p.a == 255 && p.r == 0xf0 && p.g == 0xa5) ++ring;
    }
    EXPECT_LE(mixed, 4) << size << " px";
    EXPECT_NEAR(ring, size * 0.6 * 0.15, 2) << size << " px: the ring's width";
  }
}

TEST(IconDraw, NoPictureOfNoSize) {
  EXPECT_TRUE(rg_icon_draw(0).empty());
  EXPECT_TRUE(rg_icon_draw(-64).empty());
  EXPECT_EQ(rg_icon_svg(0), "");
}

bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// The scalable icon draws what the pixel icon shows: rendered at 256 px by
// librsvg (as a desktop would render it), it matches the 256 px drawing but
// for the anti-aliasing of the edges.
TEST(IconSvg, RendersAsThePixelIcon) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  char dir[] = "/tmp/rg_icon_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string svg = std::string(dir) + "/icon.svg", png = std::string(dir) + "/icon.png";
  const std::string text = rg_icon_svg(64);  // any view box: it scales
  ASSERT_FALSE(text.empty());
  std::FILE* f = std::fopen(svg.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const std::string cmd = "rsvg-convert -w 256 -h 256 -o '" + png + "' '" + svg + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << text;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, 256u);
  ASSERT_EQ(image.height, 256u);
  std::vector<unsigned char> rendered(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rendered.data(), 0, nullptr));
  std::remove(svg.c_str());
  std::remove(png.c_str());
  rmdir(dir);

  const std::vector<unsigned char> drawn = rg_icon_draw(256);
  double diff = 0;
  int far_off = 0;
  for (size_t p = 0; p < drawn.size(); p += 4) {
    // premultiplied, so that the colour of a clear pixel does not count
    int worst = 0;
    for (int c = 0; c < 4; ++c) {
      const int a = c < 3 ? drawn[p + c] * drawn[p + 3] / 255 : drawn[p + 3];
      const int b = c < 3 ? rendered[p + c] * rendered[p + 3] / 255 : rendered[p + 3];
      diff += std::abs(a - b);
      worst = std::max(worst, std::abs(a - b));
    }
    if (worst > 96) ++far_off;
  }
  EXPECT_LT(diff / double(drawn.size()), 1.5) << "mean difference per channel";
  EXPECT_LT(far_off, 256 * 2) << "pixels far apart: a shape missing, moved or of another size";
}

}  // namespace
