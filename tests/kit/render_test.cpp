// Invalidation and the render pass: a change redraws only its area, the
// flush marks the frame's last area, and a picture drawn piece by piece
// equals one drawn whole.
#include <functional>

#include "kit_test.h"
#include "ui/fonts/fonts.h"

using namespace kit_test;

namespace {

// Records what a render pass flushes and compares pixels drawn in steps with pixels drawn at once.
// `Scene` registers a `Flushes` as the callback's user pointer, builds its tree, renders it and
// empties the record, so a test starts with nothing pending and sees the flushes of its own
// changes. Tests then change objects, call `render()`, and look at the recorded areas or at `fb`.
// The two vectors run in parallel: entry i of `last` belongs to entry i of `areas`.
struct Flushes {
  std::vector<kit::Area> areas;
  std::vector<bool> last;
  static void cb(void* u, const kit::Area& a, bool last) {
    auto* f = static_cast<Flushes*>(u);
    f->areas.push_back(a);
    f->last.push_back(last);
  }
};

// Overlapping areas count twice, so a bound on this sum also catches pixels that are redrawn more
// than once.
int64_t total(const std::vector<kit::Area>& v) {
  int64_t n = 0;
  for (auto& a : v) n += a.size();
  return n;
}

// A small screen with a bit of everything.
class Scene : public Screen {
 protected:
  Flushes fl;
  kit::Obj* panel;
  kit::Obj* well;
  kit::Obj* bar;
  kit::Label* caption;
  kit::Label* value;
  kit::Button* btn;
  kit::Obj* col;
  kit::Slider* sl;
  kit::Line* ln;

  Scene() {
    disp->set_flush_cb(Flushes::cb, &fl);
    scr().bg(0x111315);
    panel = &kit::obj(scr()).pos(8, 8).size(150, 140).bg(0x1a1d21).border(1, 0x2c3137).radius(10);
    well = &kit::obj(*panel).pos(10, 10).size(26, 100).bg(0x111315).radius(4).border(1, 0x2c3137).clip_corner(true);
    bar = &kit::obj(*well).pos(0, 60).size(26, 40).bg(0x7f868d);
    caption = &kit::label(*panel, "LEVEL").font(&rg_font_label).color(0x5e646b).letter_space(2).pos(50, 10);
    value = &kit::label(*panel, "-12.5").font(&rg_font_text).color(0xede8e0).align(kit::Align::TopRight, -6, 30);
    btn = &kit::button(*panel, "Clear")
               .pos(50, 100)
               .size(80, 28)
               .bg(0x22262b)
               .bg(0x2c3137, kit::ST_PRESSED)
               .border(1, 0x2c3137)
               .radius(7);
    btn->label().font(&rg_font_text).color(0xede8e0);
    col = &kit::obj(scr()).pos(165, 8).size(70, 100).flex_column(4).scrollable(true).pad(4).bg(0x1a1d21);
    // Eight rows of 15 px are 120 px, more than the column's height of 100, so there is something
    // to scroll from the start.
    for (int i = 0; i < 8; ++i) kit::label(*col, "row").font(&rg_font_label).color(0x9aa0a6);
    sl = &kit::slider(scr()).pos(170, 130).size(56, 6).range(0, 100).value(30).bg(0x111315).radius(3);
    sl->indicator(0x7f868d, 3).knob(0xede8e0, kit::kRadiusCircle, 5);
    const kit::Point pts[] = {{0, 10}, {20, 0}, {40, 14}, {60, 4}};
    ln = &kit::line(scr()).pos(165, 112).points(pts, 4).line_width(2).line_color(0x4fb3ff).round_ends(true);
    render();
    // Assigning empties the record in place; the address given to `set_flush_cb` stays good.
    fl = {};
  }
  std::vector<uint32_t> full_redraw() {
    std::vector<uint32_t> inc = fb;
    disp->invalidate_all();
    render();
    std::vector<uint32_t> full = fb;
    // The pixels drawn in steps are put back, so that the next change builds on them. Keeping the
    // full picture would wipe out stale pixels before a later comparison could show them.
    fb = inc;
    return full;
  }
};

TEST_F(Scene, FirstRenderCoversTheScreenAndFlushesOnceAsTheLastArea) {
  Flushes f;
  disp->set_flush_cb(Flushes::cb, &f);
  // The constructor has already rendered, so without this nothing would be pending and nothing
  // flushed.
  disp->invalidate_all();
  render();
  ASSERT_EQ(f.areas.size(), 1u);
  EXPECT_EQ(f.areas[0], (kit::Area{0, 0, W, H}));
  EXPECT_TRUE(f.last[0]);
}

// The values repeat those of the constructor. A setter that invalidates without comparing first
// would show up here as a flush.
TEST_F(Scene, SettingWhatIsAlreadySetRedrawsNothing) {
  caption->text("LEVEL").color(0x5e646b).letter_space(2).pos(50, 10);
  bar->pos(0, 60).size(26, 40).bg(0x7f868d);
  sl->value(30);
  btn->checked(false);
  render();
  EXPECT_TRUE(fl.areas.empty());
}

TEST_F(Scene, AChangeRedrawsOnlyItsOwnArea) {
  kit::Area cap = caption->coords();
  caption->color(0xf0a53c);
  render();
  ASSERT_EQ(fl.areas.size(), 1u);
  EXPECT_TRUE(cap.contains(fl.areas[0]));
  EXPECT_TRUE(fl.last.back());

  // A moving bar: its old and its new place, nothing more.
  fl = {};
  kit::Area before = bar->coords();
  // Two setters, one frame: the bar goes from 40 px high to 60 with its bottom edge unmoved, so
  // the new box contains the old one and the limit is 26 × 60 = 1560 pixels, however many areas
  // the setters marked.
  bar->pos(0, 40).height(60);
  kit::Area after = bar->coords();
  render();
  kit::Area both = kit::join(before, after);
  for (auto& a : fl.areas) EXPECT_TRUE(both.contains(a));
  EXPECT_LE(total(fl.areas), both.size());
  EXPECT_TRUE(fl.last.back());
  EXPECT_EQ(std::count(fl.last.begin(), fl.last.end(), true), 1);
}

TEST_F(Scene, PiecewiseRedrawsEqualAFullRedraw) {
  // The changes add up and their order matters: the caption is shown after being hidden, and the
  // column shrinks by hiding rows 8 to 13, the six added one step earlier.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"bar moves", [&] { bar->pos(0, 20).height(80); }},
      {"label text grows, right-aligned", [&] { value->text("-123.45 dB"); }},
      {"caption hidden", [&] { caption->hidden(true); }},
      {"caption shown", [&] { caption->hidden(false); }},
      {"border width", [&] { panel->border_width(2); }},
      {"button checked", [&] { btn->bg(0x6b4a1e, kit::ST_CHECKED).checked(true); }},
      {"button disabled", [&] { btn->opa(102, kit::ST_DISABLED).disabled(true); }},
      {"column scrolled", [&] { col->scroll_to(30, false); }},
      // The scrollbar's length follows the content, though no row moves
      // under it: rows added at the end of a scrolled column, then hidden.
      {"column content grows",
       [&] {
         for (int i = 0; i < 6; ++i) kit::label(*col, "row").font(&rg_font_label).color(0x9aa0a6);
       }},
      {"column content shrinks",
       [&] {
         for (size_t i = 8; i < 14; ++i) col->child(i).hidden(true);
       }},
      {"slider value", [&] { sl->value(90); }},
      {"line points",
       [&] {
         const kit::Point p[] = {{0, 0}, {60, 14}};
         ln->points(p, 2);
       }},
      {"bring to front", [&] { well->to_front(); }},
      {"panel opacity", [&] { panel->opa(160); }},
  };
  for (auto& [what, change] : changes) {
    change();
    render();
    EXPECT_EQ(fb, full_redraw()) << what;
  }
}

TEST_F(Scene, PixelsDoNotDependOnTheOrderOfInvalidation) {
  // The four parts overlap, yet together they cover the whole screen.
  const kit::Area parts[] = {{0, 0, 120, 90}, {60, 40, 240, 160}, {100, 0, 240, 60}, {0, 80, 90, 160}};
  auto draw_in = [&](std::initializer_list<int> order) {
    // A colour the scene does not use: pixels that a pass fails to redraw keep it.
    std::fill(fb.begin(), fb.end(), 0xFF00FFu);
    for (int i : order) disp->invalidate(parts[i]);
    render();
    return fb;
  };
  std::vector<uint32_t> a = draw_in({0, 1, 2, 3});
  std::vector<uint32_t> b = draw_in({3, 2, 1, 0});
  EXPECT_EQ(a, b);
  // Both orders could miss the same pixels and still agree with each other; the full redraw rules
  // that out.
  EXPECT_EQ(a, full_redraw());
}

}  // namespace
