// The engine's view table: entering a view, each view's result in hertz,
// and the sample rings the views keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/app.h"
#include "engine/ring.h"
#include "engine/views.h"

namespace {

struct Views : ::testing::Test {
  rg_app app;
  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    rg_app_apply_settings(&app);
  }
  void TearDown() override { rg_app_free(&app); }
  // A bar reading in progress, to see whether entering begins a new one.
  void tap_in_hand() {
    app.reading.taps_collected = 1;
    app.reading.taps[0].used = 1;
    app.reading.taps[0].hz = 440.0;
  }
};

// Every view is entered the same way: the view set, a new reading begun and
// the view's own clearing done; the struck-metal kind changes only with the
// metals. A view that does not exist changes nothing.
TEST_F(Views, EnteringAViewBeginsAReadingAndClearsTheView) {
  struct Case {
    int view;
    int kind;
    int want_kind;
  };
  const Case cases[] = {
      {RG_VIEW_SINGLE, RG_METAL_PAN, RG_METAL_TUBE},    {RG_VIEW_MULTI, RG_METAL_PAN, RG_METAL_TUBE},
      {RG_VIEW_RESONATOR, RG_METAL_PAN, RG_METAL_TUBE}, {RG_VIEW_SUSTAINED, RG_METAL_PAN, RG_METAL_TUBE},
      {RG_VIEW_TIMPANI, RG_METAL_PAN, RG_METAL_TUBE},   {RG_VIEW_METALS, RG_METAL_PAN, RG_METAL_PAN},
      {RG_VIEW_DRUM, RG_METAL_PAN, RG_METAL_TUBE},      {RG_VIEW_REFERENCE, RG_METAL_PAN, RG_METAL_TUBE},
  };
  for (const Case& c : cases) {
    app.settings.view = RG_VIEW_SINGLE;
    app.settings.metal_kind = RG_METAL_TUBE;
    app.settings.drum_head = 1;  // the resonant head, left from another run
    tap_in_hand();
    app.live.shown_hz = 440.0;
    app.timp.timp_have_reading = 1;
    const int live_serial = app.live.serial, timp_serial = app.timp.timp_serial;

    rg_app_enter_view(&app, c.view, c.kind);
    EXPECT_EQ(app.settings.view, c.view);
    EXPECT_EQ(app.settings.metal_kind, c.want_kind) << c.view;
    EXPECT_EQ(app.reading.taps_collected, 0) << c.view;
    EXPECT_EQ(app.reading.multi, c.view == RG_VIEW_MULTI ? 1 : 0);
    const bool sustained = c.view == RG_VIEW_SUSTAINED, timpani = c.view == RG_VIEW_TIMPANI;
    EXPECT_EQ(app.live.shown_hz, sustained ? 0.0 : 440.0) << c.view;
    EXPECT_EQ(app.live.serial != live_serial, sustained) << c.view;
    EXPECT_EQ(app.timp.timp_have_reading, timpani ? 0 : 1) << c.view;
    EXPECT_EQ(app.timp.timp_serial != timp_serial, timpani) << c.view;
    // A drum begins with its centre hit, on the batter head.
    EXPECT_EQ(app.settings.drum_head, c.view == RG_VIEW_DRUM ? 0 : 1) << c.view;
  }

  rg_app_enter_view(&app, RG_VIEW_SINGLE, 0);
  tap_in_hand();
  for (int bad : {-1, RG_VIEW_COUNT, 1000}) {
    rg_app_enter_view(&app, bad, RG_METAL_PAN);
    EXPECT_EQ(app.settings.view, RG_VIEW_SINGLE) << bad;
    EXPECT_EQ(app.reading.taps_collected, 1) << bad;
  }
  rg_app_enter_view(nullptr, RG_VIEW_SINGLE, 0);  // no engine: nothing happens
}

// Each view's result in hertz is the value its readout names, 0 when it has
// none; a view shows no other view's value.
TEST_F(Views, EachViewGivesItsOwnResult) {
  app.reading.reading_hz = 440.0;
  app.metal.metal_note = 523.25;
  app.metal.metal_heard.found = 1;
  app.metal.metal_heard.best.pitch = 300.0;
  app.live.shown_hz = 196.0;
  app.timp.strike_reading_hz = 110.0;
  app.timp.timp_have_reading = 1;
  struct Case {
    int view;
    int kind;
    double hz;
  };
  const Case cases[] = {
      {RG_VIEW_SINGLE, 0, 440.0},
      {RG_VIEW_MULTI, 0, 440.0},
      {RG_VIEW_RESONATOR, 0, 440.0},
      {RG_VIEW_DRUM, 0, 440.0},
      {RG_VIEW_SUSTAINED, 0, 196.0},
      {RG_VIEW_TIMPANI, 0, 110.0},
      {RG_VIEW_METALS, RG_METAL_CHURCH, 523.25},
      {RG_VIEW_METALS, RG_METAL_PLATE, 300.0},  // the plates have no pattern: their heard pitch
      {RG_VIEW_REFERENCE, 0, 0.0},
      {-1, 0, 0.0},
  };
  for (const Case& c : cases) {
    app.settings.view = c.view;
    app.settings.metal_kind = c.kind;
    EXPECT_EQ(rg_app_result_hz(&app), c.hz) << c.view << " " << c.kind;
  }
  // Without a value: taps that disagree, a plate with no heard pitch, a
  // timpani reading not made.
  app.reading.no_reading = 1;
  app.settings.view = RG_VIEW_SINGLE;
  EXPECT_EQ(rg_app_result_hz(&app), 0.0);
  app.metal.metal_heard.found = 0;
  app.settings.view = RG_VIEW_METALS;
  app.settings.metal_kind = RG_METAL_PLATE;
  EXPECT_EQ(rg_app_result_hz(&app), 0.0);
  app.timp.timp_have_reading = 0;
  app.settings.view = RG_VIEW_TIMPANI;
  EXPECT_EQ(rg_app_result_hz(&app), 0.0);
  EXPECT_EQ(rg_app_result_hz(nullptr), 0.0);
}

// Written in blocks of any length and read back from any position within
// the last `size` samples, a ring gives each sample as it was written,
// across the wrap.
TEST(Ring, GivesBackWhatWasWrittenAcrossTheWrap) {
  constexpr int kSize = 7;
  for (int block : {1, 3, 7, 10}) {
    float ring[kSize] = {};
    int64_t written = 0;
    std::vector<float> x(static_cast<size_t>(block));
    for (int b = 0; b < 6; ++b) {
      for (int i = 0; i < block; ++i) x[size_t(i)] = float(written + i);
      rg_ring_write(ring, kSize, written, x.data(), block);
      written += block;
      for (int k = 0; k <= kSize && k <= written; ++k) {
        float out[kSize] = {};
        rg_ring_read(ring, kSize, written - k, k, out);
        for (int i = 0; i < k; ++i) ASSERT_EQ(out[i], float(written - k + i)) << block << " " << b << " " << k;
      }
    }
    rg_ring_put(ring, kSize, written, -1.0f);
    float last = 0;
    rg_ring_read(ring, kSize, written, 1, &last);
    EXPECT_EQ(last, -1.0f);
  }
}

}  // namespace
