// How closely Sustained tune follows held notes as instruments give them,
// against the pitch each case truly has over the window of every hop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/sustained.h"
#include "tests/support/held_signals.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 4.0;

struct Track {
  int hops = 0;         // hops where a tone sounds and a value is due
  int valued = 0;       // of them, hops with a value
  int wrong = 0;        // hops with a value where no tone sounds, or 50 cents off it
  double median = 0.0;  // |cents| of the values from the pitch of their window
  double worst = 0.0;
  double share() const { return hops ? double(valued) / hops : 0.0; }
};

// The case through a fresh engine in Sustained tune, fast response, hop by hop.
Track follow(const rg_test::held_case& c) {
  rg_app app;
  Track t;
  if (!rg_app_init(&app, kRate)) return t;
  app.settings.view = RG_VIEW_SUSTAINED;
  app.settings.live_response = 0;
  rg_app_apply_settings(&app);
  rg_app_live_clear(&app);
  std::vector<double> errors;
  int seen = app.live.hop_serial;
  for (std::size_t at = 0; at + 480 <= c.samples.size(); at += 480) {
    rg_app_audio(&app, c.samples.data() + at, 480);
    if (app.live.hop_serial == seen) continue;
    seen = app.live.hop_serial;
    const rg_live& l = app.live;
    const double end = double(at + 480) / kRate;
    const double v = l.history[RG_LIVE_HISTORY - 1];
    // The pitch of the window the value describes, or of the whole sound
    // analysed when there is no value.
    const double lag = v > 0.0 ? l.latest_lag_s : 0.0;
    const double span = v > 0.0 ? l.latest_window_s : std::min(l.held, l.fill) / kRate;
    const double truth = rg_test::mean_truth(c, end - lag - span, end - lag);
    const bool due = end >= std::max(0.2, c.settle_s) + 1e-9;
    if (v > 0.0 && (!(truth > 0.0) || std::fabs(rg_cents(v, truth)) > 50.0)) t.wrong++;
    if (!due || !(truth > 0.0)) continue;
    t.hops++;
    if (!(v > 0.0)) continue;
    t.valued++;
    errors.push_back(std::fabs(rg_cents(v, truth)));
  }
  rg_app_free(&app);
  if (!errors.empty()) {
    std::sort(errors.begin(), errors.end());
    t.median = errors[errors.size() / 2];
    t.worst = errors.back();
  }
  return t;
}

enum Limit {
  kEveryHop,   // a value on every hop, within kRightCents of the pitch
  kAsYin,      // a value on 95 % of hops, the median error at most yin's
  kNoValue,    // never a value
  kStrongest,  // an inharmonic tone: its strongest partial, as kEveryHop
};
constexpr double kRightCents = 0.1;

struct Expected {
  const char* name;
  // What aubio's yin gave on the same samples, |cents| from the pitch of its
  // own window: `aubiopitch -p yin -T samples` (aubio 0.4.9, its default
  // 2048-sample window and 256-sample hop) on each case written at 48 kHz
  // as a float WAV, each frame's window placed where yin read best. It gave
  // a value on every frame where a tone sounds; on pink noise alone it gave
  // 681 values, at the noisy onset 41 values more than 50 cents off, and on
  // the bowl it read another partial (1915 cents off its strongest).
  double yin_median, yin_worst;
  Limit limit;
};

const Expected kExpected[] = {
    {"C3 fundamental -9 dB", 0.006, 0.023, kEveryHop},
    {"C3 fundamental -12 dB", 0.006, 0.023, kEveryHop},
    {"C3 fundamental -18 dB", 0.006, 0.023, kEveryHop},
    {"C4 fundamental -9 dB", 0.010, 0.021, kEveryHop},
    {"C4 fundamental -12 dB", 0.010, 0.021, kEveryHop},
    {"C4 fundamental -18 dB", 0.010, 0.021, kEveryHop},
    {"C5 fundamental -9 dB", 0.053, 0.082, kEveryHop},
    {"C5 fundamental -12 dB", 0.053, 0.081, kEveryHop},
    {"C5 fundamental -18 dB", 0.053, 0.081, kEveryHop},
    {"880 Hz vibrato +-10 c at 0.5 Hz", 0.253, 0.352, kAsYin},
    {"880 Hz vibrato +-20 c at 0.5 Hz", 0.300, 0.537, kAsYin},
    {"880 Hz vibrato +-35 c at 0.5 Hz", 0.256, 0.791, kAsYin},
    {"1760 Hz vibrato +-10 c at 0.5 Hz", 0.949, 1.415, kAsYin},
    {"1760 Hz vibrato +-20 c at 0.5 Hz", 0.790, 1.782, kAsYin},
    {"1760 Hz vibrato +-35 c at 0.5 Hz", 0.896, 1.736, kAsYin},
    {"2637.02 Hz vibrato +-10 c at 0.5 Hz", 2.448, 3.406, kAsYin},
    {"2637.02 Hz vibrato +-20 c at 0.5 Hz", 2.207, 4.252, kAsYin},
    {"2637.02 Hz vibrato +-35 c at 0.5 Hz", 1.727, 5.506, kAsYin},
    {"880 Hz vibrato +-10 c at 6 Hz", 1.313, 2.042, kAsYin},
    {"880 Hz vibrato +-20 c at 6 Hz", 2.619, 3.998, kAsYin},
    {"880 Hz vibrato +-35 c at 6 Hz", 4.554, 6.863, kAsYin},
    {"1760 Hz vibrato +-10 c at 6 Hz", 1.145, 3.074, kAsYin},
    {"1760 Hz vibrato +-20 c at 6 Hz", 2.714, 5.074, kAsYin},
    {"1760 Hz vibrato +-35 c at 6 Hz", 4.580, 7.990, kAsYin},
    {"2637.02 Hz vibrato +-10 c at 6 Hz", 2.434, 6.321, kAsYin},
    {"2637.02 Hz vibrato +-20 c at 6 Hz", 2.272, 6.624, kAsYin},
    {"2637.02 Hz vibrato +-35 c at 6 Hz", 4.753, 9.580, kAsYin},
    {"440 Hz drifting 30 c/s", 0.065, 0.128, kAsYin},
    {"pink noise alone", 0.000, 0.000, kNoValue},
    {"G5 after a noisy onset", 0.283, 0.981, kAsYin},
    {"singing bowl", 1915.094, 1916.100, kStrongest},
};

TEST(HeldNotes, EachCaseReadsWithinItsLimits) {
  const bool print = std::getenv("RG_TEST_HELD_TABLE") != nullptr;
  const std::vector<rg_test::held_case> cases = rg_test::held_cases(kRate, kSeconds);
  ASSERT_EQ(cases.size(), std::size(kExpected));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const rg_test::held_case& c = cases[i];
    const Expected& e = kExpected[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name, e.name);
    const Track t = follow(c);
    if (print)
      std::printf("%-36s share %5.1f %%  median %6.3f c  worst %6.3f c  wrong %d   yin median %6.3f  worst %6.3f\n",
                  c.name.c_str(), 100 * t.share(), t.median, t.worst, t.wrong, e.yin_median, e.yin_worst);
    EXPECT_EQ(t.wrong, 0);
    switch (e.limit) {
      case kEveryHop:
      case kStrongest:
        EXPECT_EQ(t.valued, t.hops);
        EXPECT_LE(t.worst, kRightCents);
        break;
      case kAsYin:
        EXPECT_GE(t.share(), 0.95);
        EXPECT_LE(t.median, e.yin_median);
        break;
      case kNoValue:
        EXPECT_EQ(t.valued, 0);
        break;
    }
  }
}

}  // namespace
