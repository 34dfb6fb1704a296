#include "analysis/heard_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

rg_heard heard(const std::vector<double>& f, const std::vector<double>& l) {
  rg_heard h;
  rg_heard_pitch(f.data(), l.data(), static_cast<int>(f.size()), &h);
  return h;
}

std::vector<int> members(const rg_pitch_candidate& c) { return std::vector<int>(c.members, c.members + c.count); }
std::vector<int> harmonics(const rg_pitch_candidate& c) { return std::vector<int>(c.harmonics, c.harmonics + c.count); }

struct Case {
  const char* name;
  std::vector<double> freq, level;
  double best;
  int fund;
  std::vector<int> members, harmonics;
  double alt;  // 0: none
  int alt_fund;
};

TEST(HeardPitch, BestPitchAndAlternative) {
  const Case cases[] = {
      {"missing fundamental", {400, 600, 800}, {0, 0, 0}, 200, -1, {0, 1, 2}, {2, 3, 4}, 400, 0},
      {"same, given high to low", {800, 600, 400}, {0, 0, 0}, 200, -1, {2, 1, 0}, {2, 3, 4}, 400, 2},
      {"a single mode", {1000}, {0}, 1000, 0, {0}, {1}, 0, -1},
      {"a harmonic series",
       {220, 440, 660, 880, 1100},
       {0, 0, 0, 0, 0},
       220,
       0,
       {0, 1, 2, 3, 4},
       {1, 2, 3, 4, 5},
       440,
       1},
      {"levels only count relatively", {400, 600, 800}, {-30, -30, -30}, 200, -1, {0, 1, 2}, {2, 3, 4}, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_heard h = heard(c.freq, c.level);
    ASSERT_EQ(h.found, 1);
    EXPECT_NEAR(h.best.pitch, c.best, 1e-9);
    EXPECT_EQ(h.best.fund, c.fund);
    EXPECT_EQ(members(h.best), c.members);
    EXPECT_EQ(harmonics(h.best), c.harmonics);
    EXPECT_NEAR(h.alternative.pitch, c.alt, 1e-9);
    EXPECT_EQ(h.alternative.fund, c.alt_fund);
    if (c.alt == 0) {
      EXPECT_EQ(h.alternative.count, 0);
    }
    // None of these alternatives comes close to the best.
    EXPECT_EQ(h.strong_alt, 0);
    EXPECT_LT(h.alternative.score, 0.85 * h.best.score);
  }
}

TEST(HeardPitch, WeightsFollowAudibility) {
  // 60 dB below a neighbour a third of a Bark away: masked, weight 0, no member.
  rg_heard h = heard({1000, 1080}, {0, -60});
  ASSERT_EQ(h.found, 1);
  EXPECT_GT(h.weights[0], 0.0);
  EXPECT_EQ(h.weights[1], 0.0);
  EXPECT_EQ(members(h.best), std::vector<int>{0});

  // Unmasked far away it is heard, though weakly.
  h = heard({1000, 3000}, {0, -30});
  EXPECT_GT(h.weights[1], 0.0);
  EXPECT_LT(h.weights[1], 0.2 * h.weights[0]);

  // Equal levels: the mode nearest 1 kHz weighs most.
  h = heard({125, 1000, 8000}, {0, 0, 0});
  EXPECT_GT(h.weights[1], h.weights[0]);
  EXPECT_GT(h.weights[1], h.weights[2]);

  // Weights are stored under the input indices; modes without a frequency weigh 0.
  h = heard({0, 600, -1, 400}, {0, 0, 0, 0});
  EXPECT_EQ(h.weights[0], 0.0);
  EXPECT_EQ(h.weights[2], 0.0);
  EXPECT_GT(h.weights[1], 0.0);
  EXPECT_GT(h.weights[3], 0.0);
  EXPECT_NEAR(h.best.pitch, 200.0, 1e-9);
  EXPECT_EQ(members(h.best), (std::vector<int>{3, 1}));
}

TEST(HeardPitch, NothingToHear) {
  rg_heard h = heard({}, {});
  EXPECT_EQ(h.found, 0);
  EXPECT_EQ(h.best.fund, -1);
  EXPECT_EQ(h.alternative.fund, -1);
  h = heard({0, -100}, {0, 0});
  EXPECT_EQ(h.found, 0);
  // Only the first eight modes are taken.
  std::vector<double> f(10, 0.0), l(10, 0.0);
  f[9] = 1000;
  h = heard(f, l);
  EXPECT_EQ(h.found, 0);
  rg_heard_pitch(nullptr, nullptr, 3, &h);
  EXPECT_EQ(h.found, 0);
}

TEST(HeardPitch, DetunedPartialsGiveTheirWeightedMean) {
  // 2nd, 3rd and 4th harmonics of 200 Hz, each a few cents off: no mode at
  // the pitch, so it is the weighted mean of what they imply.
  const double f[] = {400 * std::exp2(5 / 1200.0), 600 * std::exp2(-3 / 1200.0), 800 * std::exp2(2 / 1200.0)};
  const double l[] = {0, 0, 0};
  rg_heard h;
  rg_heard_pitch(f, l, 3, &h);
  ASSERT_EQ(h.found, 1);
  EXPECT_EQ(h.best.fund, -1);
  EXPECT_NEAR(1200 * std::log2(h.best.pitch / 200.0), 0.0, 5.0);
  EXPECT_GT(h.best.pitch, 200 * std::exp2(-3 / 1200.0));
  EXPECT_LT(h.best.pitch, 200 * std::exp2(5 / 1200.0));
}

}  // namespace
