// Slider, drop-down, timers and the scrolling column.
#include "kit_test.h"

using namespace kit_test;

namespace {

struct Changes {
  int n = 0;
  int released = 0;
};

void on_change(const kit::Event& e) { ++static_cast<Changes*>(e.user)->n; }
void on_release(const kit::Event& e) { ++static_cast<Changes*>(e.user)->released; }

class Widgets : public Screen {};

TEST_F(Widgets, SliderMapsThePointerToTheNearestValueClamped) {
  Changes ch;
  auto& s = kit::slider(scr()).pos(20, 50).size(100, 6).range(0, 50).ext_click(12);
  s.on(kit::Ev::ValueChanged, on_change, &ch).on(kit::Ev::Released, on_release, &ch);
  s.value(10);
  EXPECT_EQ(ch.n, 0);     // from code: no event
  ptr.down(20 + 41, 45);  // inside the extra click area; 41 px = 20.5 -> 21
  disp->read_pointer();
  EXPECT_TRUE(s.dragging());
  EXPECT_EQ(s.value(), 21);
  EXPECT_EQ(ch.n, 1);
  ptr.move(20 + 41, 45);  // same place: no change reported
  disp->read_pointer();
  EXPECT_EQ(ch.n, 1);
  ptr.move(400, 45);  // dragged past the end (kept at the picture's edge)
  disp->read_pointer();
  EXPECT_EQ(s.value(), 50);
  ptr.move(-50, 45);
  disp->read_pointer();
  EXPECT_EQ(s.value(), 0);
  EXPECT_EQ(ch.n, 3);
  ptr.up();
  disp->read_pointer();
  EXPECT_FALSE(s.dragging());
  EXPECT_EQ(ch.released, 1);
}

TEST_F(Widgets, SliderKnobIsCentredOnTheIndicatorEnd) {
  auto& s = kit::slider(scr()).pos(20, 50).size(100, 6).range(0, 100).value(25).knob(0xFFFFFF, 100, 6);
  kit::Area k = s.knob_area();
  EXPECT_EQ(k.w(), 6 + 12);
  EXPECT_EQ(k.h(), 6 + 12);
  EXPECT_EQ((k.x1 + k.x2) / 2, 20 + 25);
  EXPECT_EQ((k.y1 + k.y2) / 2, 53);
}

class Drop : public Screen {
 protected:
  kit::Dropdown& dd = kit::dropdown(scr());
  Changes ch;
  Drop() {
    dd.pos(20, 20).size(100, 20).font(&block_font()).entry_pad(3).options("aa\nbb\ncc\ndd");
    dd.on(kit::Ev::ValueChanged, on_change, &ch);
  }
  // Screen y of the middle of entry i of the open list.
  int32_t entry_y(int i) { return dd.list().coords().y1 + 20 * i + 10; }
};

TEST_F(Drop, ChoosingAnotherEntrySelectsItClosesAndReportsOnce) {
  EXPECT_EQ(dd.option_count(), 4);
  EXPECT_STREQ(dd.shown(), "aa");
  click(30, 30);
  ASSERT_TRUE(dd.is_open());
  EXPECT_EQ(dd.list().coords().y1, 40);  // just below the field
  EXPECT_EQ(dd.list().coords().h(), 4 * 20);
  click(30, entry_y(2));
  EXPECT_FALSE(dd.is_open());
  EXPECT_EQ(dd.selected(), 2);
  EXPECT_STREQ(dd.shown(), "cc");
  EXPECT_EQ(ch.n, 1);
  click(30, 30);
  click(30, entry_y(2));  // the same entry again: no change
  EXPECT_EQ(ch.n, 1);
  dd.selected(0);  // from code: no event
  EXPECT_EQ(ch.n, 1);
}

TEST_F(Drop, OpensUpwardsWithItsOwnWidthAndMaximumHeight) {
  dd.pos(20, 120).open_up(true).list_width(150).list_max_height(50);
  click(30, 130);
  ASSERT_TRUE(dd.is_open());
  kit::Area a = dd.list().coords();
  EXPECT_EQ(a.y2, 120);
  EXPECT_EQ(a.h(), 50);
  EXPECT_EQ(a.w(), 150);
  EXPECT_GT(dd.list().scroll_max(), 0);  // 80 px of entries in 50
}

TEST_F(Drop, APressElsewhereClosesTheListAndStillReachesItsTarget) {
  Changes other;
  auto& b = kit::button(scr()).pos(150, 100).size(40, 20);
  b.on(kit::Ev::Clicked, on_change, &other);
  click(30, 30);
  ASSERT_TRUE(dd.is_open());
  click(160, 110);
  EXPECT_FALSE(dd.is_open());
  EXPECT_EQ(other.n, 1);
  EXPECT_EQ(ch.n, 0);
}

TEST_F(Drop, ShownTextMayDifferFromTheOption) {
  dd.shown_text("a long device name");
  EXPECT_STREQ(dd.shown(), "a long device name");
  dd.shown_text(nullptr);
  EXPECT_STREQ(dd.shown(), "aa");
}

struct TimerLog {
  kit::Display* d;
  std::vector<uint32_t> runs;
  kit::Timer* victim = nullptr;
};

void log_run(kit::Timer*, void* u) {
  auto* l = static_cast<TimerLog*>(u);
  l->runs.push_back(l->d->now());
}

void delete_victim(kit::Timer*, void* u) {
  auto* l = static_cast<TimerLog*>(u);
  if (l->victim) l->d->timer_delete(l->victim);
  l->victim = nullptr;
}

TEST_F(Widgets, TimersCountFromTheirLastRunAndMayBeDeletedFromCallbacks) {
  TimerLog log{disp.get(), {}, nullptr};
  kit::Timer* t = disp->timer_create(100, log_run, &log);
  run(210);
  EXPECT_EQ(log.runs, (std::vector<uint32_t>{100, 200}));
  disp->timer_period(t, 30);
  run(51);  // last ran at 200: now every 30 ms from there
  EXPECT_EQ(log.runs, (std::vector<uint32_t>{100, 200, 230, 260}));
  // A late handler: the next run counts from when it ran.
  disp->tick(disp->now() + 95);
  disp->timer_handler();
  uint32_t late = disp->now();
  EXPECT_EQ(log.runs.back(), late);
  run(30);
  EXPECT_EQ(log.runs.back(), late + 30);
  disp->timer_delete(t);
  // A timer deleting another that is due in the same pass.
  TimerLog victim_log{disp.get(), {}, nullptr};
  TimerLog killer{disp.get(), {}, nullptr};
  disp->timer_create(50, delete_victim, &killer);
  killer.victim = disp->timer_create(50, log_run, &victim_log);
  run(200);
  EXPECT_TRUE(victim_log.runs.empty());
  EXPECT_EQ(killer.victim, nullptr);
}

TEST_F(Widgets, FlexColumnSkipsHiddenChildrenAndScrollsWithinItsContent) {
  auto& col = kit::obj(scr()).pos(0, 0).size(100, 100).pad(10, 10, 5, 5).flex_column(4).scrollable(true);
  auto& a = kit::obj(col).size(90, 30);
  auto& b = kit::obj(col).size(90, 30).hidden(true);
  auto& c = kit::obj(col).size(90, 50);
  auto& body = kit::obj(col).width(90).height_content().flex_column(0);
  kit::obj(body).size(90, 20);
  kit::obj(body).size(90, 25);
  EXPECT_EQ(a.coords().y1, 10);
  EXPECT_EQ(c.coords().y1, 10 + 30 + 4);  // no room, no gap for the hidden one
  EXPECT_EQ(c.coords().x1, 5);
  EXPECT_EQ(body.h(), 45);  // height fits its rows
  EXPECT_EQ(body.coords().y1, 10 + 30 + 4 + 50 + 4);
  // Content 30 + 4 + 50 + 4 + 45 = 133, plus padding 20, in 100: 53 to scroll.
  EXPECT_EQ(col.scroll_max(), 53);
  col.scroll_to(500, false);
  EXPECT_EQ(col.scroll_y(), 53);
  EXPECT_EQ(a.coords().y1, 10 - 53);
  col.scroll_to(0, true);  // animated, easing out
  run(100);
  int32_t mid = col.scroll_y();
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 53 / 2);  // ease out: most of the way early
  run(300);
  EXPECT_EQ(col.scroll_y(), 0);
  b.hidden(false);
  EXPECT_EQ(c.coords().y1, 10 + 30 + 4 + 30 + 4);
}

}  // namespace
