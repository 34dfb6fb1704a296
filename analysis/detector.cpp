#include "analysis/detector.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr double kMaxBufferSamples = std::numeric_limits<int>::max() / 2;

void drop_buffers(rg_detector* d) {
  delete[] d->ring;
  delete[] d->capture;
  d->ring = nullptr;
  d->capture = nullptr;
}

void push_ring(rg_detector* d, float x) {
  d->ring[d->ring_pos] = x;
  d->ring_pos = (d->ring_pos + 1) % d->preroll;
  if (d->ring_fill < d->preroll) ++d->ring_fill;
}

void start_tap(rg_detector* d, float x) {
  const int pre = d->preroll;
  const int fill = d->ring_fill;
  for (int i = 0; i < pre - fill; ++i) d->capture[i] = 0.0f;
  int pos = ((d->ring_pos - fill) % pre + pre) % pre;
  for (int i = pre - fill; i < pre; ++i) {
    d->capture[i] = d->ring[pos];
    pos = (pos + 1) % pre;
  }
  d->capture[pre] = x;
  d->capture_len = pre + 1;
  d->overflow = 0;
  d->capturing = 1;
  d->since_onset = 1;
  d->quiet_run = 0;
  d->crossings = 0;
  d->polarity = x >= 0.0f ? 1 : -1;
}

void end_tap(rg_detector* d) {
  d->capturing = 0;
  d->armed = 0;
  d->rearm_run = 0;
  d->ring_pos = 0;
  d->ring_fill = 0;
}

}  // namespace

int rg_detector_init(rg_detector* d, double rate, float pre_ms, float post_ms) {
  if (!d) return 0;
  *d = rg_detector{};
  d->rate = rate;
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0;

  const double pre = std::trunc(double(pre_ms) * 0.001 * rate);
  double post = std::trunc(double(post_ms) * 0.001 * rate);
  if (!(post > 0.0)) post = 0.0;  // also catches NaN
  if (!(pre < kMaxBufferSamples) || !(post < kMaxBufferSamples)) return 0;
  d->preroll = pre < 2.0 ? 1 : int(pre);
  d->capacity = d->preroll + int(post);

  d->ring = new (std::nothrow) float[d->preroll]();
  d->capture = new (std::nothrow) float[d->capacity]();
  if (!d->ring || !d->capture) {
    drop_buffers(d);
    return 0;
  }
  d->threshold = 0.01f;
  d->armed = 1;
  d->min_len = int(std::trunc(0.4 * rate));
  d->release = float(std::pow(10.0, -3.0 / (rate * 1.5)));
  return 1;
}

void rg_detector_free(rg_detector* d) {
  if (d) drop_buffers(d);
}

void rg_detector_set_threshold_db(rg_detector* d, float db) {
  if (d) d->threshold = float(std::pow(10.0, double(db) / 20.0));
}

float rg_detector_level_db(const rg_detector* d) {
  if (!d || !(d->level > 1e-9f)) return -180.0f;
  return float(20.0 * std::log10(double(d->level)));
}

int rg_detector_process(rg_detector* d, const float samples[], int count, int* tap_done) {
  int done_dummy = 0;
  int* done = tap_done ? tap_done : &done_dummy;
  *done = 0;
  if (count <= 0) return count;
  // A detector whose buffers could not be had swallows its input.
  if (!d || !samples || !d->ring || !d->capture) return count;

  const float t = d->threshold;
  const int hold_min = int(std::trunc(0.03 * d->rate));
  const int hold_max = int(std::trunc(0.25 * d->rate));
  const int rearm_len = int(std::trunc(0.03 * d->rate));

  for (int i = 0; i < count; ++i) {
    const float x = samples[i];
    const float a = std::fabs(x);
    // A NaN or infinite sample is not a level: it would hold the meter forever.
    const float decayed = d->level * d->release;
    d->level = (std::isfinite(a) && a > decayed) ? a : decayed;

    if (d->capturing) {
      if (d->capture_len < d->capacity) {
        d->capture[d->capture_len++] = x;
      } else {
        d->overflow = 1;
      }
      ++d->since_onset;
      if (d->capture_limit > 0 && d->capture_len >= d->capture_limit) {
        end_tap(d);
        *done = 1;
        return i + 1;
      }
      if (x > t / 4 && d->polarity < 0) {
        d->polarity = 1;
        ++d->crossings;
      } else if (x < -t / 4 && d->polarity > 0) {
        d->polarity = -1;
        ++d->crossings;
      }
      d->quiet_run = a >= t ? 0 : d->quiet_run + 1;
      int h = hold_max;
      if (d->crossings >= 4) {
        h = int(std::trunc(double(d->since_onset) * 2.0 / d->crossings * 8.0));
      }
      if (h < hold_min) h = hold_min;
      if (h > hold_max) h = hold_max;
      if (d->quiet_run >= h && d->since_onset >= d->min_len) {
        end_tap(d);
        *done = 1;
        return i + 1;
      }
    } else if (d->armed) {
      if (a >= t) {
        start_tap(d, x);
      } else {
        push_ring(d, x);
      }
    } else {
      if (a < t / 2) {
        if (++d->rearm_run >= rearm_len) d->armed = 1;
      } else {
        d->rearm_run = 0;
      }
      push_ring(d, x);
    }
  }
  return count;
}
