#include "analysis/pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using finder = void (*)(const double[], const float[], int, rg_pattern*);

// A mode at the given cents from a reference frequency.
double at_cents(double ref, double cents) { return ref * std::exp2(cents / 1200.0); }

struct Case {
  const char* name;
  finder find;
  std::vector<double> freq;
  std::vector<float> level;  // empty: all 0 dB
  int found;
  std::vector<int> slots;  // expected slots 0 … 7 when found
};

rg_pattern run(const Case& c) {
  std::vector<float> level = c.level;
  level.resize(c.freq.size(), 0.0f);
  rg_pattern p;
  c.find(c.freq.data(), level.data(), static_cast<int>(c.freq.size()), &p);
  return p;
}

TEST(Pattern, FamiliesFindTheirReferenceAndSlots) {
  const double n = 1000.0;  // the reference of each case
  const Case cases[] = {
      {"pan note with octave and twelfth", rg_pan_find, {220, 440, 660}, {}, 1, {-1, -1, -1, -1, 0, 1, 2, -1}},
      {"pan with a single mode", rg_pan_find, {440}, {}, 0, {}},
      {"pan with its double octave only", rg_pan_find, {300, 1200}, {}, 0, {}},
      // A sampled steel pan's C5: a split fundamental 10 dB under its octave,
      // whose harmonics score the octave a little higher as a note of its own.
      {"pan note under a stronger octave",
       rg_pan_find,
       {520.35, 1046.97, 1351.41, 2084.07, 3125.18, 4189.33},
       {-9.6f, 0, -32.3f, -5.6f, -17.2f, -18},
       1,
       {-1, -1, -1, -1, 0, 1, -1, 3}},
      {"pan mode an octave down with only its octave",
       rg_pan_find,
       {300, 600, 1800},
       {-12, 0, -10},
       1,
       {-1, -1, -1, -1, 1, -1, 2, -1}},
      {"pan note with another note ringing in sympathy an octave down",
       rg_pan_find,
       {220, 440, 880, 1320},
       {-25, 0, -3, -6},
       1,
       {-1, -1, -1, -1, 1, 2, 3, -1}},
      {"crotale (3,0) at its own place",
       rg_crotale_find,
       {n, at_cents(n, 1080)},
       {},
       1,
       {-1, -1, -1, -1, 0, 1, -1, -1}},
      {"crotale with the (4,0) too", rg_crotale_find, {n, 2 * n, 3.5 * n}, {}, 1, {-1, -1, -1, -1, 0, 1, 2, -1}},
      {"crotale without a (3,0)", rg_crotale_find, {n, 3.5 * n}, {}, 0, {}},
      {"church bell without hum and quint", rg_bell_find, {n / 2, n * 0.6, n}, {}, 0, {}},
      {"church bell with the quint", rg_bell_find, {n / 2, n * 0.6, n * 0.75, n}, {}, 1, {-1, 0, 1, 2, 3, -1, -1, -1}},
      {"church bell with the hum needs one more",
       rg_bell_find,
       {n / 4, n / 2, n * 0.6, n},
       {},
       1,
       {0, 1, 2, -1, 3, -1, -1, -1}},
      {"church bell with hum but nothing else", rg_bell_find, {n / 4, n / 2, n}, {}, 0, {}},
      {"full ideal church bell",
       rg_bell_find,
       {n / 4, n / 2, n * 0.6, n * 0.75, n, n * 1.5, at_cents(n, 1220)},
       {},
       1,
       {0, 1, 2, 3, 4, 5, 6, -1}},
      {"tubular bell modes 4, 5 and 6", rg_tube_find, {n, 1.5 * n, 2 * n}, {}, 1, {-1, -1, -1, -1, 0, 1, 2, -1}},
      {"tubular bell with mode 5 alone", rg_tube_find, {n, 1.5 * n}, {}, 0, {}},
      {"tubular bell with modes 3 and 7", rg_tube_find, {at_cents(n, -845), n, at_cents(n, 1665)}, {}, 0, {}},
      {"tubular bell of a free bar, modes 1 to 7",
       rg_tube_find,
       {n * 9 / 81, n * 25 / 81, n * 49 / 81, n, n * 121 / 81, n * 169 / 81, n * 225 / 81},
       {},
       1,
       {-1, 0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_pattern p = run(c);
    EXPECT_EQ(p.found, c.found);
    if (!c.found) {
      EXPECT_EQ(p.score, 0.0);
      for (int s : p.slots) EXPECT_EQ(s, -1);
      continue;
    }
    ASSERT_EQ(c.slots.size(), 8u);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(p.slots[j], c.slots[j]) << "slot " << j;
  }
}

TEST(Pattern, NearbyModesWeighByDistanceAndLevel) {
  // An octave above a crotale's note is 120 cents off the (3,0) place:
  // it counts with 1 - 0.5 · 120 / 220 of its weight.
  const double f[] = {1000, 2000};
  const float l[] = {0, 0};
  rg_pattern p;
  rg_crotale_find(f, l, 2, &p);
  ASSERT_EQ(p.found, 1);
  EXPECT_NEAR(p.score, 1.0 + (1.0 - 0.5 * 120.0 / 220.0), 1e-9);

  // 10 dB weaker weighs half: the louder of two candidates for the octave
  // wins though it lies farther from the ideal place.
  const double g[] = {220, 441, 452};
  const float lg[] = {0, -20, 0};
  rg_pan_find(g, lg, 3, &p);
  ASSERT_EQ(p.found, 1);
  EXPECT_EQ(p.slots[5], 2);
  EXPECT_EQ(p.slots[4], 0);
}

TEST(Pattern, IgnoresModesWithoutFrequencyAndEmptyInput) {
  const double f[] = {0, 220, -5, 440, 660};
  const float l[] = {0, 0, 0, 0, 0};
  rg_pattern p;
  rg_pan_find(f, l, 5, &p);
  ASSERT_EQ(p.found, 1);
  EXPECT_EQ(p.slots[4], 1);
  EXPECT_EQ(p.slots[5], 3);
  EXPECT_EQ(p.slots[6], 4);

  p.found = 7;
  rg_pan_find(f, l, 0, &p);
  EXPECT_EQ(p.found, 0);
  for (int s : p.slots) EXPECT_EQ(s, -1);
  rg_pan_find(nullptr, nullptr, 3, &p);
  EXPECT_EQ(p.found, 0);
}

// Levels are only compared: a level of any size keeps the score finite, and
// a mode whose level is not a number takes no role.
TEST(Pattern, ScoreStaysFiniteForAnyLevel) {
  const double f[] = {220, 440, 660, 880};
  const float huge[] = {3e38f, 3e38f, -3e38f, 0};
  rg_pattern p;
  rg_pan_find(f, huge, 4, &p);
  ASSERT_EQ(p.found, 1);
  EXPECT_TRUE(std::isfinite(p.score));
  EXPECT_EQ(p.slots[4], 0);
  EXPECT_EQ(p.slots[5], 1);

  const double g[] = {220, 440, 441, 880};
  const float odd[] = {0, INFINITY, 0, NAN};
  rg_pan_find(g, odd, 4, &p);
  ASSERT_EQ(p.found, 1);
  EXPECT_TRUE(std::isfinite(p.score));
  EXPECT_EQ(p.slots[4], 0);
  EXPECT_EQ(p.slots[5], 2);   // not the octave of infinite level
  EXPECT_EQ(p.slots[7], -1);  // nor the one whose level is no number
}

}  // namespace
