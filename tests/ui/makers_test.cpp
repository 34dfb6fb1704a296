// The widget makers: panel and button looks, press-and-hold timings, Off/On,
// and a note written in its parts.
#include <string>

#include "engine/glyphs.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui_test.h"

namespace {

// Builds widgets with the maker functions on a test display, then compares pixels, resolved
// styles, coordinates and texts with fixed expectations. The hold tests move a test pointer and
// run the clock, while two plain callbacks write into a log owned by the current fixture. They
// reach it through one global pointer, so a hold can fire only while a Makers fixture is alive,
// and two fixtures at once would share the later one's log.
struct HoldLog {
  std::vector<uint32_t> steps;
  int releases = 0;
  // Borrowed from the fixture's display for its clock; it must be set before the first step, which
  // dereferences it unchecked.
  kit::Display* d = nullptr;
};
HoldLog* hold_log = nullptr;  // a hold step is a plain function: it finds its log here

void step(ui_state&, int arg) {
  hold_log->steps.push_back(hold_log->d->now());
  EXPECT_EQ(arg, 7);
}
void release(ui_state&) { ++hold_log->releases; }

class Makers : public ui_test::Parts {
 protected:
  HoldLog log;
  Makers() {
    log.d = disp.get();
    // The base class has already made disp by now, and the log lives exactly as long as the
    // fixture.
    hold_log = &log;
  }
  // Keeps the global from pointing at a destroyed log between tests.
  ~Makers() override { hold_log = nullptr; }
};

TEST_F(Makers, PanelIsAnOpaqueRoundedBoxThatTakesNoClicks) {
  kit::Obj& p = ui_panel(scr(), 10, 10, 50, 30, RG_COL_PANEL, 6);
  render();
  EXPECT_EQ(px(30, 20), RG_COL_PANEL);
  // The corner pixel falls outside the rounding, so it keeps the empty screen's 0.
  EXPECT_EQ(px(10, 10), 0u);
  EXPECT_FALSE(p.is_clickable());
  EXPECT_EQ(disp->hit_test({30, 20}), nullptr);
}

TEST_F(Makers, ButtonStatesResolvePerProperty) {
  kit::Button& b = ui_button(scr(), 10, 10, 60, 30, "Lock");
  struct Case {
    bool checked, pressed, disabled;
    uint32_t fill, border;
    kit::Opa opa;
  };
  const Case cases[] = {
      {false, false, false, RG_COL_FIELD, RG_COL_RULE, 255},
      {true, false, false, RG_COL_CHECKED, RG_COL_ORANGE, 255},
      {false, true, false, RG_COL_RULE, RG_COL_RULE, 255},
      {true, true, false, RG_COL_RULE, RG_COL_ORANGE, 255},  // pressed fill, checked border
      {false, false, true, RG_COL_FIELD, RG_COL_RULE, 102},
  };
  for (const Case& c : cases) {
    // Both flags are set in every case, so nothing carries over from the one before.
    b.checked(c.checked).disabled(c.disabled);
    if (c.pressed) {
      // Pressing goes through the pointer at a point inside the button; read_pointer takes it in
      // at once, without running the clock.
      ptr.down(15, 15);
      disp->read_pointer();
    }
    EXPECT_EQ(b.resolved_bg(), c.fill);
    EXPECT_EQ(b.resolved_border_color(), c.border);
    EXPECT_EQ(b.resolved_opa(), c.opa);
    if (c.pressed) {
      // Released before the next case, which would otherwise start pressed.
      ptr.up();
      disp->read_pointer();
    }
  }
  EXPECT_STREQ(b.label().text(), "Lock");
  EXPECT_EQ(b.label().font(), &rg_font_button);
  EXPECT_EQ(b.label().resolved_text(), RG_COL_TEXT);
  kit::Area a = b.coords(), l = b.label().coords();
  // The two halves round down separately: a label 25 px wide starts at 29 - 12 = 17, not at (58 -
  // 25) / 2 = 16.
  EXPECT_EQ(l.x1 - a.x1 - 1, 58 / 2 - l.w() / 2);  // centred inside the 1 px border
}

TEST_F(Makers, HoldRepeatsAfter450ThenEvery110ThenEvery45) {
  kit::Button& b = ui_button(scr(), 10, 10, 40, 40, "+");
  ui_hold(b, ui_hold_record(ui, step, release, 7));
  run(10);
  ptr.down(20, 20);
  run(1200);  // the press is read at 33 ms
  ptr.up();
  run(40);
  std::vector<uint32_t> rel;
  for (uint32_t t : log.steps) rel.push_back(t - 33);
  // Times from the first step: one gap of 450, four of 110 up to 890, then 45 each, so 935, 980
  // and on to 1160.
  std::vector<uint32_t> want = {0, 450, 560, 670, 780, 890, 935, 980, 1025, 1070, 1115, 1160};
  EXPECT_EQ(rel, want);
  EXPECT_EQ(log.releases, 1);
  run(500);
  // rel was copied before the extra 500 ms, so a late step would make the log longer.
  EXPECT_EQ(rel.size(), log.steps.size());  // nothing after the release
}

TEST_F(Makers, PressLostEndsTheHold) {
  kit::Button& b = ui_button(scr(), 10, 10, 40, 40, "+");
  ui_hold(b, ui_hold_record(ui, step, release, 7));
  ptr.down(20, 20);
  run(500);
  // The pointer stays down: hiding the button alone must end the hold, with one release call.
  b.hidden(true);
  run(40);
  EXPECT_EQ(log.releases, 1);
  size_t n = log.steps.size();
  run(500);
  EXPECT_EQ(log.steps.size(), n);
}

TEST_F(Makers, HoldPoolGivesItsRecordsThenCountsRefusals) {
  int got = 0;
  while (ui_hold_record(ui, step, nullptr, 7)) ++got;
  EXPECT_EQ(got, UI_HOLD_POOL);
  // The one refusal is the call that returned null and ended the loop.
  EXPECT_EQ(ui.hold.refused, 1);
  EXPECT_EQ(ui_hold_record(ui, nullptr, nullptr, 0), nullptr);
}

TEST_F(Makers, OffOnPairSitsSideBySideWithItsCheckedColours) {
  ui_off_on_pair p = ui_off_on(scr(), 20, 30, 50);
  EXPECT_EQ(p.off->coords(), (kit::Area{20, 30, 70, 62}));
  // The second button starts 4 px after the first ends: 20 + 50 + 4 = 74.
  EXPECT_EQ(p.on->coords(), (kit::Area{74, 30, 124, 62}));
  p.off->checked(true);
  p.on->checked(true);
  EXPECT_EQ(p.off->resolved_bg(), RG_COL_RED_FILL);
  EXPECT_EQ(p.off->resolved_border_color(), RG_COL_RED);
  EXPECT_EQ(p.on->resolved_bg(), RG_COL_GREEN_FILL);
  EXPECT_EQ(p.on->resolved_border_color(), RG_COL_GREEN);
  EXPECT_STREQ(p.on->label().text(), "On");
}

TEST(Images, LogoAndIconHaveTheirSizesAndAreNotBlank) {
  EXPECT_EQ(rg_img_logo.w, 44);
  EXPECT_EQ(rg_img_logo.h, 26);
  int opaque = 0;
  // Alpha is the top byte; more than 572 of the 1144 pixels must be fully opaque.
  for (int i = 0; i < 44 * 26; ++i) opaque += (rg_img_logo.px[i] >> 24) == 0xFF;
  EXPECT_GT(opaque, 44 * 26 / 2);
  EXPECT_EQ(sizeof rg_window_icon, 64u * 64 * 4);
  EXPECT_EQ(rg_window_icon[3], 0);  // transparent corner
  // Four bytes a pixel with alpha last: the middle pixel's alpha is byte 2080 * 4 + 3 = 8323.
  EXPECT_EQ(rg_window_icon[(32 * 64 + 32) * 4 + 3], 255);
}

}  // namespace

// A note's parts: stacked just after the letter (the octave lower beside an
// accidental), or in a row, each after the one before and the three centred
// in their room; no note empties them.
TEST_F(Makers, NotePartsStackAfterTheLetterOrCentreInARow) {
  const ui_note_layout stacked{&rg_font_note, &rg_font_acc, &rg_font_oct, 28, 34, 50, 130, 152, 2, 6, false, 0};
  const ui_note_layout row{&rg_font_mnote, &rg_font_macc, &rg_font_value, 24, 62, 68, 98, 98, 1, 3, true, 186};
  kit::Label *s_letter = nullptr, *s_acc = nullptr, *s_oct = nullptr;
  kit::Label *r_letter = nullptr, *r_acc = nullptr, *r_oct = nullptr;
  // Built while the pointers are still null: the members refer to these variables, so
  // ui_note_create fills them through s and r.
  const ui_note_labels s{s_letter, s_acc, s_oct}, r{r_letter, r_acc, r_oct};
  const int dx = 189, dy = 10;  // as for a second column moved down
  ui_note_create(scr(), stacked, s, dx, dy);
  ui_note_create(scr(), row, r, dx, dy);
  struct Case {
    rg_note note;
    const char* letter;
    const char* acc;
  };
  const Case cases[] = {
      {{69, 4, 9, 0.0}, "A", ""}, {{66, 4, 6, 0.0}, "F", RG_SHARP}, {{121, 9, 1, 0.0}, "C", RG_SHARP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter + std::string(c.acc));
    ui_note_place(stacked, s, &c.note, dx, dy);
    ui_note_place(row, r, &c.note, dx, dy);
    render();
    const bool sharp = c.acc[0] != 0;
    for (const ui_note_labels* n : {&s, &r}) {
      EXPECT_STREQ(n->letter->text(), c.letter);
      EXPECT_STREQ(n->acc->text(), c.acc);
      EXPECT_STREQ(n->oct->text(), std::to_string(c.note.octave).c_str());
    }
    const kit::Area sl = s_letter->coords(), sa = s_acc->coords(), so = s_oct->coords();
    EXPECT_EQ(sl.x1, dx + 28);
    EXPECT_EQ(sl.y1, dy + 34);
    EXPECT_EQ(sa.x1, sl.x1 + sl.w() + 2);
    EXPECT_EQ(sa.y1, dy + 50);
    EXPECT_EQ(so.x1, sl.x1 + sl.w() + 6);
    // With dy 10 the octave stands at y 140 for a natural and 162 for a sharp, while its x stays
    // the same.
    EXPECT_EQ(so.y1, dy + (sharp ? 152 : 130));
    const kit::Area rl = r_letter->coords(), ra = r_acc->coords(), ro = r_oct->coords();
    EXPECT_EQ(ra.x1, rl.x1 + rl.w() + 1);
    // With no accidental the octave follows the letter directly, so the empty label adds no gap.
    EXPECT_EQ(ro.x1, sharp ? ra.x1 + ra.w() + 3 : rl.x1 + rl.w() + 3);
    EXPECT_EQ(rl.y1, dy + 62);
    EXPECT_EQ(ro.y1, dy + 98);
    // Centred in the room, up to the few pixels of the gaps between the parts.
    EXPECT_NEAR((rl.x1 + ro.x1 + ro.w()) / 2.0, dx + 24 + 186 / 2.0, 3);
  }
  ui_note_place(row, r, nullptr);
  for (kit::Label* l : {r_letter, r_acc, r_oct}) EXPECT_STREQ(l->text(), "");
}
