// The reference tone with its callback on a thread of its own, as the
// output device runs it, while the main thread does what the screen does:
// settings written and applied, a volume dragged, strikes, Play and Hold,
// the meter read. Run under ThreadSanitizer (ctest -L threads) it shows that
// the two threads share nothing unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "engine/tone.h"

TEST(ToneThreads, TheCallbackRunsBesideTheScreen) {
  auto app = std::make_unique<rg_app>();
  ASSERT_EQ(rg_app_init(app.get(), 48000.0), 1);
  rg_app_tone_play(app.get(), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  bool finite = true;
  std::thread output([&] {
    std::vector<float> out(480);
    while (!stop.load()) {
      rg_app_tone_fill(app.get(), out.data(), 480, 48000.0);
      for (float v : out) finite = finite && std::isfinite(v);
      blocks.fetch_add(1);
    }
  });
  rg_settings& s = app->settings;
  bool level_finite = true;
  for (int k = 0; k < 2000 || blocks.load() < 50; ++k) {
    s.ref_note = k % 12;
    s.ref_oct = 2 + k % 6;
    s.a4_hz = 430.0 + k % 20;
    s.ref_tone = k / 7 % 4;
    s.stretch_on = k / 11 % 2;
    app->stretch[60 + k % 40] = static_cast<int8_t>(k % 9 - 4);
    s.out_volume = k % 101;  // a volume dragged, handed over at the frame
    rg_app_tone_publish(app.get());
    if (k % 5 == 0) rg_app_apply_settings(app.get());
    if (k % 7 == 0) rg_app_tone_strike(app.get());
    if (k % 13 == 0) rg_app_tone_hold(app.get(), k % 26 == 0);
    if (k % 17 == 0) rg_app_tone_play(app.get(), k % 34 != 0);
    level_finite = level_finite && std::isfinite(rg_app_tone_level_db(app.get()));
    (void)rg_app_tone_sounding(app.get());
  }
  stop.store(true);
  output.join();
  EXPECT_TRUE(finite);
  EXPECT_TRUE(level_finite);
  rg_app_free(app.get());
}
