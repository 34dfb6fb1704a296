#include "analysis/detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr double kMaxBufferSamples = std::numeric_limits<int>::max() / 2;
constexpr double kBlockS = 0.001;    // the strike rule's block
constexpr float kStrikeRise = 2.0f;  // a strike rises to twice the span's peak at least
constexpr float kMaybeRise = 1.7f;   // a rise of 1.7 to 2 times may be a soft strike or the ring itself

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

// A finished block's peak goes into the ring and the span's peak is found
// again (once a block: about two comparisons a sample).
void finish_block(rg_detector* d) {
  d->block_peak[d->block_pos] = d->block_now;
  d->block_pos = d->block_pos + 1 == RG_RISE_BLOCKS ? 0 : d->block_pos + 1;
  if (d->blocks_seen < RG_RISE_BLOCKS) ++d->blocks_seen;
  // The span: the blocks before the newest RG_RISE_GAP_BLOCKS, which end
  // at ring position block_pos - RG_RISE_GAP_BLOCKS (exclusive); the ring
  // holds no more than the gap and the span, so the span is every block
  // seen but the gap's.
  const int span = d->blocks_seen - RG_RISE_GAP_BLOCKS;
  float peak = 0.0f;
  if (span > 0) {
    int end = d->block_pos - RG_RISE_GAP_BLOCKS;
    if (end < 0) end += RG_RISE_BLOCKS;
    int first = end - span;
    if (first < 0) {
      for (int k = first + RG_RISE_BLOCKS; k < RG_RISE_BLOCKS; ++k) peak = std::max(peak, d->block_peak[k]);
      first = 0;
    }
    for (int k = first; k < end; ++k) peak = std::max(peak, d->block_peak[k]);
  }
  d->span_peak = peak;
}

void note_missed(rg_detector* d) {
  if (d->missed_latch) return;
  d->missed = 1;
  d->missed_latch = 1;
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
  d->missed_latch = 0;
}

// A strike that ended the last capture: its pre-roll is that capture's end
// (the samples just before it, as far as the capture holds them).
void start_restrike(rg_detector* d, float x) {
  d->restrike = 0;
  const int held = d->overflow ? 0 : std::min(d->preroll, d->capture_len - d->preroll);
  d->ring_fill = std::max(held, 0);
  for (int i = 0; i < d->ring_fill; ++i) d->ring[i] = d->capture[d->capture_len - d->ring_fill + i];
  d->ring_pos = d->ring_fill % d->preroll;
  start_tap(d, x);
}

void end_tap(rg_detector* d) {
  d->capturing = 0;
  d->armed = 0;
  d->rearm_run = 0;
  d->ring_pos = 0;
  d->ring_fill = 0;
  d->missed_latch = 0;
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
  d->block_len = std::max(1, int(std::trunc(kBlockS * rate)));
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
  // A capture compares a strike with its own sound only: the span and the
  // gap after its onset.
  const int rise_guard = RG_RISE_BLOCKS * d->block_len;
  // The block being filled, kept in registers: the capture's stores could
  // otherwise be the detector's own fields for all the compiler knows.
  float block_now = d->block_now;
  int block_run = d->block_run;
  // How a sample over the threshold rises over the span: a strike from
  // `strike` on, perhaps one from `maybe` on.
  float strike = kStrikeRise * d->span_peak, maybe = kMaybeRise * d->span_peak;
  auto leave = [&](int consumed) {
    d->block_now = block_now;
    d->block_run = block_run;
    return consumed;
  };

  for (int i = 0; i < count; ++i) {
    const float x = rg_detector_damaged(samples[i]) ? 0.0f : samples[i];
    const float a = std::fabs(x);
    const int rise = a < t ? 0 : a >= strike ? 2 : a >= maybe ? 1 : 0;
    if (d->capturing && rise == 2 && d->since_onset >= rise_guard) {
      // A new strike: this tap ends with the sample before it, and the next
      // call begins the new one with it (none may begin in this call). The
      // strike is not consumed: when it is a block's first sample the call
      // consumes nothing and reports the tap.
      end_tap(d);
      d->restrike = 1;
      *done = 1;
      return leave(i);
    }
    const float decayed = d->level * d->release;
    d->level = a > decayed ? a : decayed;
    if (a > block_now) block_now = a;
    if (++block_run == d->block_len) {
      d->block_now = block_now;
      finish_block(d);
      block_now = 0.0f;
      block_run = 0;
      strike = kStrikeRise * d->span_peak;
      maybe = kMaybeRise * d->span_peak;
    }

    if (d->restrike) {
      start_restrike(d, x);
    } else if (d->capturing) {
      if (rise == 1 && d->since_onset >= rise_guard) note_missed(d);
      if (d->capture_len < d->capacity) {
        d->capture[d->capture_len++] = x;
      } else {
        d->overflow = 1;
      }
      ++d->since_onset;
      if (d->capture_limit > 0 && d->capture_len >= d->capture_limit) {
        end_tap(d);
        *done = 1;
        return leave(i + 1);
      }
      if (x > t / 4 && d->polarity < 0) {
        d->polarity = 1;
        ++d->crossings;
      } else if (x < -t / 4 && d->polarity > 0) {
        d->polarity = -1;
        ++d->crossings;
      }
      d->quiet_run = a >= t ? 0 : d->quiet_run + 1;
      // The hold is never shorter than hold_min: before that much quiet
      // there is nothing to work out.
      int h = hold_max;
      if (d->quiet_run >= hold_min && d->crossings >= 4) {
        h = int(std::trunc(double(d->since_onset) * 2.0 / d->crossings * 8.0));
      }
      if (h < hold_min) h = hold_min;
      if (h > hold_max) h = hold_max;
      if (d->quiet_run >= h && d->since_onset >= d->min_len) {
        end_tap(d);
        *done = 1;
        return leave(i + 1);
      }
    } else if (rise == 2) {
      start_tap(d, x);  // a strike, after quiet or while the last tap's tail still rings
    } else if (d->armed) {
      // A sound that swells over the threshold without a strike's rise is a
      // beating pair's recovery from a null, not a tap.
      if (rise == 1) note_missed(d);
      push_ring(d, x);
    } else {
      if (rise == 1) note_missed(d);
      if (a < t / 2) {
        if (++d->rearm_run >= rearm_len) d->armed = 1;
      } else {
        d->rearm_run = 0;
      }
      push_ring(d, x);
    }
  }
  return leave(count);
}
