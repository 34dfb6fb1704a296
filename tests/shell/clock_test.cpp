#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/clock.h"
#include "tests/support/signals.h"

namespace {

constexpr double kFreq = 1e9;  // counter ticks per second
constexpr double kRate = 48000.0;

// How the callbacks of a synthetic device arrive: 480 frames each from a
// clock `cents` off, a delay floor, exponential jitter, bursts of callbacks
// held back and released together, stalls, and a step in the floor.
struct timing {
  double cents = 0;
  double seconds = 60;
  double jitter_ms = 0;      // mean of the exponential jitter
  double burst_chance = 0;   // per callback: the start of a burst
  int burst_max = 0;         // callbacks held back in a burst, 2 … this
  double stall_every_s = 0;  // one stall this often
  double stall_ms = 0;       // callbacks due in it arrive at its end
  double step_at_s = -1;     // the floor moves by step_ms from this time on
  double step_ms = 0;
  uint32_t seed = 1;
};

// The arrival times in seconds, one per callback.
std::vector<double> arrivals(const timing& m) {
  const double true_rate = kRate * std::exp2(m.cents / 1200.0);
  const int n = static_cast<int>(m.seconds * true_rate / 480.0);
  const std::vector<float> u = rg_test::uniform_noise(3 * n, m.seed);
  auto unit = [&](int i) { return 0.5 * (double(u[i]) + 1.0) * 0.999999 + 1e-7; };  // in (0, 1)
  constexpr double floor_s = 0.012;
  std::vector<double> captured(n), at(n);
  for (int k = 0; k < n; ++k) {
    captured[k] = (k + 1) * 480.0 / true_rate;
    const bool stepped = m.step_at_s >= 0 && captured[k] >= m.step_at_s;
    at[k] = captured[k] + floor_s + (stepped ? m.step_ms * 1e-3 : 0.0) - m.jitter_ms * 1e-3 * std::log(unit(k));
  }
  // A burst: callbacks held back and released with the last of them.
  for (int k = 0; k < n && m.burst_max >= 2;) {
    if (unit(n + k) >= m.burst_chance) {
      ++k;
      continue;
    }
    const int last = std::min(n - 1, k + 1 + static_cast<int>(unit(2 * n + k) * (m.burst_max - 1)));
    for (int j = k; j < last; ++j) at[j] = at[last];
    k = last + 1;
  }
  // A stall: nothing arrives until it ends.
  for (double s = m.stall_every_s / 2; m.stall_every_s > 0 && s < m.seconds; s += m.stall_every_s)
    for (int k = 0; k < n; ++k)
      if (captured[k] >= s && captured[k] < s + m.stall_ms * 1e-3)
        at[k] = std::max(at[k], s + m.stall_ms * 1e-3 + floor_s);
  for (int k = 1; k < n; ++k) at[k] = std::max(at[k], at[k - 1]);  // callbacks come in order
  return at;
}

// Feeds the arrivals; returns whether there is an estimate, with it.
bool estimate(rg_clock* c, const std::vector<double>& at, double* cents, double* u) {
  for (double t : at) rg_clock_add(c, 1000 + static_cast<uint64_t>(t * kFreq), kFreq, 480, kRate);
  return rg_clock_estimate(&c->result, kRate, cents, u) == 1;
}

TEST(Clock, BurstsStallsJitterAndFloorStepsDoNotMoveTheEstimate) {
  struct Case {
    const char* name;
    timing m;
    double within;
  };
  const timing jitter{.jitter_ms = 0.4};
  auto with = [](timing m, double cents, uint32_t seed) {
    m.cents = cents;
    m.seed = seed;
    return m;
  };
  timing bursts = jitter;
  bursts.burst_chance = 0.02;
  bursts.burst_max = 20;
  timing stalls = jitter;
  stalls.stall_every_s = 7;
  stalls.stall_ms = 200;
  timing up = jitter;
  up.step_at_s = 21;
  up.step_ms = 8;
  timing down = up;
  down.step_ms = -8;
  timing early = bursts;  // playback starting in the first seconds: bursts, then a higher floor
  early.burst_chance = 0.2;
  early.seconds = 40;
  early.step_at_s = 3;
  early.step_ms = 8;
  timing all = bursts;
  all.stall_every_s = 7;
  all.stall_ms = 200;
  all.step_at_s = 33;
  all.step_ms = 8;
  const Case cases[] = {
      {"exact, even", timing{}, 0.001},
      {"exact, jitter", jitter, 0.02},
      {"exact, bursts", bursts, 0.02},
      {"exact, 200 ms stalls", stalls, 0.02},
      {"exact, floor step up", up, 0.02},
      {"exact, floor step down", down, 0.02},
      {"exact, early playback", early, 0.02},
      {"exact, all at once", with(all, 0, 7), 0.02},
      {"+5 c, all at once", with(all, 5, 2), 0.1},
      {"-5 c, all at once", with(all, -5, 3), 0.1},
      {"+15 c, all at once", with(all, 15, 4), 0.1},
      {"-15 c, all at once", with(all, -15, 5), 0.1},
      {"+15 c, backlogged", with(early, 15, 6), 0.1},
  };
  for (const Case& k : cases) {
    auto c = std::make_unique<rg_clock>();
    double d = 99, u = 99;
    ASSERT_TRUE(estimate(c.get(), arrivals(k.m), &d, &u)) << k.name;
    std::printf("  %-24s true %+6.2f c  estimate %+9.4f c  error %+8.4f c  uncertainty %.4f c\n", k.name, k.m.cents, d,
                d - k.m.cents, u);
    EXPECT_NEAR(d, k.m.cents, k.within) << k.name;
    // The uncertainty it gives holds the error.
    EXPECT_LE(std::fabs(d - k.m.cents), 4 * u + 0.001) << k.name;
  }
}

// Even callbacks of 480 frames from a clock `cents` off.
void feed(rg_clock* c, int callbacks, double cents, uint64_t start = 1000) {
  const double true_rate = kRate * std::exp2(cents / 1200.0);
  for (int i = 0; i < callbacks; ++i)
    rg_clock_add(c, start + static_cast<uint64_t>(i * 480.0 / true_rate * kFreq), kFreq, 480, kRate);
}

TEST(Clock, NoEstimateBefore200CallbacksAnd30Seconds) {
  double d;
  auto c = std::make_unique<rg_clock>();
  feed(c.get(), 3050, 0.0);  // a little over 30 s
  EXPECT_EQ(rg_clock_estimate(&c->result, kRate, &d, nullptr), 1);
  auto shorter = std::make_unique<rg_clock>();
  feed(shorter.get(), 2950, 0.0);
  EXPECT_EQ(rg_clock_estimate(&shorter->result, kRate, &d, nullptr), 0);
  // Few but long callbacks: 150 of 0.5 s each.
  auto few = std::make_unique<rg_clock>();
  for (int i = 0; i < 150; ++i) rg_clock_add(few.get(), 1000 + static_cast<uint64_t>(i * 0.5e9), kFreq, 24000, kRate);
  EXPECT_EQ(rg_clock_estimate(&few->result, kRate, &d, nullptr), 0);
}

TEST(Clock, AGapOrAResetStartsAfresh) {
  auto c = std::make_unique<rg_clock>();
  feed(c.get(), 7000, 15.0);
  double d;
  ASSERT_EQ(rg_clock_estimate(&c->result, kRate, &d, nullptr), 1);
  // A callback 0.26 s later than its period: the measurement starts again.
  const uint64_t last = c->last;
  rg_clock_add(c.get(), last + static_cast<uint64_t>((0.01 + 0.26) * kFreq), kFreq, 480, kRate);
  EXPECT_EQ(c->result.callbacks, 0u);
  EXPECT_EQ(c->result.blocks, 0);
  EXPECT_EQ(rg_clock_estimate(&c->result, kRate, &d, nullptr), 0);
  // Just within the allowance: kept.
  auto k = std::make_unique<rg_clock>();
  feed(k.get(), 10, 0.0);
  const uint32_t n = k->result.callbacks;
  rg_clock_add(k.get(), k->last + static_cast<uint64_t>((0.01 + 0.24) * kFreq), kFreq, 480, kRate);
  EXPECT_EQ(k->result.callbacks, n + 1);
  // A reset (a new device) forgets everything, and the next callbacks measure anew.
  rg_clock_reset(c.get());
  EXPECT_EQ(rg_clock_estimate(&c->result, kRate, &d, nullptr), 0);
  feed(c.get(), 3500, -4.0, 5000000000000ull);
  ASSERT_EQ(rg_clock_estimate(&c->result, kRate, &d, nullptr), 1);
  EXPECT_NEAR(d, -4.0, 0.001);
}

}  // namespace
