// Resonator Q: of one tone, and the mean over the taps a reading kept.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/app.h"
#include "engine/readings.h"
#include "engine/resonator.h"

namespace {

TEST(ResonatorQ, OfATubeAndOfAReading) {
  // A tube at 523.2 Hz ringing 30 ms.
  EXPECT_NEAR(rg_reso_q(523.2, 30.0), 49.31, 0.005);
  auto app = std::make_unique<rg_app>();
  ASSERT_EQ(rg_app_init(app.get(), 48000.0), 1);
  app->settings.view = RG_VIEW_RESONATOR;
  app->settings.reso_per_reading = 3;
  rg_app_apply_settings(app.get());
  double q = 7;
  EXPECT_EQ(rg_app_reso_q(app.get(), &q), 0);
  EXPECT_EQ(q, 0.0);
  // Three taps, the last 80 c away: left out of the reading and of its Q.
  const double hz[] = {523.2, 523.2 * std::exp2(10 / 1200.0), 523.2 * std::exp2(80 / 1200.0)};
  const float decay[] = {30, 40, 200};
  for (int i = 0; i < 3; ++i) {
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = a.coarse_hz = hz[i];
    a.decay_ms = decay[i];
    a.fit_quality = 0.99f;
    rg_app_tap_analysed(app.get(), &a, nullptr, 0, 0);
  }
  ASSERT_TRUE(app->reading.complete);
  ASSERT_EQ(app->reading.rejected_count, 1);
  EXPECT_EQ(rg_app_reso_q(app.get(), &q), 2);
  EXPECT_NEAR(q, (rg_reso_q(hz[0], 30) + rg_reso_q(hz[1], 40)) / 2, 1e-9);
  EXPECT_EQ(rg_app_reso_q(nullptr, &q), 0);
  rg_app_free(app.get());
}

}  // namespace
