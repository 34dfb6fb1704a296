#include "analysis/detector.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <numbers>

namespace {

constexpr double kMaxBufferSamples = std::numeric_limits<int>::max() / 2;
constexpr double kBlockS = 0.001;    // the strike rule's block
constexpr float kStrikeRise = 2.0f;  // a strike rises to twice the span's peak at least
constexpr float kMaybeRise = 1.7f;   // a rise of 1.7 to 2 times may be a soft strike or the ring itself

void drop_buffers(rg_detector* d) {
  delete[] d->ring;
  delete[] d->capture;
  delete[] d->ring_rule.buf;
  d->ring = nullptr;
  d->capture = nullptr;
  d->ring_rule.buf = nullptr;
}

// --- The ring rule (see detector.h).

constexpr double kRingFrameS =
    0.08;  // frames of about 85 ms: partials 25 Hz apart (a bell's prime and tierce) in bins of their own
constexpr double kRingLowHz = 30.0;  // bins below hold the DC filter's settling, not a ring
constexpr double kRingKeeps = 0.8;   // a strike into a ring leaves at least this share of its power
constexpr int kRingFramesKnown = RG_RING_REF_FRAMES + 2;  // frames before the rule's reference is known

// Where the parts of the rule's buffer lie.
struct ring_parts {
  float* hist;
  float* window;
  float* tw_re;
  float* tw_im;
  float* p1;  // the last spectrum, re and im interleaved, n/2 + 1 bins
  float* p2;  // the one before it
  float* re;  // the frame being transformed
  float* im;
};

int ring_search(const rg_ring_rule& r) { return r.n + r.hop; }

ring_parts parts_of(const rg_ring_rule& r) {
  ring_parts q;
  q.hist = r.buf;
  q.window = q.hist + r.hist_len;
  q.tw_re = q.window + r.n;
  q.tw_im = q.tw_re + r.n / 2;
  q.p1 = q.tw_im + r.n / 2;
  q.p2 = q.p1 + 2 * (r.n / 2 + 1);
  q.re = q.p2 + 2 * (r.n / 2 + 1);
  q.im = q.re + r.n;
  return q;
}

std::size_t ring_floats(const rg_ring_rule& r) { return std::size_t(r.hist_len) + 6 * std::size_t(r.n) + 4; }

// The sample j places before the newest one in the history.
float hist_at(const rg_ring_rule& r, int j) {
  int k = r.hist_pos - 1 - j;
  k %= r.hist_len;
  if (k < 0) k += r.hist_len;
  return r.buf[k];
}

int make_ring_rule(rg_detector* d) {
  rg_ring_rule& r = d->ring_rule;
  r.n = 8;
  while (r.n < kRingFrameS * d->rate && r.n < (1 << 16)) r.n <<= 1;
  r.hop = r.n / 4;
  r.hist_len = d->preroll + ring_search(r) + 1;
  r.buf = new (std::nothrow) float[ring_floats(r)]();
  if (!r.buf) return 0;
  const ring_parts q = parts_of(r);
  for (int i = 0; i < r.n; ++i) q.window[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / r.n));
  for (int i = 0; i < r.n / 2; ++i) {
    q.tw_re[i] = float(std::cos(2.0 * std::numbers::pi * i / r.n));
    q.tw_im[i] = float(-std::sin(2.0 * std::numbers::pi * i / r.n));
  }
  return 1;
}

// In-place radix-2 transform of re/im (length n) with the rule's twiddles.
void ring_fft(const rg_ring_rule& r, const ring_parts& q) {
  const int n = r.n;
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(q.re[i], q.re[j]), std::swap(q.im[i], q.im[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int step = n / len, half = len / 2;
    for (int s = 0; s < n; s += len) {
      for (int k = 0; k < half; ++k) {
        const float wr = q.tw_re[k * step], wi = q.tw_im[k * step];
        float* ar = q.re + s + k;
        float* ai = q.im + s + k;
        const float br = ar[half] * wr - ai[half] * wi, bi = ar[half] * wi + ai[half] * wr;
        ar[half] = *ar - br, ai[half] = *ai - bi;
        *ar += br, *ai += bi;
      }
    }
  }
}

// One frame ending at the newest sample: the residual the ring's prediction
// leaves and the power of the frame before (both 0 until two frames are
// known).
void ring_frame(rg_detector* d, double* residual, double* power, double* power_now) {
  rg_ring_rule& r = d->ring_rule;
  const ring_parts q = parts_of(r);
  for (int i = 0; i < r.n; ++i) {
    q.re[i] = hist_at(r, r.n - 1 - i) * q.window[i];
    q.im[i] = 0.0f;
  }
  ring_fft(r, q);
  const int lo = std::max(2, int(std::ceil(kRingLowHz * r.n / d->rate)));
  double res = 0.0, pow = 0.0, pow_now = 0.0;
  for (int k = lo; k < r.n / 2; ++k) {
    const double xr = q.re[k], xi = q.im[k];
    pow_now += xr * xr + xi * xi;
    const double ar = q.p1[2 * k], ai = q.p1[2 * k + 1], br = q.p2[2 * k], bi = q.p2[2 * k + 1];
    // The turn from the frame before last to the last, applied once more.
    double tr = ar * br + ai * bi, ti = ai * br - ar * bi;
    const double m = std::sqrt(tr * tr + ti * ti);
    if (m > 0.0) {
      tr /= m, ti /= m;
    } else {
      tr = 1.0, ti = 0.0;
    }
    const double pr = ar * tr - ai * ti, pi = ar * ti + ai * tr;
    res += (xr - pr) * (xr - pr) + (xi - pi) * (xi - pi);
    pow += ar * ar + ai * ai;
  }
  std::copy(q.p1, q.p1 + 2 * (r.n / 2 + 1), q.p2);
  for (int k = 0; k <= r.n / 2 && k < r.n; ++k) q.p1[2 * k] = q.re[k], q.p1[2 * k + 1] = q.im[k];
  const bool known = r.frames >= 2;
  if (r.frames < kRingFramesKnown) ++r.frames;
  *residual = known ? res : 0.0;
  *power = known ? pow : 0.0;
  *power_now = pow_now;
}

// The largest residual of the frames before the last two; -1 until the
// rule has seen enough frames for it.
float ring_reference(const rg_ring_rule& r) {
  if (r.frames < kRingFramesKnown) return -1.0f;
  float m = 0.0f;
  for (int k = 2; k < RG_RING_REF_FRAMES; ++k) {
    int at = r.ref_pos - 1 - k;
    if (at < 0) at += RG_RING_REF_FRAMES;
    m = std::max(m, r.ref[at]);
  }
  return m;
}

// Power of the frame's window over its last u samples, as a share of all.
double window_tail(const rg_ring_rule& r, int u) {
  if (u <= 0) return 0.0;
  const ring_parts q = parts_of(r);
  double part = 0.0, all = 0.0;
  for (int i = 0; i < r.n; ++i) {
    const double w2 = double(q.window[i]) * q.window[i];
    all += w2;
    if (i >= r.n - u) part += w2;
  }
  return all > 0.0 ? part / all : 0.0;
}

// Samples from the new strike's onset through the newest sample, from how
// its power entered the last two frames: a strike u samples before the end
// of the last frame adds its power times the window's share over those u
// samples to that frame's residual, and times the share over u - hop to the
// one before, so the ratio of the two residuals (above the ring's own)
// tells u whatever the strike's strength.
int locate_onset(const rg_ring_rule& r, double last, double before, double floor) {
  const double now = last - floor;
  if (!(now > 0.0)) return r.hop;
  const double q = std::clamp((before - floor) / now, 0.0, 1.0);
  int best = r.hop;
  double best_d = 2.0;
  for (int u = r.hop; u <= r.n; u += 16) {
    const double d = std::fabs(window_tail(r, u - r.hop) / std::max(1e-12, window_tail(r, u)) - q);
    if (d < best_d) best_d = d, best = u;
  }
  return best;
}

// The tap that starts `back` samples before the newest one (included): its
// pre-roll the `pre_have` samples before it, all from the history.
void start_backdated(rg_detector* d, int pre_have, int back) {
  const rg_ring_rule& r = d->ring_rule;
  const int pre = d->preroll;
  pre_have = std::clamp(pre_have, 0, std::min(pre, r.hist_fill - back));
  for (int i = 0; i < pre - pre_have; ++i) d->capture[i] = 0.0f;
  for (int i = 0; i < pre_have; ++i) d->capture[pre - pre_have + i] = hist_at(r, back + pre_have - 1 - i);
  const int room = std::min(back, d->capacity - pre);
  for (int i = 0; i < room; ++i) d->capture[pre + i] = hist_at(r, back - 1 - i);
  d->capture_len = pre + room;
  d->overflow = 0;
  d->capturing = 1;
  d->since_onset = back;
  d->quiet_run = 0;
  d->crossings = 0;
  d->polarity = d->capture[pre] >= 0.0f ? 1 : -1;
  d->missed_latch = 0;
  d->ring_rule.frames = 0;
  d->ring_rule.maybe = 0;
  d->restrike = 0;
  d->ring_rule.back = 0;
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
  d->ring_rule.frames = 0;  // frames over the strike's own rise predict nothing
  d->ring_rule.maybe = 0;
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

// Takes the newest sample into the history and, every hop, judges the
// frame that ends with it: 2 for a strike (its onset `back` samples before
// the newest, included), 1 for a rise that may be one, else 0.
int ring_step(rg_detector* d, float x, float t, int* back) {
  rg_ring_rule& r = d->ring_rule;
  r.buf[r.hist_pos] = x;
  r.hist_pos = r.hist_pos + 1 == r.hist_len ? 0 : r.hist_pos + 1;
  if (r.hist_fill < r.hist_len) ++r.hist_fill;
  if (++r.hop_run < r.hop) return 0;
  r.hop_run = 0;
  if (r.hist_fill < r.n) return 0;
  double R = 0.0, E = 0.0, now = 0.0;
  ring_frame(d, &R, &E, &now);
  const float ref = ring_reference(r);
  const float before = r.ref[r.ref_pos == 0 ? RG_RING_REF_FRAMES - 1 : r.ref_pos - 1];
  r.ref[r.ref_pos] = float(R);
  r.ref_pos = r.ref_pos + 1 == RG_RING_REF_FRAMES ? 0 : r.ref_pos + 1;
  if (std::getenv("RG_DBG") && E > 0 && R > 0.1 * E && ref >= 0)
    std::fprintf(stderr, "F cap=%d so=%d R/E=%.3f R/ref=%.2f now/E=%.3f peak=%g t=%g\n", d->capturing, d->since_onset,
                 R / E, R / ref, now / E, d->span_peak, t);
  // Over a quiet input the peak rule alone takes strikes; a ring that
  // stops (damped by a hand) leaves a residual too, but takes power away.
  if (!(d->span_peak >= 0.5f * t) || !(now >= kRingKeeps * E)) return 0;
  if (!(ref >= 0.0f) || !(E > 0.0) || !(R >= RG_RING_RISE * double(ref)) || !(R >= RG_RING_MAYBE * E)) return 0;
  // A soft strike may well not add power, but what the prediction misses
  // is then more than the power lost, where a ring damped or cut off loses
  // about what is missed.
  if (R < RG_RING_STRIKE * E) return R >= 2.0 * (E - now) ? 1 : 0;
  r.maybe = 0;  // the rise of the last frame was this strike's
  *back = std::min(locate_onset(r, R, before, ref), r.hist_fill);
  float peak = 0.0f;
  for (int j = 0; j < *back; ++j) peak = std::max(peak, std::fabs(hist_at(r, j)));
  return peak >= t ? 2 : 0;
}

}  // namespace

void rg_detector_ring_onsets(rg_detector* d, int on) {
  if (!d) return;
  rg_ring_rule& r = d->ring_rule;
  on = on && r.buf ? 1 : 0;
  if (on && !r.on) {
    r.hist_fill = r.hist_pos = r.hop_run = r.frames = r.ref_pos = r.back = r.maybe = 0;
    std::fill(std::begin(r.ref), std::end(r.ref), 0.0f);
  }
  r.on = on;
}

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
  if (!make_ring_rule(d)) {
    drop_buffers(d);
    return 0;
  }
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

    rg_ring_rule& rr = d->ring_rule;
    // A strike the ring rule found at the end of the last call begins here,
    // with the samples of it already seen.
    if (d->restrike && rr.back > 0) start_backdated(d, rr.back_pre, rr.back);
    if (rr.on && rr.buf) {
      int back = 0;
      const int ring = ring_step(d, x, t, &back);
      const bool peak_strike = rise == 2 && !d->capturing;
      if (ring == 2 && !peak_strike && d->capturing && d->since_onset - (back - 1) >= rise_guard) {
        // The tap ends with the sample before the onset; the samples from
        // the onset on, this one included, begin the next call's tap.
        if (!d->overflow) d->capture_len -= std::min(back - 1, d->capture_len - d->preroll - 1);
        ++d->since_onset;
        const int pre_have = std::min(d->preroll, d->since_onset - back);
        end_tap(d);
        d->restrike = 1;
        rr.back = back;
        rr.back_pre = pre_have;
        *done = 1;
        return leave(i + 1);
      }
      if (ring == 2 && !peak_strike && !d->capturing && !d->restrike) {
        start_backdated(d, d->ring_fill - (back - 1), back);
        continue;
      }
      // A rise that may have been a strike is told when the next frame did
      // not take it (its power enters over two frames).
      if (rr.frames > 0 && rr.hop_run == 0) {
        if (rr.maybe) note_missed(d);
        rr.maybe = ring == 1 && (!d->capturing || d->since_onset >= rise_guard);
      }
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
