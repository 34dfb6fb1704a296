// Pixels of the drawing primitives, drawn through objects on a small screen.
#include "kit_test.h"

using namespace kit_test;

namespace {

constexpr uint32_t kBg = 0x000000, kFg = 0xFFFFFF;

class Draw : public Screen {
 protected:
  Draw() { scr().bg(kBg); }
  // Grey level of a white-on-black pixel.
  int grey(int32_t x, int32_t y) const { return channel(px(x, y), 8); }
};

TEST_F(Draw, RoundedRectangleFillsInsideLeavesCornersAndBlendsTheEdge) {
  kit::obj(scr()).pos(10, 10).size(40, 20).bg(kFg).radius(8);
  render();
  EXPECT_EQ(px(30, 20), kFg);  // inside
  EXPECT_EQ(px(30, 10), kFg);  // flat top edge: fully covered
  EXPECT_EQ(px(10, 20), kFg);  // flat left edge
  EXPECT_EQ(px(10, 10), kBg);  // corner outside the arc
  EXPECT_EQ(px(49, 29), kBg);
  EXPECT_EQ(px(9, 20), kBg);  // outside the box
  EXPECT_EQ(px(50, 20), kBg);
  // Along the top-left arc's diagonal coverage rises from nothing to full,
  // with anti-aliased pixels between.
  int partial = 0, last = -1;
  for (int i = 0; i < 8; ++i) {
    int g = grey(10 + i, 10 + i);
    EXPECT_GE(g, last);
    last = g;
    if (g > 0 && g < 255) ++partial;
  }
  EXPECT_GE(partial, 1);
  EXPECT_EQ(last, 255);
}

TEST_F(Draw, RadiusIsCappedAtHalfTheShorterSide) {
  kit::obj(scr()).pos(10, 10).size(30, 10).bg(kFg).radius(100);
  kit::obj(scr()).pos(10, 60).size(30, 10).bg(kFg).radius(5);
  render();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(px(10 + x, 10 + y), px(10 + x, 60 + y)) << x << "," << y;
  EXPECT_GT(grey(10, 15), 240);  // a pill: the ends are covered at mid-height
  EXPECT_EQ(px(10, 10), kBg);
}

TEST_F(Draw, CircleIsSymmetric) {
  kit::obj(scr()).pos(20, 20).size(30, 30).bg(kFg).radius(kit::kRadiusCircle);
  render();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(px(20 + x, 20 + y), px(20 + 29 - x, 20 + y)) << x << "," << y;
      ASSERT_EQ(px(20 + x, 20 + y), px(20 + y, 20 + x)) << x << "," << y;
    }
  EXPECT_EQ(px(35, 35), kFg);
  EXPECT_EQ(px(21, 21), kBg);
}

TEST_F(Draw, BorderLiesInsideTheBoxOverTheBackground) {
  kit::obj(scr()).pos(10, 10).size(40, 30).bg(0x0000FF).border(2, 0xFF0000);
  render();
  EXPECT_EQ(px(10, 10), 0xFF0000u);
  EXPECT_EQ(px(11, 25), 0xFF0000u);
  EXPECT_EQ(px(12, 25), 0x0000FFu);  // just inside the 2 px border
  EXPECT_EQ(px(48, 38), 0xFF0000u);
  EXPECT_EQ(px(47, 37), 0x0000FFu);
  EXPECT_EQ(px(9, 25), kBg);
}

TEST_F(Draw, RoundedBorderFollowsTheArc) {
  kit::obj(scr()).pos(10, 10).size(40, 40).border(1, kFg).radius(10);
  render();
  EXPECT_EQ(px(30, 10), kFg);  // straight part
  EXPECT_EQ(px(30, 11), kBg);  // hollow: no background set
  EXPECT_EQ(px(10, 10), kBg);  // outside the arc
  EXPECT_EQ(px(16, 16), kBg);  // inside the rounded line
  int lit = 0;
  for (int i = 0; i < 10; ++i) lit += grey(10 + i, 10 + i) > 0;
  EXPECT_GE(lit, 1);  // the ring crosses the diagonal
}

TEST_F(Draw, OpacityMultipliesDownTheTreeAndWithTheBackgroundOpacity) {
  struct Case {
    kit::Opa parent, child, child_bg;
    int grey;
  };
  const Case cases[] = {
      {255, 255, 255, 255}, {255, 128, 255, 128}, {128, 128, 255, 64},
      {255, 255, 128, 128}, {128, 255, 128, 64},  {0, 255, 255, 0},
  };
  for (const Case& c : cases) {
    auto& p = kit::obj(scr()).pos(0, 0).size(W, H).opa(c.parent);
    kit::obj(p).pos(10, 10).size(20, 20).bg(kFg).bg_opa(c.child_bg).opa(c.child);
    disp->invalidate_all();
    render();
    EXPECT_NEAR(grey(20, 20), c.grey, 1) << int(c.parent) << " " << int(c.child) << " " << int(c.child_bg);
    p.hidden(true);
  }
}

TEST_F(Draw, ChildrenAreClippedToTheParentUnlessTheyMayOverflow) {
  auto& clip = kit::obj(scr()).pos(10, 10).size(20, 20);
  kit::obj(clip).pos(10, 10).size(30, 30).bg(kFg);
  auto& free = kit::obj(scr()).pos(100, 10).size(20, 20).overflow(true);
  kit::obj(free).pos(10, 10).size(30, 30).bg(kFg);
  render();
  EXPECT_EQ(px(25, 25), kFg);
  EXPECT_EQ(px(35, 35), kBg);   // beyond the parent
  EXPECT_EQ(px(135, 35), kFg);  // overflow allowed
}

TEST_F(Draw, ClippingToRoundedCornersShowsWhatLiesUnder) {
  auto make = [&](int32_t x, bool clip) {
    auto& well = kit::obj(scr()).pos(x, 10).size(26, 60).radius(8).clip_corner(clip);
    kit::obj(well).pos(0, 0).size(26, 60).bg(kFg);
  };
  make(10, true);
  make(60, false);
  render();
  EXPECT_EQ(px(10, 10), kBg);  // corner cut away
  EXPECT_EQ(px(60, 10), kFg);  // square child over the corner
  EXPECT_EQ(px(23, 40), kFg);  // middle is the child's
  // The cut corner blends like the parent's own edge.
  kit::obj(scr()).pos(120, 10).size(26, 60).bg(kFg).radius(8);
  render();
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(grey(10 + i, 10 + i), grey(120 + i, 10 + i), 1) << i;
}

TEST_F(Draw, GlyphCoverageBlendsTheTextColour) {
  // One glyph 2 x 1: full coverage, then half.
  static const uint8_t bits[] = {0xF8};
  static const kit::Glyph g[] = {{'x', 0, 2, 1, 0, 0, 3}};
  static const kit::Font f{4, 3, 3, 1, 1, g, bits, nullptr};
  kit::label(scr(), "x").font(&f).color(0xFF0000).pos(5, 5);
  render();
  EXPECT_EQ(px(5, 5), 0xFF0000u);
  EXPECT_NEAR(channel(px(6, 5), 16), 8 * 17, 1);
  EXPECT_EQ(px(7, 5), kBg);
}

TEST_F(Draw, DashedLinesStartWithADashAtTheirFirstPoint) {
  const kit::Point h[] = {{0, 0}, {29, 0}};
  kit::line(scr()).pos(10, 10).points(h, 2).line_width(1).line_color(kFg).dash(6, 4);
  const kit::Point v[] = {{1, 0}, {1, 20}};
  kit::line(scr()).pos(100, 10).points(v, 2).line_width(2).line_color(kFg).dash(4, 3);
  render();
  for (int x = 0; x < 30; ++x) EXPECT_EQ(px(10 + x, 10), (x % 10) < 6 ? kFg : kBg) << x;
  EXPECT_EQ(px(10, 9), kBg);
  EXPECT_EQ(px(10, 11), kBg);
  for (int y = 0; y <= 20; ++y) {
    uint32_t want = (y % 7) < 4 ? kFg : kBg;
    EXPECT_EQ(px(100, 10 + y), want) << y;  // 2 px wide: columns 100 and 101
    EXPECT_EQ(px(101, 10 + y), want) << y;
  }
  EXPECT_EQ(px(102, 10), kBg);
  EXPECT_EQ(px(99, 10), kBg);
}

TEST_F(Draw, SlantedLineIsSmoothAndCoversItsEnds) {
  const kit::Point p[] = {{0, 0}, {40, 20}};
  kit::line(scr()).pos(20, 20).points(p, 2).line_width(3).line_color(kFg).round_ends(true);
  render();
  EXPECT_EQ(px(20, 20), kFg);
  EXPECT_EQ(px(60, 40), kFg);
  EXPECT_EQ(px(40, 30), kFg);  // on the line
  EXPECT_EQ(px(40, 20), kBg);  // far from it
  int partial = 0;
  for (int y = 20; y < 45; ++y)
    for (int x = 15; x < 65; ++x) partial += grey(x, y) > 0 && grey(x, y) < 255;
  EXPECT_GT(partial, 20);
}

TEST_F(Draw, PolylineJointsAreNotBlendedTwice) {
  const kit::Point p[] = {{0, 0}, {20, 20}, {40, 0}};
  kit::line(scr()).pos(20, 20).points(p, 3).line_width(4).line_color(kFg).line_opa(128).round_ends(true);
  render();
  // At the joint two segments overlap; the colour is still the line's.
  EXPECT_NEAR(grey(40, 40), 128, 1);
  EXPECT_NEAR(grey(30, 30), 128, 1);
}

TEST_F(Draw, ImageAlphaBlendsOverWhatIsUnder) {
  static const uint32_t pix[] = {0xFFFF0000, 0x80FF0000, 0x00FF0000};
  static const kit::Bitmap bm{3, 1, pix};
  kit::image(scr(), &bm).pos(5, 5);
  render();
  EXPECT_EQ(px(5, 5), 0xFF0000u);
  EXPECT_NEAR(channel(px(6, 5), 16), 128, 1);
  EXPECT_EQ(px(7, 5), kBg);
}

}  // namespace
