// Resonator Q: of one tone, and the mean over the taps a reading kept.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/readings.h"
#include "engine/resonator.h"
#include "tests/support/signals.h"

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

namespace {

// A metal tube tapped on its closed end: the air resonance at hz with Q, and
// the tube's wall ringing at 1733 Hz for 0.6 s (Q 3267), wall_db below it
// (none at 0). Air of low Q lost to the wall: 783.99 Hz at Q 20 with the wall
// 25 dB down read 1733 Hz with Q 3267.
TEST(ResonatorTube, TheAirResonanceIsTheReadingAndTheWallRingIsShownApart) {
  const double rate = 48000.0;
  const struct {
    double hz, q, wall_db;
  } cases[] = {{523.25, 50, -20}, {523.25, 50, -25},  {783.99, 100, -20}, {783.99, 20, -25},
               {261.63, 8, -20},  {523.25, 150, -25}, {523.25, 50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz Q " << c.q << " wall " << c.wall_db << " dB");
    auto app = std::make_unique<rg_app>();
    ASSERT_EQ(rg_app_init(app.get(), rate), 1);
    app->settings.view = RG_VIEW_RESONATOR;
    rg_app_apply_settings(app.get());
    const double tau = c.q / (std::numbers::pi * c.hz);
    std::vector<float> x = rg_test::white_noise(static_cast<int>(2.5 * rate), 1e-4, 3);
    std::vector<rg_test::partial> tube = {{c.hz, 0.5, tau}};
    if (c.wall_db < 0) tube.push_back({1733.0, 0.5 * std::pow(10.0, c.wall_db / 20.0), 0.6, 1.0});
    rg_test::add_partials(x, tube, rate, static_cast<int>(0.3 * rate));
    for (size_t i = 0; i < x.size(); i += 480)
      rg_app_audio(app.get(), &x[i], static_cast<int>(std::min<size_t>(480, x.size() - i)));
    const rg_analysis& a = app->last_result;
    ASSERT_EQ(a.valid, 1);
    EXPECT_NEAR(a.freq_hz, c.hz, 0.001 * c.hz);
    EXPECT_NEAR(rg_reso_q(a.freq_hz, a.decay_ms), c.q, 0.1 * c.q);
    EXPECT_EQ(app->reading.taps_collected, 1);
    EXPECT_NE(a.close_state, RG_CLOSE_UNCERTAIN);  // one air resonance is no beating pair
    const rg_analysis& w = app->reso_wall;
    if (c.wall_db < 0) {
      ASSERT_EQ(w.valid, 1);
      EXPECT_NEAR(w.freq_hz, 1733.0, 0.1);
      EXPECT_NEAR(rg_reso_q(w.freq_hz, w.decay_ms), 3267, 30);
    } else {
      EXPECT_EQ(w.valid, 0);
    }
    rg_app_free(app.get());
  }
}

// Two tones that beat, 440 and 443 Hz, the second 3 dB down: the value is
// the fit's, but marked as a pair the fit could not separate, as in Bar tune.
TEST(ResonatorTube, ABeatingPairIsMarkedUnresolved) {
  auto app = std::make_unique<rg_app>();
  ASSERT_EQ(rg_app_init(app.get(), 48000.0), 1);
  app->settings.view = RG_VIEW_RESONATOR;
  app->settings.reso_per_reading = 1;
  rg_app_apply_settings(app.get());
  const std::vector<float> x = rg_test::struck_then_silence({{440.0, 0.5, 0.5, 0.3}, {443.0, 0.35, 0.5, 1.1}}, 2.5, 3);
  for (size_t i = 0; i < x.size(); i += 480)
    rg_app_audio(app.get(), &x[i], static_cast<int>(std::min<size_t>(480, x.size() - i)));
  const rg_analysis& a = app->last_result;
  ASSERT_EQ(a.valid, 1) << app->message;
  EXPECT_EQ(a.close_state, RG_CLOSE_UNCERTAIN);
  EXPECT_EQ(app->last_tap_counted, 1);
  rg_app_free(app.get());
}

}  // namespace
