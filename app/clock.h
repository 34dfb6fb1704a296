// The input clock: how fast the input device's sample clock really runs,
// measured from when its capture callbacks arrive on the computer's clock.
//
// A callback arrives some time after its last frame was captured, never
// before: the delay has a floor and, above it, scheduling jitter, bursts of
// callbacks released together and stalls. A line fitted through all arrival
// times takes those late arrivals for clock error. This estimator instead
// follows the lower envelope of the arrival delays (the one-way clock-skew
// estimate of Moon, Skelly and Towsley: the supporting line of the lower
// convex hull at the mean time), taken over blocks of 5 s each with its own
// floor, so that a step in the floor (the sound server changing its
// latency when another stream starts) spoils at most one block. The block
// slopes are combined by a trimmed mean around their median, which also
// gives the estimate's own uncertainty.
//
//   rg_clock c;                                   // preallocated, no heap
//   each callback: rg_clock_add(&c, now, freq, frames, rate);
//   every 2 s:     rg_clock_estimate(&c.result, fs, &cents, &uncertainty);
//
// rg_clock_add does a bounded amount of work and allocates nothing, so the
// capture callback may call it; rg_clock_reset starts afresh (a new device).
#pragma once

#include <cstdint>

constexpr int RG_CLOCK_BLOCKS = 64;  // slopes kept: the last 5⅓ minutes
constexpr int RG_CLOCK_SUBS = 250;   // a block's 20 ms sub-windows: its hull's most points

// What the estimate is made from; small, so the main loop copies it under
// the lock that guards the callback's updates.
struct rg_clock_result {
  uint32_t callbacks = 0;              // since the last restart
  double seconds = 0;                  // computer time since the last restart
  double rate = 0;                     // the device's nominal rate
  int blocks = 0;                      // blocks finished since the last restart
  double slope[RG_CLOCK_BLOCKS] = {};  // per block: d(delay)/d(nominal time), newest at (blocks - 1) % size
};

struct rg_clock {
  int running = 0;
  uint64_t start = 0, last = 0;  // counter stamps of the restart and of the latest callback
  double frames = 0;             // frames since the restart
  // The block being gathered, in coordinates local to its first point.
  bool block_open = false;
  double block_x = 0, block_y = 0;
  double sum_x = 0;  // for the mean time of its points
  int points = 0;
  int sub = -1;  // current sub-window and its lowest point
  double sub_x = 0, sub_y = 0;
  int subs = 0;  // sub-windows that had a point
  int hull_n = 0;
  double hull_x[RG_CLOCK_SUBS] = {}, hull_y[RG_CLOCK_SUBS] = {};
  rg_clock_result result;
};

// Forget everything: the next callback starts the measurement.
void rg_clock_reset(rg_clock* c);

// One callback of `frames` frames arriving at `now` (counter ticks, `freq`
// per second) from a device of nominal `rate`. A gap longer than the period
// plus 0.25 s restarts the measurement.
void rg_clock_add(rg_clock* c, uint64_t now, double freq, uint32_t frames, double rate);

// The estimate in cents against fs and its standard uncertainty in cents;
// 0 when there is none yet (fewer than 200 callbacks, under 30 s since the
// restart, or too few blocks that agree).
int rg_clock_estimate(const rg_clock_result* r, double fs, double* cents, double* uncertainty);
