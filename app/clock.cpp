#include "app/clock.h"
#include "analysis/cents.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kBlockS = 5.0;  // long enough for a precise slope, short enough that a floor step spoils few
constexpr double kSubS = kBlockS / RG_CLOCK_SUBS;  // one hull point per 20 ms keeps the hull's storage bounded
constexpr double kGapS = 0.25;                     // a longer silence than this lost frames: start again
constexpr uint32_t kMinCallbacks = 200;
constexpr double kMinSeconds = 30.0;
constexpr int kMinBlocks = 4;     // the median needs a few blocks to outvote a spoilt one
constexpr int kMinPoints = 10;    // points a block needs to give a slope
constexpr double kMinSpan = 0.8;  // share of a block its hull must span
constexpr double kTrim = 3.0;     // blocks further than this many robust deviations from the median are left out

void clear_block(rg_clock* c) {
  c->block_open = false;
  c->sum_x = 0;
  c->points = 0;
  c->sub = -1;
  c->subs = 0;
  c->hull_n = 0;
}

// Lower hull by the monotone chain: points come in increasing x.
void hull_push(rg_clock* c, double x, double y) {
  while (c->hull_n >= 2) {
    const int n = c->hull_n;
    const double ax = c->hull_x[n - 2], ay = c->hull_y[n - 2];
    const double bx = c->hull_x[n - 1], by = c->hull_y[n - 1];
    if ((bx - ax) * (y - ay) - (by - ay) * (x - ax) > 0) break;  // a left turn keeps b
    --c->hull_n;
  }
  if (c->hull_n < RG_CLOCK_SUBS) {
    c->hull_x[c->hull_n] = x;
    c->hull_y[c->hull_n] = y;
    ++c->hull_n;
  }
}

void close_sub(rg_clock* c) {
  if (c->sub < 0) return;
  hull_push(c, c->sub_x, c->sub_y);
  ++c->subs;
  c->sub = -1;
}

// The block's slope: the hull edge over the mean time of its points, the
// line below every arrival that lies closest to all of them.
void finish_block(rg_clock* c) {
  close_sub(c);
  const int n = c->hull_n;
  if (c->points >= kMinPoints && n >= 2 && c->hull_x[n - 1] - c->hull_x[0] >= kMinSpan * kBlockS) {
    const double mean = c->sum_x / c->points;
    int i = 0;
    while (i + 2 < n && c->hull_x[i + 1] < mean) ++i;
    const double slope = (c->hull_y[i + 1] - c->hull_y[i]) / (c->hull_x[i + 1] - c->hull_x[i]);
    rg_clock_result& r = c->result;
    r.slope[r.blocks % RG_CLOCK_BLOCKS] = slope;
    ++r.blocks;
  }
  clear_block(c);
}

// x: nominal seconds of the frames so far; y: how much later than that the
// callback arrived.
void add_point(rg_clock* c, double x, double y) {
  if (c->block_open && x - c->block_x >= kBlockS) finish_block(c);
  if (!c->block_open) {
    c->block_open = true;
    c->block_x = x;
    c->block_y = y;
  }
  const double bx = x - c->block_x, by = y - c->block_y;
  c->sum_x += bx;
  ++c->points;
  const int sub = std::min(static_cast<int>(bx / kSubS), RG_CLOCK_SUBS - 1);
  if (sub != c->sub) {
    close_sub(c);
    c->sub = sub;
    c->sub_x = bx;
    c->sub_y = by;
  } else if (by < c->sub_y) {
    c->sub_x = bx;
    c->sub_y = by;
  }
}

}  // namespace

void rg_clock_reset(rg_clock* c) {
  c->running = 0;
  c->start = c->last = 0;
  c->frames = 0;
  clear_block(c);
  c->result = rg_clock_result{};
}

void rg_clock_add(rg_clock* c, uint64_t now, double freq, uint32_t frames, double rate) {
  if (!(freq > 0 && rate > 0)) return;
  if (c->running && rate == c->result.rate && static_cast<double>(now - c->last) / freq <= frames / rate + kGapS) {
    c->last = now;
    c->frames += frames;
    rg_clock_result& r = c->result;
    ++r.callbacks;
    r.seconds = static_cast<double>(now - c->start) / freq;
    const double x = c->frames / rate;
    add_point(c, x, r.seconds - x);
    return;
  }
  rg_clock_reset(c);
  c->running = 1;
  c->start = c->last = now;
  c->result.rate = rate;
}

int rg_clock_estimate(const rg_clock_result* r, double fs, double* cents, double* uncertainty) {
  if (r->callbacks < kMinCallbacks || r->seconds < kMinSeconds || !(fs > 0) || !(r->rate > 0)) return 0;
  const int n = std::min(r->blocks, RG_CLOCK_BLOCKS);
  if (n < kMinBlocks) return 0;
  std::array<double, RG_CLOCK_BLOCKS> v{}, dev{};
  std::copy(r->slope, r->slope + n, v.begin());
  std::sort(v.begin(), v.begin() + n);
  const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  for (int i = 0; i < n; ++i) dev[i] = std::fabs(v[i] - median);
  std::sort(dev.begin(), dev.begin() + n);
  const double mad = n % 2 ? dev[n / 2] : 0.5 * (dev[n / 2 - 1] + dev[n / 2]);
  const double limit = kTrim * 1.4826 * mad + 1e-12;
  double sum = 0;
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(v[i] - median) <= limit) {
      sum += v[i];
      ++kept;
    }
  if (kept < 3) return 0;
  const double mean = sum / kept;
  double ss = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(v[i] - median) <= limit) ss += (v[i] - mean) * (v[i] - mean);
  const double se = std::sqrt(ss / (kept - 1) / kept);
  // Arrivals drift by `mean` seconds per nominal second: the true rate is rate / (1 + mean).
  if (!(1.0 + mean > 0)) return 0;
  const double d = rg_cents(r->rate / (1.0 + mean), fs);
  if (!std::isfinite(d)) return 0;
  if (cents) *cents = d;
  if (uncertainty) *uncertainty = 1200.0 / std::log(2.0) * se / (1.0 + mean);
  return 1;
}
