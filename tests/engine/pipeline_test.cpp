#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"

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
