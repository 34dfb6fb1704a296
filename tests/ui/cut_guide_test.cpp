// The cut guide on the whole screen built headless: reached from the
// Multi-tone strip, the bar's settings stepped and kept, and the plan made
// from a reading of the bar's three modes, read from the widget tree.
// With RG_CUT_SHOT set to a folder it also leaves its picture there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/beam.h"
#include "engine/readings.h"
#include "ui/cut_guide.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

class CutGuidePanel : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    build();
    ui_switch_view(ui(), RG_VIEW_MULTI);
    pass();
  }
  ui_cut_guide& cg() { return ui().cut; }
  // A point of the panel, from its top-left.
  void click_panel(int x, int y) {
    kit::Area a = cg().panel->coords();
    click(a.x1 + x, a.y1 + y);
  }
  // One Multi-tone tap ringing at these modes.
  void multi_tap(const double* hz) {
    rg_analysis m[3] = {};
    for (int k = 0; k < 3; ++k) {
      m[k].valid = 1;
      m[k].freq_hz = m[k].coarse_hz = static_cast<float>(hz[k]);
      m[k].decay_ms = 700;
      m[k].fit_quality = 0.99f;
    }
    rg_app_tap_analysed(app.get(), m, m, 3, 1);
    run(40);
  }
};

TEST_F(CutGuidePanel, ReachedFromMultiToneOnly) {
  ASSERT_NE(cg().open, nullptr);
  EXPECT_TRUE(cg().open->visible());
  EXPECT_TRUE(cg().panel->is_hidden());
  click(*cg().open);
  EXPECT_FALSE(cg().panel->is_hidden());
  EXPECT_EQ(text_of(cg().status), "Tap the bar in Multi-tone: the plan needs a reading of its three modes");
  click_panel(758 + 35, 12 + 16);  // Close
  EXPECT_TRUE(cg().panel->is_hidden());
  ui_switch_view(ui(), RG_VIEW_SINGLE);
  pass();
  EXPECT_FALSE(cg().open->visible());
}

TEST_F(CutGuidePanel, BarSettingsStepAndAreKept) {
  click(*cg().open);
  const int saved = host.settings_saved;
  click_panel(24 + 300 + 104 + 16, 70 + 16);  // thickness +
  EXPECT_DOUBLE_EQ(settings().cut_thickness_mm, 22.5);
  EXPECT_EQ(text_of(cg().values[2]), "22.5 mm");
  click_panel(24 + 450 + 16, 70 + 16);  // minimum −
  EXPECT_DOUBLE_EQ(settings().cut_min_mm, 4.5);
  click_panel(624 + 65, 70 + 16);  // material
  EXPECT_EQ(settings().cut_material, 1);
  EXPECT_EQ(text_of(cg().values[4]), "padauk");
  EXPECT_GE(host.settings_saved, saved + 3);
  // The minimum never passes the thickness, however often it is raised.
  for (int i = 0; i < 50; ++i) click_panel(24 + 450 + 104 + 16, 70 + 16);
  EXPECT_LE(settings().cut_min_mm, settings().cut_thickness_mm);
}

TEST_F(CutGuidePanel, ReadingOfTheThreeModesGivesThePlan) {
  // The bar of the settings (rosewood 400 x 60 x 22 mm) tapped at its own
  // modes, 3 % low: the model is calibrated and cuts it to the locked note,
  // B3, at 1 : 4 : 10.08.
  rg_bar bar;
  rg_bar_uniform(&bar, 400, 60, 22, *rg_bar_material_find("rosewood"), 200);
  rg_bar_modes m;
  ASSERT_EQ(rg_bar_solve(bar, &m), 1);
  const double hz[3] = {m.hz[0] * 0.97, m.hz[1] * 0.97, m.hz[2] * 0.97};
  settings().lock = 1;
  settings().lock_midi = 59;
  click(*cg().open);
  multi_tap(hz);
  const std::string status = text_of(cg().status);
  EXPECT_NE(status.find(" steps in "), std::string::npos) << status;
  EXPECT_NE(status.find("after each round, tap the bar again"), std::string::npos) << status;
  EXPECT_EQ(text_of(cg().rows[0]).rfind("1  ", 0), 0u) << text_of(cg().rows[0]);
  for (int k = 0; k < 3; ++k) EXPECT_NE(text_of(cg().modes[k]).find(" 0.0 c"), std::string::npos) << k;
  // The side view shows cuts where the plan makes them.
  int shaded = 0;
  for (kit::Obj* c : cg().cut_cols) shaded += c->is_hidden() ? 0 : 1;
  EXPECT_GT(shaded, 10);
  if (const char* dir = std::getenv("RG_CUT_SHOT")) {
    render();
    write_ppm(std::string(dir) + "/cut-guide.ppm");
  }

  // The first round cut: the bar keeps it, and the plan waits for a tap of
  // the bar as it now is, made from that bar.
  ASSERT_FALSE(cg().round_made->has_state(kit::ST_DISABLED));
  const std::string first = text_of(cg().rows[0]);
  click(*cg().round_made);
  ASSERT_EQ(cg().profile.size(), 200u);
  EXPECT_LT(*std::min_element(cg().profile.begin(), cg().profile.end()), 22.0);
  EXPECT_EQ(text_of(cg().status), "The first round is cut: tap the bar again for the next plan");
  EXPECT_EQ(text_of(cg().rows[0]), "");
  rg_bar cut = bar;
  cut.thickness_mm = cg().profile;
  ASSERT_EQ(rg_bar_solve(cut, &m), 1);
  const double again[3] = {m.hz[0] * 0.97, m.hz[1] * 0.97, m.hz[2] * 0.97};
  multi_tap(again);
  // The model of the cut bar knows its modes 2 and 3, and has fewer rounds to go.
  for (int k = 0; k < 3; ++k) EXPECT_NE(text_of(cg().modes[k]).find(" 0.0 c"), std::string::npos) << k;
  EXPECT_NE(text_of(cg().status).find(" steps in "), std::string::npos) << text_of(cg().status);
  EXPECT_NE(text_of(cg().rows[0]), first);
  click(*cg().blank);
  EXPECT_TRUE(cg().profile.empty());

  // A minimum the plan cannot keep says so, with no plan.
  settings().cut_min_mm = 21.5;
  click_panel(24 + 300 + 16, 70 + 16);  // thickness − : 21.5, the minimum follows
  EXPECT_EQ(text_of(cg().status), "the targets cannot be reached without cutting below the minimum thickness");
  EXPECT_EQ(text_of(cg().rows[0]), "");
}

}  // namespace
