#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"

namespace {

struct Pipeline : ::testing::Test {
  rg_app app;
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }

  // Feeds samples in blocks of 480 and returns the index of the first
  // sample after which clipping shows, or -1.
  int first_clipping_sample(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); ++i) {
      rg_app_audio(&app, &x[i], 1);
      if (app.clipping) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(Pipeline, FlatRunOfSixClips) {
  std::vector<float> x(480, 0.5f);
  EXPECT_EQ(first_clipping_sample(x), 5);  // the 6th sample of the run
}

TEST_F(Pipeline, NearFullScaleClipsAtOnce) {
  std::vector<float> x = {0.1f, -0.2f, 0.9995f};
  EXPECT_EQ(first_clipping_sample(x), 2);
}

TEST_F(Pipeline, QuietOrMovingSignalDoesNotClip) {
  std::vector<float> x;
  for (int i = 0; i < 4800; ++i) x.push_back(0.2f);                  // flat but quiet
  for (int i = 0; i < 4800; ++i) x.push_back(i % 2 ? 0.9f : -0.9f);  // loud but moving
  EXPECT_EQ(first_clipping_sample(x), -1);
}

TEST_F(Pipeline, ClippingHoldsForOneAndAHalfSeconds) {
  std::vector<float> x(480, 0.0f);
  x[0] = 1.0f;
  rg_app_audio(&app, x.data(), 480);
  EXPECT_EQ(app.clipping, 1);
  std::vector<float> quiet(480, 0.0f);
  int blocks = 0;
  while (app.clipping && blocks < 1000) {
    rg_app_audio(&app, quiet.data(), 480);
    ++blocks;
  }
  // 72000 samples of hold, counted from the clipping block.
  EXPECT_EQ((blocks + 1) * 480, 72000);
}

TEST_F(Pipeline, LongBlocksAreProcessedInChunks) {
  std::vector<float> x(10000, 0.0f);
  x[9999] = 1.0f;  // in the third chunk
  rg_app_audio(&app, x.data(), static_cast<int>(x.size()));
  EXPECT_EQ(app.clipping, 1);
}

TEST_F(Pipeline, ReferenceViewDropsTheBlock) {
  app.settings.view = RG_VIEW_REFERENCE;
  std::vector<float> x(480, 1.0f);
  rg_app_audio(&app, x.data(), 480);
  EXPECT_EQ(app.clipping, 0);
  EXPECT_FLOAT_EQ(app.level_db, -120);
}

}  // namespace

namespace {

TEST_F(Pipeline, LevelFollowsTheDetector) {
  std::vector<float> x(480, 0.0f);
  x[100] = 0.5f;
  rg_app_audio(&app, x.data(), 480);
  EXPECT_NEAR(app.level_db, 20 * std::log10(0.5), 0.5);
  std::vector<float> quiet(48000, 0.0f);
  rg_app_audio(&app, quiet.data(), 48000);
  EXPECT_LT(app.level_db, 20 * std::log10(0.5) - 30);  // the meter falls when all is quiet
}

}  // namespace

namespace {

// What a recording of taps every 1.5 s gives through the pipeline in blocks
// of 480: the taps that went into readings and every message posted.
struct Taken {
  int counted = 0;
  std::vector<std::string> messages;
  float loudest_db = -200.0f;
};

Taken feed_taps(rg_app& app, const std::vector<float>& x) {
  Taken t;
  app.message_user = &t;
  app.message_hook = [](void* user, const char* text) { static_cast<Taken*>(user)->messages.emplace_back(text); };
  int serial = app.reading_serial;
  for (size_t at = 0; at + 480 <= x.size(); at += 480) {
    rg_app_audio(&app, &x[at], 480);
    t.loudest_db = std::max(t.loudest_db, app.level_db);
    if (app.reading_serial != serial) {
      serial = app.reading_serial;
      t.counted += app.last_tap_counted;
    }
  }
  app.message_hook = nullptr;
  return t;
}

constexpr const char* kDamaged = "Damaged samples in the input were silenced";

}  // namespace

// Damaged samples among 20 taps, 1.5 s apart: in a ring, between taps, one
// of each kind, a run of them. Every tap still counts; the meter never shows
// the damage; each episode is reported once, and damage after 10 s of clean
// input is a new one.
TEST_F(Pipeline, DamagedSamplesAreSilencedAndReportedOncePerEpisode) {
  const double period = 1.5, rate = 48000.0;
  const std::vector<float> clean = rg_test::taps_every({{440.0, 0.5, 0.25}}, 20, period, rate);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct damage_case {
    const char* name;
    std::vector<std::pair<double, float>> at;  // seconds after the 6th tap's onset, sample
    int run;                                   // samples of each
    int reported;
  };
  const damage_case cases[] = {
      {"1e30 in a ring", {{0.3, 1e30f}}, 1, 1},
      {"1e19 between taps", {{1.3, 1e19f}}, 1, 1},
      {"3e38", {{0.7, 3e38f}}, 1, 1},
      {"NaN", {{0.3, nan}}, 1, 1},
      {"-inf", {{0.3, -inf}}, 1, 1},
      {"every kind within 10 s", {{0.3, 1e30f}, {1.0, nan}, {4.0, -9.0f}, {9.0, inf}}, 1, 1},
      {"a burst of 2000", {{0.3, 1e30f}}, 2000, 1},
      {"two episodes", {{0.3, 1e30f}, {11.0, 1e30f}}, 1, 2},
  };
  for (const damage_case& c : cases) {
    rg_app_free(&app);
    ASSERT_EQ(rg_app_init(&app, rate), 1);
    std::vector<float> x = clean;
    for (const auto& [after, v] : c.at) {
      const size_t from = size_t(std::lround((rg_test::taps_onset(5, period) + after) * rate));
      std::fill(x.begin() + long(from), x.begin() + long(from) + c.run, v);
    }
    const Taken t = feed_taps(app, x);
    EXPECT_EQ(t.counted, 20) << c.name;
    EXPECT_LT(t.loudest_db, -5.0f) << c.name;
    EXPECT_EQ(std::count(t.messages.begin(), t.messages.end(), std::string(kDamaged)), c.reported) << c.name;
  }
  // Clean input says nothing of damage.
  rg_app_free(&app);
  ASSERT_EQ(rg_app_init(&app, rate), 1);
  const Taken t = feed_taps(app, clean);
  EXPECT_EQ(t.counted, 20);
  EXPECT_EQ(std::count(t.messages.begin(), t.messages.end(), std::string(kDamaged)), 0);
}
