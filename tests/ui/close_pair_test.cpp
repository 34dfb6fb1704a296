// A beating pair the fit could not separate, on the big readout of Single
// tone: the value is shown, but neither as in tune nor as a confident one.
#include <gtest/gtest.h>

#include <string>

#include "engine/readings.h"
#include "ui/bar_tune.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui_test.h"

namespace {

class ClosePair : public ui_test::Parts {
 protected:
  rg_app app{};
  rg_host_ops ops{};

  ClosePair() {
    rg_app_init(&app, 48000.0);
    app.settings.taps_per_reading = 1;
    rg_app_apply_settings(&app);
    kit::Obj& scr = disp->screen();
    ui.app = &app;
    ui.ops = &ops;
    ui.reading_panel = &ui_panel(scr, 156, 118, 616, 360, RG_COL_PANEL, 10);
    ui.side_panel = &ui_panel(scr, 784, 118, 224, 360, RG_COL_PANEL, 10);
    ui.strip = &ui_panel(scr, 156, 490, 852, 132, RG_COL_PANEL, 10);
    ui_readout_create(ui);
    ui_bar_create(ui);
    ui_bar_show(ui, true);
  }
  ~ClosePair() override { rg_app_free(&app); }

  // 440 Hz with a second tone beating against it, as the fit leaves it.
  void tap(int close_state) {
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = 441.45;  // +5.7 c: between the two tones
    a.coarse_hz = a.freq_hz;
    a.decay_ms = 812;
    a.fit_quality = close_state == RG_CLOSE_UNCERTAIN ? 0.87f : 0.99f;
    a.close_state = close_state;
    rg_app_tap_analysed(&app, &a, nullptr, 0, 0);
    ui_bar_rebuild(ui);
  }
  std::string status() const { return ui.readout.status->text(); }
};

// The unresolved pair says so on the status line in the warning colour and
// takes the in-tune colour off the cents; the next clear tap clears both.
TEST_F(ClosePair, UnresolvedPairIsShownOnTheBigReadout) {
  tap(RG_CLOSE_UNCERTAIN);
  ASSERT_EQ(app.reading.complete, 1);
  EXPECT_EQ(status(), "Close tones? Two tones beat, not resolved \xE2\x80\x94 damp one or tap again");
  EXPECT_EQ(ui.readout.status->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(ui.readout.cents->resolved_text(), RG_COL_ORANGE);
  EXPECT_EQ(ui.readout.needle->resolved_bg(), RG_COL_ORANGE);

  tap(RG_CLOSE_NONE);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(ui.readout.cents->resolved_text(), ui_in_tune_colour(app.reading.reading_note.cents));

  // A measured pair is resolved: the readout stays as it is.
  tap(RG_CLOSE_FOUND);
  EXPECT_EQ(status(), "");
}

}  // namespace
