#include "engine/sustained.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/ring.h"

namespace {

// Values further apart than this belong to different notes.
constexpr double kSameNoteCents = 50.0;
// The spread is taken over one second of hops.
constexpr int kSpreadValues = 10;
// A tone fitting at least this well is no chance fit of noise.
constexpr float kClearAtOnceFit = 0.9f;
// The job's flag: the hop before it found a clear tone.
constexpr int kPreviousTone = 1;

int hop_len(const rg_app* app) { return static_cast<int>(0.1 * app->fs); }

void push_history(rg_live& l, double v) {
  std::memmove(l.history, l.history + 1, sizeof(double) * (RG_LIVE_HISTORY - 1));
  l.history[RG_LIVE_HISTORY - 1] = v;
}

// Makes the ring and the copy on first use; 0 when the memory is not there
// (both are released and the next chunk tries again).
bool have_ring(rg_app* app) {
  rg_live& l = app->live;
  if (l.ring && l.copy) return true;
  rg_app_live_free(app);
  const int len = static_cast<int>(0.5 * app->fs);
  if (len < 1) return false;
  l.ring = new (std::nothrow) float[len]();
  l.copy = new (std::nothrow) float[len]();
  if (!l.ring || !l.copy) {
    rg_app_live_free(app);
    return false;
  }
  l.ring_len = len;
  return true;
}

// The analysis of the last n samples of the ring, oldest first.
void analyse(rg_app* app, int n) {
  rg_live& l = app->live;
  rg_ring_read(l.ring, l.ring_len, l.write - n + l.ring_len, n, l.copy);

  rg_job job{};
  job.kind = RG_JOB_SINGLE;
  job.serial = app->job_serial;
  job.samples = l.copy;
  job.count = n;
  job.rate = app->fs * app->clock_ratio;
  job.params = app->params;
  job.params.onset = 0;
  job.params.prefer_ringing = 0;
  job.params.strength_only = 0;
  job.params.held_note = 1;
  job.live_flags = l.tone ? kPreviousTone : 0;
  rg_work_run(&job);
  rg_app_work_done(app, &job);
}

void hop(rg_app* app) {
  rg_live& l = app->live;
  const int len = hop_len(app);
  const float threshold = static_cast<float>(std::pow(10.0, app->settings.threshold_db / 20.0));
  l.hop_serial++;
  l.serial++;
  const bool loud = l.peak >= threshold;
  l.peak = 0.0f;
  l.hop_count = 0;
  if (!loud) {
    l.held = 0;
    l.tone = 0;
    l.candidate_hz = 0.0;
    l.state = RG_LIVE_SILENCE;
    push_history(l, 0.0);
    return;
  }
  l.held = std::min(l.held + len, l.ring_len);
  const int n = std::min(l.held, l.fill);
  if (n < static_cast<int>(0.12 * app->fs)) {
    push_history(l, 0.0);  // too little sound yet
    return;
  }
  analyse(app, n);
}

}  // namespace

void rg_app_live_free(rg_app* app) {
  if (!app) return;
  rg_live& l = app->live;
  delete[] l.ring;
  delete[] l.copy;
  l.ring = nullptr;
  l.copy = nullptr;
  l.ring_len = 0;
  l.write = 0;
  l.fill = 0;
  l.hop_count = 0;
  l.peak = 0.0f;
}

void rg_app_live_clear(rg_app* app) {
  if (!app) return;
  rg_live& l = app->live;
  app->job_serial++;
  // The sound from before is forgotten too: the first value is of what
  // sounds now, never of a note left in the ring from the last visit.
  l.fill = 0;
  l.held = 0;
  l.hop_count = 0;
  l.peak = 0.0f;
  l.candidate_hz = 0.0;
  std::fill(std::begin(l.history), std::end(l.history), 0.0);
  l.state = RG_LIVE_SILENCE;
  l.tone = 0;
  l.had_note = 0;
  l.average_hz = 0.0;
  l.shown_hz = 0.0;
  l.latest_hz = 0.0;
  l.latest_quality = 0.0;
  l.latest_window_s = 0.0;
  l.latest_lag_s = 0.0;
  l.spread = 0.0;
  l.display_count = 0;
  l.serial++;
}

void rg_app_live_audio(rg_app* app, const float* work, int n) {
  if (!app || !work || n <= 0) return;
  if (!have_ring(app)) return;
  rg_live& l = app->live;
  const int len = hop_len(app);
  if (len < 1) return;
  // Runs of samples up to the next hop: into the ring in at most two pieces.
  for (int at = 0; at < n;) {
    const int run = std::min(n - at, std::max(1, len - l.hop_count));
    rg_ring_write(l.ring, l.ring_len, l.write, work + at, run);
    l.write = (l.write + run) % l.ring_len;
    float peak = l.peak;
    for (int i = 0; i < run; ++i) peak = std::max(peak, std::fabs(work[at + i]));
    l.peak = peak;
    l.fill = std::min(l.fill + run, l.ring_len);
    l.hop_count += run;
    at += run;
    if (l.hop_count >= len) hop(app);
  }
}

void rg_app_live_result(rg_app* app, const rg_job* job) {
  if (!app || !job) return;
  rg_live& l = app->live;
  const rg_settings& s = app->settings;
  l.serial++;
  if (l.held == 0) return;  // the sound ended meanwhile
  const rg_analysis& r = job->result;
  const double f = r.freq_hz;
  if (!r.valid || r.fit_quality < 0.5f || !(f > 0.0) || !std::isfinite(f)) {
    l.candidate_hz = 0.0;
    l.tone = 0;
    l.state = !r.valid && r.clipped ? RG_LIVE_OVERLOAD : RG_LIVE_NO_TONE;
    push_history(l, 0.0);
    return;
  }
  // A tone that fits only fairly, heard once, may be noise that happened to
  // fit: it shows only when the hop before it heard a tone on the same note.
  // A tone that fits well shows at once.
  const double heard_before = l.candidate_hz;
  l.candidate_hz = f;
  const bool agrees = heard_before > 0.0 && std::fabs(rg_cents(f, heard_before)) <= kSameNoteCents;
  if (r.fit_quality < kClearAtOnceFit && !agrees) {
    l.tone = 0;
    l.state = RG_LIVE_HEARD_ONCE;
    push_history(l, 0.0);
    return;
  }
  push_history(l, f);
  l.latest_hz = f;
  l.latest_window_s = r.window_ms / 1000.0;
  l.latest_lag_s = r.lag_ms / 1000.0;
  l.latest_quality = r.fit_quality;
  l.tone = 1;
  l.had_note = 1;
  l.state = RG_LIVE_TONE;

  // Back through the history while the values stay on this note. Sums are
  // of log2(h / f): the same mean and spread as of log2 h, without the
  // cancellation of squares near log2 f.
  const int want_average = std::max(1, s.live_average_ms / 100);
  double spread_sum = 0.0, spread_sq = 0.0, average_sum = 0.0;
  int spread_n = 0, average_n = 0;
  for (int i = RG_LIVE_HISTORY - 1; i >= 0; --i) {
    const double h = l.history[i];
    if (!(h > 0.0) || std::fabs(rg_cents(h, f)) > kSameNoteCents) break;
    const double v = std::log2(h / f);
    if (spread_n < kSpreadValues) {
      spread_sum += v;
      spread_sq += v * v;
      spread_n++;
    }
    if (average_n < want_average) {
      average_sum += v;
      average_n++;
    }
    if (spread_n >= kSpreadValues && average_n >= want_average) break;
  }
  l.average_hz = s.live_response == 1 && average_n > 0 ? f * std::exp2(average_sum / average_n) : f;
  if (spread_n >= 2) {
    const double mean = spread_sum / spread_n;
    l.spread = 1200.0 * std::sqrt(std::max(0.0, spread_sq / spread_n - mean * mean));
  } else {
    l.spread = 0.0;
  }

  // The shown value keeps still between display intervals, but a new note
  // (after no tone, or more than 50 cents away) shows at once.
  const int interval = std::max(1, s.live_display_ms / 100);
  const bool new_note = !(job->live_flags & kPreviousTone) || !(l.shown_hz > 0.0) ||
                        std::fabs(rg_cents(l.average_hz, l.shown_hz)) > kSameNoteCents;
  if (new_note || ++l.display_count >= interval) {
    l.shown_hz = l.average_hz;
    l.display_count = 0;
  }
}
