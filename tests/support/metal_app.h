// An engine in a struck-metal view for the engine tests: made at 48000 Hz,
// freed after the test; kind() chooses the metal kind and the strikes per
// reading as the screen's drop-down and stepper do.
#pragma once

#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/metal.h"

namespace rg_test {

struct MetalApp : ::testing::Test {
  rg_app app;
  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    app.settings.view = RG_VIEW_METALS;
    rg_app_apply_settings(&app);
  }
  void TearDown() override { rg_app_free(&app); }
  void kind(int k, int per_reading = 1) {
    app.settings.metal_kind = k;
    app.settings.metal_per_reading = per_reading;
    rg_app_apply_settings(&app);
    rg_app_metal_rebell(&app);
  }
};

}  // namespace rg_test
