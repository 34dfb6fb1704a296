// A save of the settings that fails is seen where the user is looking: on
// the message line, or, while the settings panel covers that line, on the
// panel's own line under its title, which otherwise says the changes are
// kept.
#include "ui/palette.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

constexpr const char* kFull = "Could not save the settings: No space left on device";

// A host whose disk can fill: a failed save says why on the message line,
// as the shell's does.
struct Disk : FakeHost {
  bool full = false;
  rg_app* app = nullptr;
  static int save_settings(void* u) {
    Disk& d = static_cast<Disk&>(of(u));
    if (!d.full) return 1;
    rg_app_message(d.app, kFull);
    return 0;
  }
};

class Saves : public Screen {
 protected:
  Disk disk;
  void SetUp() override {
    Screen::SetUp();
    build();
    disk.app = app.get();
    ops = disk.ops();  // the disk answers every operation from here
    ops.save_settings = Disk::save_settings;
    pass();
  }
  kit::Label& kept() { return *ui().settings.kept; }
};

TEST_F(Saves, AFailedSaveIsShownOnTheMessageLineOrInTheSettingsPanel) {
  disk.full = true;
  // The panel closed: the message line, under the views.
  click(*ui().seg_multi);
  run(40);
  EXPECT_EQ(settings().view, RG_VIEW_MULTI);
  EXPECT_EQ(text_of(ui().message_line), kFull);

  // The panel open over it: its line under the title says why nothing is
  // kept, from the first change that could not be.
  disk.full = false;
  click(*ui().seg_single);
  rg_ui_settings_show(UI_SECTION_BAR);
  run(200);
  EXPECT_EQ(text_of(&kept()), UI_SETTINGS_KEPT);
  disk.full = true;
  click(*ui().settings.sustain_on);
  EXPECT_EQ(settings().bar_long_sustain, 1);
  EXPECT_EQ(text_of(&kept()), kFull);
  EXPECT_EQ(kept().resolved_text(), RG_COL_ORANGE);
  EXPECT_TRUE(kept().visible());
  // Room made on the disk: the next change is kept, and the line says so again.
  disk.full = false;
  click(*ui().settings.sustain_off);
  EXPECT_EQ(text_of(&kept()), UI_SETTINGS_KEPT);
  EXPECT_EQ(kept().resolved_text(), RG_COL_TEXT2);
}

}  // namespace
