// Hit tests and the event sequences the pointer makes.
#include <string>

#include "kit_test.h"

using namespace kit_test;

namespace {

// Drives the pointer step by step and compares what the kit reports with exact expected sequences.
// A shared handler turns each event code into a word and appends it, with the event's position, to
// the Log passed as user data, so one index in both vectors means one event. In the fixture tests
// a press, move or release shows up in the log at the next pointer read, called directly or
// reached by letting time run. The last test does without a display and feeds a PointerInput
// alone.
struct Log {
  std::vector<std::string> ev;
  std::vector<kit::Point> at;
};

// A code without a case comes out as "?", which matches no expected word and so shows up in the
// failing sequence.
const char* name(kit::Ev e) {
  switch (e) {
    case kit::Ev::Pressed:
      return "pressed";
    case kit::Ev::Pressing:
      return "pressing";
    case kit::Ev::Released:
      return "released";
    case kit::Ev::Clicked:
      return "clicked";
    case kit::Ev::PressLost:
      return "lost";
    case kit::Ev::ValueChanged:
      return "changed";
  }
  return "?";
}

// The user pointer is cast unchecked, so this handler may only be registered with a Log, as listen
// does.
void record(const kit::Event& e) {
  auto* log = static_cast<Log*>(e.user);
  log->ev.push_back(name(e.code));
  log->at.push_back(e.point);
}

// The object keeps the address of the log, so the log must live as long as events can still reach
// the object.
void listen(kit::Obj& o, Log& log) {
  for (kit::Ev e : {kit::Ev::Pressed, kit::Ev::Pressing, kit::Ev::Released, kit::Ev::Clicked, kit::Ev::PressLost,
                    kit::Ev::ValueChanged})
    o.on(e, record, &log);
}

using Seq = std::vector<std::string>;

class Input : public Screen {};

// On the screen the panel covers x 20 to 120 and y 20 to 100, ends excluded. The button lies at x
// 30 to 70, and its 5 extra pixels take it out to 25: x 26 hits it, x 24 falls through to the
// panel.
TEST_F(Input, HitTestFindsTheTopmostClickableObjectUnderThePoint) {
  auto& panel = kit::obj(scr()).pos(20, 20).size(100, 80).clickable(true);
  auto& btn = kit::button(panel, "ab").pos(10, 10).size(40, 20).ext_click(5);
  auto& over = kit::button(panel).pos(30, 10).size(20, 20);  // later child: on top
  auto& gone = kit::button(panel).pos(60, 40).size(20, 20).hidden(true);
  auto& lbl = btn.label();
  auto& outside = kit::button(panel).pos(90, 60).size(30, 30);  // sticks out of the panel
  struct Case {
    int32_t x, y;
    kit::Obj* want;
    const char* what;
  };
  const Case cases[] = {
      {35, 35, &btn, "inside the button"},
      {26, 35, &btn, "in its extra click area"},
      {24, 35, &panel, "beyond the extra area: the panel"},
      {55, 35, &over, "the later sibling covers the earlier"},
      {85, 65, &panel, "a hidden button takes nothing"},
      {115, 85, &outside, "the part inside the panel"},
      {125, 95, nullptr, "the part outside the panel"},
      {5, 5, nullptr, "nothing clickable"},
  };
  for (const Case& c : cases) EXPECT_EQ(disp->hit_test({c.x, c.y}), c.want) << c.what;
  (void)gone;
  // A label is not clickable, so the button under it is found.
  EXPECT_FALSE(lbl.is_clickable());
  // Overflow lifts the clipping of hits to the panel. The point (125, 95) lies in the child at x
  // 110 to 140 but past the panel's edge at 120, so it found nothing before and finds the child
  // now.
  panel.overflow(true);
  EXPECT_EQ(disp->hit_test({125, 95}), &outside);
}

// The read that first sees the press sends pressed and pressing together, the second read sends
// pressing for the move, and the third sends released and clicked. Index 2 is therefore the event
// that carries the moved x of 22.
TEST_F(Input, ClickMakesPressedPressingReleasedClicked) {
  Log log;
  auto& b = kit::button(scr()).pos(10, 10).size(40, 20);
  listen(b, log);
  ptr.down(20, 15);
  disp->read_pointer();
  EXPECT_TRUE(b.has_state(kit::ST_PRESSED));
  ptr.move(22, ptr.y());
  disp->read_pointer();
  ptr.up();
  disp->read_pointer();
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "pressing", "released", "clicked"}));
  EXPECT_EQ(log.at[2].x, 22);
  EXPECT_FALSE(b.has_state(kit::ST_PRESSED));
  EXPECT_FALSE(b.has_state(kit::ST_CHECKED));  // a click never checks
}

// The object under the first press keeps receiving events, with positions far outside itself. The
// click is dropped because the release at (110, 150) is not over the button, which ends at x 50
// and y 30.
TEST_F(Input, APressStaysWithItsObjectWhereverThePointerGoes) {
  Log log, other_log;
  auto& b = kit::button(scr()).pos(10, 10).size(40, 20);
  auto& other = kit::button(scr()).pos(100, 10).size(40, 20);
  listen(b, log);
  listen(other, other_log);
  ptr.down(20, 15);
  disp->read_pointer();
  ptr.move(110, 150);  // below the other button
  disp->read_pointer();
  ptr.up();
  disp->read_pointer();
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "pressing", "released"}));  // released away: no click
  EXPECT_EQ(log.at[2].x, 110);
  EXPECT_EQ(log.at[2].y, 150);
  EXPECT_TRUE(other_log.ev.empty());
}

// Once the press is lost, the release that follows adds nothing: neither released nor clicked may
// come after lost.
TEST_F(Input, PressIsLostWhenTheObjectIsHiddenOrDisabled) {
  for (int how = 0; how < 2; ++how) {
    Log log;
    auto& b = kit::button(scr()).pos(10, 10).size(40, 20);
    listen(b, log);
    ptr.down(20, 15);
    disp->read_pointer();
    if (how == 0)
      b.hidden(true);
    else
      b.disabled(true);
    disp->read_pointer();
    ptr.up();
    disp->read_pointer();
    EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "lost"})) << how;
    // The button stays on the screen after this pass and still points at a log that ends with it.
    // Hiding it keeps it from taking the next pass's press, which lands on the same spot.
    b.hidden(true);
  }
}

// All three clicks share one log. It must still be empty after the first two, so the four events
// at the end belong to the third click alone.
TEST_F(Input, DisabledAndHiddenParentsTakeNoEvents) {
  Log log;
  auto& box = kit::obj(scr()).pos(0, 0).size(100, 100);
  auto& b = kit::button(box).pos(10, 10).size(40, 20).disabled(true);
  listen(b, log);
  click(20, 15);
  EXPECT_TRUE(log.ev.empty());
  b.disabled(false);
  box.hidden(true);
  click(20, 15);
  EXPECT_TRUE(log.ev.empty());
  box.hidden(false);
  click(20, 15);
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "released", "clicked"}));
}

TEST_F(Input, ScrollingTheColumnTakesThePressAway) {
  Log log;
  auto& col = kit::obj(scr()).pos(0, 0).size(100, 60).scrollable(true).flex_column(0);
  auto& b = kit::button(col).size(100, 40);
  kit::obj(col).size(100, 200);
  listen(b, log);
  ptr.down(20, 15);
  disp->read_pointer();
  // The pointer does not move here; the scroll alone ends the press. A negative amount moves the
  // content up, so -30 gives a scroll position of 30, well within the 180 px that 240 px of
  // content leave in a height of 60.
  col.scroll_by(-30, false);
  EXPECT_EQ(col.scroll_y(), 30);
  ptr.up();
  disp->read_pointer();
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "lost"}));
}

TEST_F(Input, AClickBetweenTwoReadsStillReachesTheButtonOnce) {
  // The shell sees the button go down and up between two of the kit's
  // pointer reads; its two-step release keeps the press for one read.
  Log log;
  auto& b = kit::button(scr()).pos(10, 10).size(40, 20);
  listen(b, log);
  run(40);  // reads at 33 ms
  ptr.down(20, 15);
  ptr.up();
  EXPECT_TRUE(ptr.pressed());  // still down: no read has seen it
  run(30);                     // read at 66 ms: pressed
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing"}));
  run(33);  // read at 99 ms: released
  EXPECT_EQ(log.ev, (Seq{"pressed", "pressing", "released", "clicked"}));
  // The later reads, at 132, 165 and 198 ms, find the pointer up and must not repeat the release
  // or the click.
  run(100);
  EXPECT_EQ(log.ev.size(), 4u);
}

// The panel is clickable and has listeners of its own, so its empty log shows that the button's
// events are not passed up.
TEST_F(Input, EventsGoToTheirObjectOnlyNotItsParents) {
  Log parent_log, log;
  auto& panel = kit::obj(scr()).pos(0, 0).size(100, 100).clickable(true);
  auto& b = kit::button(panel).pos(10, 10).size(40, 20);
  listen(panel, parent_log);
  listen(b, log);
  click(20, 15);
  EXPECT_EQ(log.ev.size(), 4u);
  EXPECT_TRUE(parent_log.ev.empty());
}

// The shell's side of the pointer: what each read sees after the window's
// events. 'd' a press at (x, y), 'u' a release there, 'm' a move, 'r' a read.
TEST(PointerInput, AReleaseBeforeAnyReadSawThePressWaitsOneRead) {
  struct Step {
    char op;
    int32_t x, y;
    bool pressed;  // for 'r': what the read sees
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the first case the press and the release both come before a read. The first read still
  // reports pressed, but already at the release's position (101, 121), and the second reports the
  // release. In the last case a 240 by 160 picture limits x to 0 to 239 and y to 0 to 159.
  const Case cases[] = {
      {"quick click between two reads",
       {{'d', 100, 120, false},
        {'u', 101, 121, false},
        {'r', 101, 121, true},
        {'r', 101, 121, false},
        {'r', 101, 121, false}}},
      {"release after a read is at once",
       {{'d', 10, 10, false}, {'r', 10, 10, true}, {'r', 10, 10, true}, {'u', 10, 10, false}, {'r', 10, 10, false}}},
      {"a new press cancels the waiting release",
       {{'d', 1, 1, false}, {'u', 1, 1, false}, {'d', 2, 2, false}, {'r', 2, 2, true}, {'r', 2, 2, true}}},
      {"positions are kept inside the picture",
       {{'m', -5, 9999, false}, {'r', 0, 159, false}, {'d', 5000, -1, false}, {'r', 239, 0, true}}},
  };
  for (const Case& c : cases) {
    // A fresh input for each case, so no waiting release or position carries over from the one
    // before.
    kit::PointerInput p(240, 160);
    int i = 0;
    for (const Step& st : c.steps) {
      SCOPED_TRACE(testing::Message() << c.what << ", step " << i++);
      if (st.op == 'd') p.down(st.x, st.y);
      if (st.op == 'u') p.up(st.x, st.y);
      if (st.op == 'm') p.move(st.x, st.y);
      if (st.op != 'r') continue;
      // Filled with values that differ from the expected ones, so a read that leaves a field
      // unwritten fails the checks below.
      kit::PointerState s{-1, -1, !st.pressed};
      p.read(s);
      EXPECT_EQ(s.pressed, st.pressed);
      EXPECT_EQ(s.x, st.x);
      EXPECT_EQ(s.y, st.y);
    }
  }
}

}  // namespace
