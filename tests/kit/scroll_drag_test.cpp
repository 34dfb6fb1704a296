// Scrolling a column by dragging it: which presses become drags, what the
// pressed object is told, and how far the content follows the pointer.
#include <string>

#include "kit_test.h"

using namespace kit_test;

namespace {

using Seq = std::vector<std::string>;

void record(const kit::Event& e) {
  auto* log = static_cast<Seq*>(e.user);
  switch (e.code) {
    case kit::Ev::Pressed:
      log->push_back("pressed");
      break;
    case kit::Ev::Released:
      log->push_back("released");
      break;
    case kit::Ev::Clicked:
      log->push_back("clicked");
      break;
    case kit::Ev::PressLost:
      log->push_back("lost");
      break;
    default:
      break;  // pressing and value changes are counted elsewhere
  }
}

void listen(kit::Obj& o, Seq& log) {
  for (kit::Ev e : {kit::Ev::Pressed, kit::Ev::Released, kit::Ev::Clicked, kit::Ev::PressLost}) o.on(e, record, &log);
}

// A 100 × 100 column at (20, 20) holding a 30 px button at its top, a slider
// and 300 px of rows below: 264 px to scroll.
class ScrollDrag : public Screen {
 protected:
  kit::Obj& col = kit::obj(scr()).pos(20, 20).size(100, 100).flex_column(0).scrollable(true).scroll_drag(true);
  kit::Button& btn = kit::button(col, "ab").size(80, 30);
  kit::Slider& sl = kit::slider(col).size(80, 34);
  kit::Obj& rows = kit::obj(col).size(80, 300).clickable(false);

  void press(int32_t x, int32_t y) {
    ptr.down(x, y);
    disp->read_pointer();
  }
  void drag(int32_t x, int32_t y) {
    ptr.move(x, y);
    disp->read_pointer();
  }
  void release() {
    ptr.up();
    disp->read_pointer();
  }
};

TEST_F(ScrollDrag, APressDraggedPastTheLimitScrollsAndTheButtonLosesItsPressWithoutAClick) {
  Seq log;
  listen(btn, log);
  ASSERT_EQ(col.scroll_max(), 30 + 34 + 300 - 100);
  press(40, 35);
  drag(40, 35 - kit::Display::kDragScrollPx);  // not yet: the button keeps its press
  EXPECT_EQ(col.scroll_y(), 0);
  EXPECT_EQ(disp->pressed_obj(), &btn);
  drag(40, 20);  // past the limit: the drag starts here
  EXPECT_EQ(disp->dragged_obj(), &col);
  EXPECT_EQ(disp->pressed_obj(), nullptr);
  EXPECT_FALSE(btn.has_state(kit::ST_PRESSED));
  drag(40, 5);  // 15 px up: the content follows
  EXPECT_EQ(col.scroll_y(), 15);
  drag(40, 12);
  EXPECT_EQ(col.scroll_y(), 8);
  release();
  EXPECT_EQ(disp->dragged_obj(), nullptr);
  EXPECT_EQ(log, (Seq{"pressed", "lost"}));
  EXPECT_EQ(col.scroll_y(), 8);  // stays where the drag left it
}

TEST_F(ScrollDrag, ADragOnTheColumnItselfFollowsThePointerWithinItsContent) {
  // The rows take no clicks: a press on them is the column's.
  press(40, 110);
  drag(40, 99);  // the drag starts here
  drag(40, 10);
  EXPECT_EQ(col.scroll_y(), 89);
  release();
  press(40, 30);
  drag(40, 41);
  drag(40, 150);
  EXPECT_EQ(col.scroll_y(), 0);  // down past the top: held at 0
  release();
  // Three long drags up: held at the end of the content.
  for (int i = 0; i < 3; ++i) {
    press(40, 115);
    drag(40, 104);
    drag(40, 0);
    release();
  }
  EXPECT_EQ(col.scroll_y(), 264);
}

TEST_F(ScrollDrag, ASliderKeepsItsDragAndAColumnWithoutDraggingNeverScrolls) {
  // The slider lies at y 50 … 84 of the screen.
  press(30, 67);
  drag(30, 20);
  EXPECT_EQ(disp->pressed_obj(), &sl);
  EXPECT_TRUE(sl.dragging());
  EXPECT_EQ(col.scroll_y(), 0);
  release();

  col.scroll_drag(false);
  Seq log;
  listen(btn, log);
  press(40, 35);
  drag(40, 100);
  EXPECT_EQ(col.scroll_y(), 0);
  EXPECT_EQ(disp->pressed_obj(), &btn);
  release();
  EXPECT_EQ(log, (Seq{"pressed", "released"}));  // let go away from it: no click
}

TEST_F(ScrollDrag, NothingToScrollLeavesThePressWhereItBegan) {
  rows.hidden(true);  // 64 px of content in 100
  ASSERT_EQ(col.scroll_max(), 0);
  Seq log;
  listen(btn, log);
  press(40, 35);
  drag(40, 34 + 30);
  EXPECT_EQ(disp->pressed_obj(), &btn);
  EXPECT_EQ(disp->dragged_obj(), nullptr);
  drag(40, 35);
  release();
  EXPECT_EQ(log, (Seq{"pressed", "released", "clicked"}));
}

}  // namespace
