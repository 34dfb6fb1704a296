// A screen drawn at 2×: the same tree drawn at 1× and at 2× gives the same
// picture, twice as fine; texts take the large cut of their font, pictures
// their large picture; the layout, the pointer and the areas stay at 1×.
#include <cstdlib>
#include <functional>

#include "kit_test.h"
#include "ui/fonts/fonts.h"

using namespace kit_test;

namespace {

constexpr uint32_t kBg = 0x000000, kFg = 0xFFFFFF;
constexpr int32_t kW = 120, kH = 80;

// One tree built on two displays, one drawing at 1×, one at 2×.
struct Pair {
  std::vector<uint32_t> one = std::vector<uint32_t>(size_t(kW) * kH, 0);
  std::vector<uint32_t> two = std::vector<uint32_t>(size_t(kW) * kH * 4, 0);
  std::unique_ptr<kit::Display> d1 = kit::Display::create(one.data(), kW, kH);
  std::unique_ptr<kit::Display> d2 = kit::Display::create(two.data(), kW, kH);

  explicit Pair(const std::function<void(kit::Obj&)>& build) {
    EXPECT_TRUE(d2->set_scale(two.data(), 2));
    for (kit::Display* d : {d1.get(), d2.get()}) {
      d->screen().bg(kBg);
      build(d->screen());
      d->render();
    }
  }
  uint32_t px1(int32_t x, int32_t y) const { return one[size_t(y) * kW + x]; }
  uint32_t px2(int32_t x, int32_t y) const { return two[size_t(y) * kW * 2 + x]; }
  int grey1(int32_t x, int32_t y) const { return channel(px1(x, y), 8); }
  int grey2(int32_t x, int32_t y) const { return channel(px2(x, y), 8); }
};

struct Case {
  const char* what;
  std::function<void(kit::Obj&)> build;
};

const uint32_t kImagePx[] = {0xFFFF0000, 0x80FF0000, 0x0000FF00, 0xFF0000FF};
const kit::Bitmap kImage{2, 2, kImagePx};

// Shapes whose edges fall on whole pixels: at 2× each pixel of the 1×
// picture becomes a 2 × 2 block of the same colour.
TEST(Scale, SharpShapesAtTwoTimesAreTheOneTimePictureDoubled) {
  const Case cases[] = {
      {"rectangle with opacity", [](kit::Obj& s) { kit::obj(s).pos(7, 5).size(31, 17).bg(kFg).bg_opa(128); }},
      {"square border", [](kit::Obj& s) { kit::obj(s).pos(3, 9).size(40, 30).border(3, kFg); }},
      {"dashed lines",
       [](kit::Obj& s) {
         static const kit::Point h[] = {{0, 0}, {45, 0}}, v[] = {{1, 0}, {1, 33}};
         kit::line(s).pos(10, 10).points(h, 2).line_width(1).line_color(kFg).dash(6, 4);
         kit::line(s).pos(70, 20).points(v, 2).line_width(2).line_color(kFg).dash(4, 3);
       }},
      {"corner of solid lines",
       [](kit::Obj& s) {
         static const kit::Point p[] = {{0, 0}, {30, 0}, {30, 25}};
         kit::line(s).pos(20, 30).points(p, 3).line_width(3).line_color(kFg);
       }},
      {"text of a font without a large cut, underlined",
       [](kit::Obj& s) { kit::label(s, "Ab c").font(&block_font()).color(kFg).underline(true).pos(4, 40); }},
      {"picture without a large one", [](kit::Obj& s) { kit::image(s, &kImage).pos(100, 60); }},
      {"hidden child, clip of the parent",
       [](kit::Obj& s) {
         kit::Obj& p = kit::obj(s).pos(50, 50).size(20, 12);
         kit::obj(p).pos(-5, -5).size(40, 40).bg(kFg);
         kit::obj(p).pos(2, 2).size(4, 4).bg(0x808080).hidden(true);
       }},
  };
  for (const Case& c : cases) {
    Pair p(c.build);
    int lit = 0;
    for (int32_t y = 0; y < 2 * kH; ++y)
      for (int32_t x = 0; x < 2 * kW; ++x) {
        ASSERT_EQ(p.px2(x, y), p.px1(x / 2, y / 2)) << c.what << " at 2x (" << x << ", " << y << ")";
        lit += p.px2(x, y) != kBg;
      }
    EXPECT_GT(lit, 0) << c.what;
  }
}

// Anti-aliased shapes: at 2× each 2 × 2 block averages close to the 1×
// pixel (the edge is finer, not elsewhere), and the shape covers the same
// area within a few per cent.
TEST(Scale, SmoothShapesAtTwoTimesKeepTheirPlaceAndArea) {
  const Case cases[] = {
      {"rounded rectangle", [](kit::Obj& s) { kit::obj(s).pos(10, 10).size(50, 30).bg(kFg).radius(9); }},
      {"circle", [](kit::Obj& s) { kit::obj(s).pos(70, 10).size(31, 31).bg(kFg).radius(kit::kRadiusCircle); }},
      {"rounded border", [](kit::Obj& s) { kit::obj(s).pos(8, 8).size(60, 40).radius(12).border(2, kFg); }},
      {"slanted line with round ends",
       [](kit::Obj& s) {
         static const kit::Point p[] = {{0, 0}, {60, 25}, {90, 5}};
         kit::line(s).pos(10, 20).points(p, 3).line_width(3).line_color(kFg).round_ends(true);
       }},
      {"children clipped to the rounded corners",
       [](kit::Obj& s) {
         kit::Obj& p = kit::obj(s).pos(20, 15).size(60, 40).radius(14).clip_corner(true);
         kit::obj(p).size(60, 40).bg(kFg);
       }},
  };
  for (const Case& c : cases) {
    Pair p(c.build);
    int64_t area1 = 0, area2 = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        int block = p.grey2(2 * x, 2 * y) + p.grey2(2 * x + 1, 2 * y) + p.grey2(2 * x, 2 * y + 1) +
                    p.grey2(2 * x + 1, 2 * y + 1);
        ASSERT_LE(std::abs(block / 4 - p.grey1(x, y)), 80) << c.what << " at 1x (" << x << ", " << y << ")";
        area1 += p.grey1(x, y);
        area2 += block;
      }
    EXPECT_GT(area1, 0) << c.what;
    EXPECT_NEAR(double(area2) / 4, double(area1), 0.03 * double(area1)) << c.what;
  }
}

// A font of one glyph 'a', 2 × 2 and advancing 3, whose large cut draws it
// as a 3 × 3 ring advancing 6: the picture at 2× shows the ring at the pen
// positions doubled.
TEST(Scale, TextAtTwoTimesTakesTheLargeCutAtTheDoubledPen) {
  static const uint8_t small_bits[] = {0xFF, 0xFF};
  static const kit::Glyph small_g[] = {{'a', 0, 2, 2, 0, 1, 3}};
  static const uint8_t big_bits[] = {0xFF, 0xF0, 0xF0, 0xF0, 0xFF, 0xF0};  // rows of 2 bytes: ### / #.# / ###
  static const kit::Glyph big_g[] = {{'a', 0, 3, 3, 1, 2, 6}};
  static const kit::Font big{8, 6, 6, 2, 1, big_g, big_bits, nullptr};
  static const kit::Font font{4, 3, 3, 1, 1, small_g, small_bits, nullptr, &big};
  kit::Label* labels[2] = {};
  int n = 0;
  Pair p([&](kit::Obj& s) { labels[n++] = &kit::label(s, "aa").font(&font).color(kFg).pos(5, 7); });
  EXPECT_EQ(labels[0]->coords(), labels[1]->coords());  // the same layout at both scales
  for (int32_t y = 0; y < 2 * kH; ++y)
    for (int32_t x = 0; x < 2 * kW; ++x) {
      bool ring = false;
      for (int32_t pen : {2 * 5, 2 * 5 + 6}) {
        int32_t gx = x - (pen + 1), gy = y - (2 * 7 + 2);
        ring = ring || (gx >= 0 && gx < 3 && gy >= 0 && gy < 3 && !(gx == 1 && gy == 1));
      }
      ASSERT_EQ(p.px2(x, y), ring ? kFg : kBg) << x << ", " << y;
    }
}

TEST(Scale, PictureAtTwoTimesTakesItsLargePicture) {
  static const uint32_t big_px[] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  static const kit::Bitmap big{2, 2, big_px};
  static const uint32_t one_px[] = {0xFFFFFFFF};
  static const kit::Bitmap pic{1, 1, one_px, &big};
  Pair p([](kit::Obj& s) { kit::image(s, &pic).pos(30, 20); });
  EXPECT_EQ(p.px1(30, 20), 0xFFFFFFu);
  EXPECT_EQ(p.px2(60, 40), 0x112233u);
  EXPECT_EQ(p.px2(61, 40), 0x445566u);
  EXPECT_EQ(p.px2(60, 41), 0x778899u);
  EXPECT_EQ(p.px2(61, 41), 0xAABBCCu);
  EXPECT_EQ(p.px2(62, 40), kBg);
}

// The built-in fonts carry a large cut on exactly doubled metrics, so that
// a text lays out the same at both scales.
TEST(Scale, BuiltInFontsHaveALargeCutOnDoubledMetrics) {
  const kit::Font* fonts[] = {&rg_font_note,   &rg_font_tnote,  &rg_font_fnote, &rg_font_mnote, &rg_font_acc,
                              &rg_font_tacc,   &rg_font_facc,   &rg_font_macc,  &rg_font_cents, &rg_font_tcents,
                              &rg_font_fcents, &rg_font_mcents, &rg_font_oct,   &rg_font_value, &rg_font_button,
                              &rg_font_text,   &rg_font_label,  &rg_font_tiny,  &rg_font_symbol};
  for (const kit::Font* f : fonts) {
    const int lh = f->line_height;
    const kit::Font* l = f->large;
    ASSERT_NE(l, nullptr) << lh;
    EXPECT_EQ(l->line_height, 2 * lh);
    EXPECT_EQ(l->base_line, 2 * f->base_line) << lh;
    EXPECT_EQ(l->underline_y, 2 * f->underline_y) << lh;
    EXPECT_EQ(l->underline_h, 2 * f->underline_h) << lh;
    ASSERT_EQ(l->glyph_count, f->glyph_count) << lh;
    for (int i = 0; i < f->glyph_count; ++i) {
      const kit::Glyph& g = f->glyphs[i];
      const kit::Glyph* b = l->find(g.cp);
      ASSERT_NE(b, nullptr) << lh << " U+" << std::hex << g.cp;
      EXPECT_EQ(b->adv, 2 * g.adv) << lh << " U+" << std::hex << g.cp;
      // Inked glyphs stay inked, about where the small one is.
      EXPECT_EQ(b->w == 0, g.w == 0) << lh << " U+" << std::hex << g.cp;
      if (g.w) {
        EXPECT_LE(std::abs(b->oy - 2 * g.oy), 3) << lh << " U+" << std::hex << g.cp;
      }
    }
  }
}

// At 2× the layout, the hit tests, the pointer and the flushed areas are
// all in layout pixels; a scale the kit cannot draw is refused.
TEST(Scale, PointerAndAreasStayInLayoutPixels) {
  std::vector<uint32_t> fb(size_t(kW) * kH * 4, 0);
  auto d = kit::Display::create(fb.data(), kW, kH);
  kit::PointerInput ptr(kW, kH);
  d->set_read_cb(kit::PointerInput::read_cb, &ptr);
  ASSERT_TRUE(d->set_scale(fb.data(), 2));
  EXPECT_FALSE(d->set_scale(fb.data(), 3));
  EXPECT_FALSE(d->set_scale(nullptr, 1));
  EXPECT_EQ(d->scale(), 2);
  int clicks = 0;
  kit::Button& b = kit::button(d->screen()).pos(80, 50).size(30, 20).bg(kFg);
  b.on(
      kit::Ev::Clicked, [](const kit::Event& e) { ++*static_cast<int*>(e.user); }, &clicks);
  d->render();
  ASSERT_EQ(d->last_flushed().size(), 1u);
  EXPECT_EQ(d->last_flushed()[0], (kit::Area{0, 0, kW, kH}));
  EXPECT_EQ(d->hit_test({85, 55}), &b);
  ptr.down(85, 55);
  d->read_pointer();
  ptr.up();
  d->read_pointer();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(fb[size_t(2 * 55) * kW * 2 + 2 * 85], kFg);  // drawn at the doubled place
  EXPECT_EQ(fb[size_t(55) * kW * 2 + 85], 0u);
}

}  // namespace
