// Knocks and tones below the range through the whole engine, view by view,
// to the message the maker reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "engine/views.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;

struct Knocks : ::testing::Test {
  rg_app app;
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, kRate), 1); }
  void TearDown() override { rg_app_free(&app); }
  void view(int v) {
    app.settings.view = v;
    app.settings.taps_per_reading = 1;
    rg_app_apply_settings(&app);
  }
  void feed(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); i += 480) {
      const int n = static_cast<int>(std::min<size_t>(480, x.size() - i));
      rg_app_audio(&app, &x[i], n);
    }
  }
  // A second of quiet room, the sound, then the room for a second more.
  static std::vector<float> in_room(const std::vector<float>& sound, std::uint32_t seed) {
    const int pre = int(kRate);
    std::vector<float> x =
        rg_test::white_noise(pre + int(sound.size()) + int(kRate), std::pow(10.0, -70.0 / 20.0), seed);
    for (size_t i = 0; i < sound.size() && pre + i < x.size(); ++i) x[pre + i] += sound[i];
    return x;
  }
  // A knock: noise under an envelope falling 60 dB over len_s.
  static std::vector<float> knock(double len_s, double level, std::uint32_t seed) {
    const int n = int(len_s * kRate);
    std::vector<float> k = rg_test::uniform_noise(n, seed * 7919u + 1u);
    const double tau = len_s / std::log(1000.0);
    for (int i = 0; i < n; ++i) k[size_t(i)] *= float(level * std::exp(-i / kRate / tau));
    return k;
  }
};

// Knocks of 20 to 120 ms in each view that reads taps: none is counted,
// each is named as not a clear tone (or, the shortest, as too short).
TEST_F(Knocks, AreNotCountedInAnyView) {
  for (int v : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    view(v);
    for (double len : {0.02, 0.05, 0.08, 0.12})
      for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        feed(in_room(knock(len, 0.5, seed), seed));
        const std::string msg = app.message;
        EXPECT_TRUE(msg == "Not a clear tone \xE2\x80\x94 tap not counted" ||
                    msg == "Tone too short to measure \xE2\x80\x94 tap not counted")
            << "view " << v << ", " << len * 1000.0 << " ms, seed " << seed << ": " << msg;
        EXPECT_EQ(app.reading.taps_collected, 0);
        EXPECT_EQ(app.last_has_tone, 0) << "view " << v;
      }
  }
}

// The plates view measures a strike's modes on its own: a knock, whose
// every mode dies as fast and fits as poorly as noise does, is refused with
// the same words; plates that ring, short or long, with or without the
// mallet's click, are still read.
TEST_F(Knocks, PlatesRefuseKnocksAndReadPlates) {
  app.settings.view = RG_VIEW_METALS;
  app.settings.metal_kind = RG_METAL_PLATE;
  app.settings.metal_per_reading = 1;
  rg_app_apply_settings(&app);
  rg_app_metal_rebell(&app);
  for (double len : {0.02, 0.05, 0.08, 0.12})
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const int taps = app.tap_serial;
      feed(in_room(knock(len, 0.5, seed), seed));
      EXPECT_EQ(app.tap_serial, taps + 1) << len * 1000.0 << " ms, seed " << seed;
      EXPECT_STREQ(app.message, "Not a clear tone \xE2\x80\x94 tap not counted") << len * 1000.0 << " ms";
      EXPECT_EQ(app.metal.last_strike_counted, 0);
      EXPECT_EQ(app.metal.metal_strikes, 0);
    }
  // Plates, and a high bar whose start the mallet's contact shapes (a fall
  // of 28 dB in its first 20 ms into its 100 ms ring): fitted from the
  // strike on, as the mode search fits, that ring dies as fast as a knock.
  struct plate {
    double f, tau;
    bool click;
    double upper;  // the second mode's ratio, or 0: the fast fall at the bar's own frequency
  };
  for (const plate& p :
       {plate{880.0, 0.08, false, 2.76}, plate{880.0, 0.08, true, 2.76}, plate{1500.0, 0.15, true, 2.76},
        plate{330.0, 1.0, true, 2.76}, plate{2400.0, 0.06, false, 2.76}, plate{2093.0, 0.1, false, 0.0}}) {
    std::vector<float> x(size_t(1.6 * kRate), 0.0f);
    if (p.upper > 0)
      rg_test::add_partials(x, {{p.f, 0.3, p.tau, 0.3}, {p.f * p.upper, 0.2, p.tau * 0.7, 1.0}}, kRate);
    else
      rg_test::add_partials(x, {{p.f, 0.5, 0.004, 0.3}, {p.f, 0.02, p.tau, 0.3}}, kRate);
    if (p.click) {
      const std::vector<float> contact = knock(0.004, 0.3, 8);
      for (size_t i = 0; i < contact.size(); ++i) x[i] += contact[i];
    }
    feed(in_room(x, 6));
    EXPECT_EQ(app.metal.last_strike_counted, 1) << p.f << " Hz, " << p.tau * 1000.0 << " ms: " << app.message;
    EXPECT_GT(rg_app_result_hz(&app), 0.0) << p.f << " Hz";
  }
}

// Real rings as short as a high bar's still count in each view.
TEST_F(Knocks, ShortRealRingsStillCount) {
  for (int v : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    view(v);
    for (double f : {1568.0, 3136.0}) {
      std::vector<float> ring(size_t(0.3 * kRate), 0.0f);
      rg_test::add_partials(ring, {{f, 0.5, 0.010, 0.4}}, kRate);
      feed(in_room(ring, 9));
      EXPECT_EQ(app.reading.complete, 1) << "view " << v << ", " << f << " Hz: " << app.message;
      EXPECT_NEAR(app.reading.reading_hz, f, 0.002 * f) << "view " << v;
    }
  }
}

// An E1 bar (41.2 Hz) lies below the range the taps are searched in: the
// message says so and names where the range begins.
TEST_F(Knocks, ToneBelowTheRangeIsNamed) {
  for (int v : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    view(v);
    std::vector<float> bar(size_t(2.0 * kRate), 0.0f);
    rg_test::add_partials(bar, {{41.2, 0.5, 0.3, 0.2}}, kRate);
    const std::vector<float> contact = knock(0.003, 0.3, 5);
    for (size_t i = 0; i < contact.size(); ++i) bar[i] += contact[i];
    feed(in_room(bar, 4));
    EXPECT_STREQ(app.message, "Tone below the range (50 Hz \xE2\x80\xA6) \xE2\x80\x94 tap not counted") << "view " << v;
    EXPECT_EQ(app.reading.taps_collected, 0);
  }
}

}  // namespace
