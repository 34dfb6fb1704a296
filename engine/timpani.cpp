#include "engine/glyphs.h"
#include "engine/timpani.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/ring.h"

namespace {

constexpr double kRingS = 3.0;        // decimated sound kept
constexpr double kRawS = 2.5;         // input kept for the saved tap
constexpr double kBlockS = 0.005;     // the strike test's block
constexpr double kStrikeGapS = 0.08;  // strikes closer than this are one
constexpr float kStrikeRise = 2.0f;   // 6 dB above the last 60 ms
// or 3 dB above the ring as it held: a ring's peaks never rise, and fall
// no faster than this time constant lets the held level fall, so that a
// beat's null climbing back is no strike, while a second strike softer
// than the ring still loud ends the first one's sustain where it begins
constexpr float kSoftStrikeRise = 1.41f;
constexpr double kRingHoldS = 1.5;
constexpr double kLaunchS = 0.67;         // a strike is measured this long after it
constexpr double kEarlierLaunchS = 0.5;   // a newer strike lets an older one be measured from this on
constexpr double kBeforeS = 0.3;          // the measured buffer starts this long before the strike
constexpr double kFollowEveryS = 0.1;     // the ring is followed this often
constexpr double kFollowSpanS = 0.6;      // over this much of it
constexpr double kFollowShortestS = 0.3;  // and never less than this
constexpr double kFollowLagS = 0.15;      // the follower's window is centred this long before now
constexpr double kSustainFromS = 0.6;     // the late sustain's span
constexpr double kSustainToS = 1.2;
constexpr double kSustainAtS = 1.22;              // read this long after the strike
constexpr double kSnapshotBeforeS = 0.5;          // the saved tap starts this long before the strike
constexpr double kLockDown = 0.8408964152537145;  // 2^(−3/12): a locked note is looked for 3 semitones either side
constexpr double kLockUp = 1.189207115002721;     // 2^(3/12)

struct Drum {
  const char* name;
  const char* notes;
};
constexpr Drum kDrums[RG_TIMP_DRUMS] = {
    {"Any drum", "C2" RG_EN_DASH "C4"},         {"32\"", "D2" RG_EN_DASH "A2"}, {"29\"", "F2" RG_EN_DASH "C3"},
    {"26\"", "G" RG_SHARP "2" RG_EN_DASH "F3"}, {"23\"", "D3" RG_EN_DASH "A3"}, {"20\"", "F3" RG_EN_DASH "C4"},
};

int drum_index(int i) { return i >= 0 && i < RG_TIMP_DRUMS ? i : 0; }

double out_rate(const rg_app* app) { return app->timp.timp_dec.out_rate; }

void free_buffers(rg_timp& t) {
  rg_timp_dec_free(&t.timp_dec);
  delete[] t.timp_ring;
  delete[] t.timp_work;
  delete[] t.timp_raw;
  t.timp_ring = t.timp_work = t.timp_raw = nullptr;
  t.timp_ring_size = t.timp_raw_size = 0;
}

// Builds the decimator and the rings at fs; false when memory is short
// (then nothing is kept and the next block tries again).
bool set_up(rg_app* app) {
  rg_timp& t = app->timp;
  if (t.timp_ring) return true;
  free_buffers(t);
  if (!rg_timp_dec_init(&t.timp_dec, app->fs)) return false;
  const int ring = static_cast<int>(t.timp_dec.out_rate * kRingS);
  const int raw = static_cast<int>(app->fs * kRawS);
  if (ring > 0 && raw > 0) {
    t.timp_ring = new (std::nothrow) float[std::size_t(ring)]();
    t.timp_work = new (std::nothrow) float[std::size_t(ring)]();
    t.timp_raw = new (std::nothrow) float[std::size_t(raw)]();
  }
  if (!t.timp_ring || !t.timp_work || !t.timp_raw) {
    free_buffers(t);
    return false;
  }
  t.timp_ring_size = ring;
  t.timp_raw_size = raw;
  t.timp_hop = std::max(1, static_cast<int>(app->fs * kBlockS));
  t.timp_block_n = 0;
  t.timp_block_peak = 0.0f;
  t.timp_count = 0;
  t.timp_in_count = 0;
  std::fill(std::begin(t.timp_peaks), std::end(t.timp_peaks), 0.0f);
  t.timp_peak_next = 0;
  t.timp_ring_hold = 0.0f;
  t.timp_last_strike = -static_cast<int64_t>(app->fs);
  t.timp_clip_at = -1;
  t.timp_cut = -1;
  t.timp_state = RG_TIMP_IDLE;
  return true;
}

// Decimated samples from..to (at most the ring's length back) into the work buffer.
int copy_ring(rg_timp& t, int64_t from, int64_t to) {
  const int n = static_cast<int>(to - from);
  rg_ring_read(t.timp_ring, t.timp_ring_size, from, n, t.timp_work);
  return n;
}

// The lowest level at which the ring still counts: 30 dB under the reading's
// peak but at most 10 dB over the noise before the strike, never below −60 dB.
double ring_floor(const rg_timp_result& r) {
  return std::max(std::min(0.0316 * r.peak_amp, 3.16 * r.noise_amp), 0.001 * r.peak_amp);
}

// Attack, middle and sustain blended into the strike reading by the attack
// weighting: shares w², 2w(1 − w) and (1 − w)², a weighted geometric mean.
void blend(rg_app* app) {
  rg_timp& t = app->timp;
  const rg_timp_result& r = t.timp_reading;
  const double w = app->settings.timp_weight / 100.0;
  double a = w * w, m = 2.0 * w * (1.0 - w), s = (1.0 - w) * (1.0 - w);
  if (r.attack_unclear || r.attack_clipped || !(r.attack_hz > 0)) a = 0.0;
  if (!(t.sustain_late_hz > 0) || t.sustain_state != RG_TIMP_SUSTAIN_MEASURED) {
    m += s;
    s = 0.0;
  }
  if (!(t.middle_hz > 0)) m = 0.0;
  const double total = a + m + s;
  if (!(total > 0)) {
    t.timp_shares[0] = t.timp_shares[2] = 0.0;
    t.timp_shares[1] = 1.0;
    t.strike_reading_hz = t.middle_hz > 0 ? t.middle_hz : 0.0;
    return;
  }
  const double share[3] = {a / total, m / total, s / total};
  const double hz[3] = {r.attack_hz, t.middle_hz, t.sustain_late_hz};
  double log_sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    t.timp_shares[k] = share[k];
    if (share[k] > 0) log_sum += share[k] * std::log(hz[k]);
  }
  t.strike_reading_hz = std::exp(log_sum);
}

// The last strike's audio into the last-tap buffer, from half a second
// before it to now, or to the newer strike's block while that one is taken,
// so that the recording holds this strike alone; its measurement is kept
// with it for the text of the saved tap. A strike taken counts as a tap
// (tap_serial); a copy made for a save while the ring is still heard does
// not, as the strike is taken once its ring is complete.
void snapshot(rg_app* app, bool taken) {
  rg_timp& t = app->timp;
  if (!t.timp_raw) return;
  const int64_t end = t.timp_cut >= 0 ? std::min(t.timp_cut, t.timp_in_count) : t.timp_in_count;
  const int64_t from = std::max<int64_t>(
      {t.timp_in_count - t.timp_raw_size, t.timp_last_strike - static_cast<int64_t>(app->fs * kSnapshotBeforeS), 0});
  const int n = static_cast<int>(std::max<int64_t>(end - from, 0));
  if (!rg_app_last_tap_room(app, n)) return;
  rg_ring_read(t.timp_raw, t.timp_raw_size, from, n, app->last_tap);
  app->last_tap_len = n;
  t.strike_at_sample = static_cast<int>(t.timp_last_strike - from);
  t.timp_saved = t.timp_last;
  t.timp_saved_strike = t.timp_last_strike;
  app->last_tap_kind = RG_TAP_TIMPANI;
  app->reading_serial++;
  if (taken) app->tap_serial++;
}

// The measured strike whose audio waits for its ring is taken now.
void take_due(rg_app* app) {
  rg_timp& t = app->timp;
  if (!t.timp_snapshot_due) return;
  t.timp_snapshot_due = 0;
  snapshot(app, true);
}

// The strike waiting is measured: the decimated sound from 0.3 s before it.
void launch(rg_app* app) {
  rg_timp& t = app->timp;
  const rg_settings& s = app->settings;
  const double r = out_rate(app);
  const int64_t c =
      std::max<int64_t>({t.timp_strike - static_cast<int64_t>(kBeforeS * r), t.timp_count - t.timp_ring_size, 0});
  const int n = copy_ring(t, c, t.timp_count);
  int clip = -1;
  if (t.timp_clip_at >= 0) {
    const int64_t k = (t.timp_clip_at + rg_timp_dec_delay(&t.timp_dec)) / t.timp_dec.factor + 1;
    clip = k >= c ? static_cast<int>(k - c) : -1;
  }

  rg_job job{};
  job.kind = RG_JOB_TIMPANI;
  job.serial = app->job_serial;
  job.samples = t.timp_work;
  job.count = n;
  job.rate = r * app->clock_ratio;
  rg_timp_defaults(&job.timp_params);
  if (s.lock) {
    const double target = rg_app_target_hz(app, s.lock_midi);
    job.timp_params.lo_hz = static_cast<float>(target * kLockDown);
    job.timp_params.hi_hz = static_cast<float>(target * kLockUp);
    job.timp_params.need_partners = 0;
  } else {
    rg_timp_drum_range(s.timp_drum, &job.timp_params.lo_hz, &job.timp_params.hi_hz, s.a4_hz);
  }
  job.timp_params.weight = static_cast<float>(s.timp_weight);
  job.timp_params.attack_skip_s = t.attack_skip_s;
  job.timp_strike = static_cast<int>(t.timp_strike - c);
  job.timp_clip = clip;
  job.timp_start = c;
  t.timp_serial++;
  // A job that is not delivered leaves no strike waiting to be launched again.
  t.timp_state = RG_TIMP_IDLE;
  rg_work_run(&job);
  rg_app_work_done(app, &job);
}

// The earlier ring of the reading taken away from n work samples that begin
// at decimated index from.
void take_away(rg_app* app, int n, int64_t from) {
  rg_timp& t = app->timp;
  rg_timp_take_away(&t.timp_reading.before, t.timp_work, n, 0, static_cast<int>(from - t.timp_origin),
                    out_rate(app) * app->clock_ratio);
}

void follow(rg_app* app) {
  rg_timp& t = app->timp;
  const double r = out_rate(app);
  const int64_t from =
      std::max<int64_t>({t.timp_count - static_cast<int64_t>(kFollowSpanS * r), t.timp_count - t.timp_ring_size, 0});
  const int n = copy_ring(t, from, t.timp_count);
  take_away(app, n, from);
  const double f = rg_timp_follow(t.timp_work, n, nullptr, r * app->clock_ratio, t.followed_hz, kFollowShortestS,
                                  ring_floor(t.timp_reading));
  t.timp_serial++;
  if (!(f > 0)) {
    t.timp_state = RG_TIMP_ENDED;
    t.timp_display = RG_TIMP_SHOW_ENDED;
    return;
  }
  t.followed_hz = f;
  const int k = rg_timp_curve_index(static_cast<double>(t.timp_count - t.timp_strike) / r - kFollowLagS);
  if (k >= 0) t.timp_curve[k] = static_cast<float>(f);
}

void sustain(rg_app* app) {
  rg_timp& t = app->timp;
  const double r = out_rate(app);
  const double rate = r * app->clock_ratio;
  const int64_t from =
      std::max<int64_t>({t.timp_strike + static_cast<int64_t>(kSustainFromS * r), t.timp_count - t.timp_ring_size, 0});
  const int64_t to = t.timp_strike + static_cast<int64_t>(kSustainToS * r);
  double f = 0.0;
  if (to > from) {
    const int n = copy_ring(t, from, to);
    take_away(app, n, from);
    f = rg_timp_follow(t.timp_work, n, nullptr, rate, t.middle_hz, n / rate, ring_floor(t.timp_reading));
  }
  t.sustain_late_hz = f;
  t.sustain_state = f > 0 ? RG_TIMP_SUSTAIN_MEASURED : RG_TIMP_SUSTAIN_NONE;
  blend(app);
  t.timp_serial++;
  take_due(app);
}

// A strike in the block that began at input index s0.
void strike(rg_app* app, int64_t s0) {
  rg_timp& t = app->timp;
  const double r = out_rate(app);
  t.timp_cut = s0;  // the earlier strike's audio ends where this one begins
  if (t.timp_state == RG_TIMP_WAITING && t.timp_count - t.timp_strike >= static_cast<int64_t>(kEarlierLaunchS * r))
    launch(app);  // enough of the earlier strike to measure it now
  take_due(app);
  t.timp_cut = -1;
  if (t.timp_have_reading && t.sustain_state == RG_TIMP_SUSTAIN_PENDING) {
    t.sustain_state = RG_TIMP_SUSTAIN_NONE;  // the new strike cuts the ring short
    blend(app);
  }
  t.timp_strike = (s0 + rg_timp_dec_delay(&t.timp_dec)) / t.timp_dec.factor;
  t.timp_last_strike = s0;
  t.timp_state = RG_TIMP_WAITING;
  t.timp_display = RG_TIMP_SHOW_MEASURING;
  t.timp_serial++;
}

void sample(rg_app* app, float x, float threshold) {
  rg_timp& t = app->timp;
  const int64_t i = t.timp_in_count;
  rg_ring_put(t.timp_raw, t.timp_raw_size, i, x);
  t.timp_block_peak = std::max(t.timp_block_peak, std::fabs(x));
  if (++t.timp_block_n >= t.timp_hop) {
    const int64_t s0 = i - t.timp_block_n + 1;
    const float before = *std::max_element(std::begin(t.timp_peaks), std::end(t.timp_peaks));
    const bool rise =
        t.timp_block_peak >= kStrikeRise * before || t.timp_block_peak >= kSoftStrikeRise * t.timp_ring_hold;
    if (t.timp_block_peak >= threshold && rise &&
        s0 - t.timp_last_strike >= static_cast<int64_t>(app->fs * kStrikeGapS))
      strike(app, s0);
    const float release = static_cast<float>(std::exp(-static_cast<double>(t.timp_hop) / (app->fs * kRingHoldS)));
    t.timp_ring_hold = std::max(t.timp_block_peak, t.timp_ring_hold * release);
    t.timp_peaks[t.timp_peak_next] = t.timp_block_peak;
    t.timp_peak_next = (t.timp_peak_next + 1) % RG_TIMP_PEAK_BLOCKS;
    t.timp_block_n = 0;
    t.timp_block_peak = 0.0f;
  }
  t.timp_in_count++;
  float y;
  if (!rg_timp_dec_push(&t.timp_dec, &y, x)) return;
  rg_ring_put(t.timp_ring, t.timp_ring_size, t.timp_count, y);
  t.timp_count++;
  const double r = out_rate(app);
  const int64_t e = t.timp_count - t.timp_strike;
  if (t.timp_state == RG_TIMP_WAITING && e >= static_cast<int64_t>(kLaunchS * r)) launch(app);
  if (t.timp_state == RG_TIMP_FOLLOWING && ++t.timp_follow_n >= static_cast<int>(kFollowEveryS * r)) {
    t.timp_follow_n = 0;
    follow(app);
  }
  if ((t.timp_state == RG_TIMP_FOLLOWING || t.timp_state == RG_TIMP_ENDED) && t.timp_have_reading &&
      t.sustain_state == RG_TIMP_SUSTAIN_PENDING && e >= static_cast<int64_t>(kSustainAtS * r))
    sustain(app);
}

void post(rg_app* app, const char* text) { rg_app_message(app, text); }

}  // namespace

void rg_app_timp_audio(rg_app* app, const float* work, int n) {
  if (!app || !work) return;
  if (!set_up(app)) return;
  const float threshold = static_cast<float>(std::pow(10.0, app->settings.threshold_db / 20.0));
  for (int i = 0; i < n; ++i) sample(app, work[i], threshold);
}

void rg_app_timp_away(rg_app* app) {
  if (!app) return;
  rg_timp& t = app->timp;
  // A strike waiting is dropped and following stops, without a word; a
  // measured strike keeps the ring heard until the view was left.
  if (t.timp_state == RG_TIMP_WAITING || t.timp_state == RG_TIMP_FOLLOWING) t.timp_state = RG_TIMP_ENDED;
  take_due(app);
}

void rg_app_timp_clip(rg_app* app, int i) {
  if (!app) return;
  app->timp.timp_clip_at = app->timp.timp_in_count + i;
}

void rg_app_timp_clear(rg_app* app) {
  if (!app) return;
  rg_timp& t = app->timp;
  take_due(app);  // a strike measured is not lost with the reading
  app->job_serial++;
  t.timp_have_reading = 0;
  t.timp_state = RG_TIMP_IDLE;
  t.timp_display = RG_TIMP_SHOW_NOTHING;
  t.followed_hz = t.strike_reading_hz = t.middle_hz = t.sustain_late_hz = 0.0;
  t.sustain_state = RG_TIMP_SUSTAIN_PENDING;
  std::memset(&t.timp_reading, 0, sizeof t.timp_reading);
  std::fill(std::begin(t.timp_curve), std::end(t.timp_curve), 0.0f);
  if (t.timp_ring) std::fill(t.timp_ring, t.timp_ring + t.timp_ring_size, 0.0f);
  std::fill(std::begin(t.timp_peaks), std::end(t.timp_peaks), 0.0f);
  t.timp_ring_hold = 0.0f;
  t.timp_reweigh_due = 0;
  t.timp_serial++;
}

void rg_app_timp_ready_to_save(rg_app* app) {
  if (app && app->timp.timp_snapshot_due) snapshot(app, false);
}

void rg_app_timp_reweigh(rg_app* app) {
  if (!app || !app->timp.timp_have_reading) return;
  blend(app);
  app->timp.timp_serial++;
}

void rg_work_timp(rg_job* job) {
  if (!job) return;
  job->timp_retried = 0;
  const int ok = rg_timp_measure(job->samples, job->count, job->timp_strike, job->timp_clip, &job->timp_params,
                                 &job->timp_result, job->rate);
  if (ok || job->timp_clip < 0) return;
  // Measured again as if nothing had clipped; the result says so.
  if (rg_timp_measure(job->samples, job->count, job->timp_strike, -1, &job->timp_params, &job->timp_result,
                      job->rate)) {
    job->timp_result.clipped = RG_TIMP_CLIPPED_RETRIED;
    job->timp_result.attack_clipped = 1;
    job->timp_clip = -1;
    job->timp_retried = 1;
  }
}

void rg_app_timp_result(rg_app* app, const rg_job* job) {
  if (!app || !job) return;
  rg_timp& t = app->timp;
  const rg_timp_result& r = job->timp_result;
  t.timp_last = r;
  t.timp_origin = job->timp_start;
  t.timp_measured++;
  t.timp_serial++;
  if (!r.valid) {
    snapshot(app, true);  // taken now: there is no ring to wait for
    t.timp_state = RG_TIMP_IDLE;
    t.timp_display = RG_TIMP_SHOW_FAILED;
    if (r.error == RG_TIMP_BRIEF)
      post(app, "Rang too briefly to measure " RG_EM_DASH " strike again");
    else if (r.error == RG_TIMP_DISAGREE)
      post(app, "No steady note (another drum, or the pedal moving?) " RG_EM_DASH " strike again");
    else if (app->settings.lock)
      post(app, "No timpani note near the locked note " RG_EM_DASH " strike again");
    else
      post(app, "No timpani note found (its overtones are missing) " RG_EM_DASH " strike again");
    return;
  }
  t.timp_reading = r;
  t.timp_have_reading = 1;
  t.reading_strike = t.timp_last_strike;
  t.followed_hz = t.middle_hz = r.settled_hz;
  t.sustain_late_hz = 0.0;
  t.sustain_state = RG_TIMP_SUSTAIN_PENDING;
  t.timp_reweigh_due = 1;
  std::copy(std::begin(r.curve_hz), std::end(r.curve_hz), std::begin(t.timp_curve));
  t.timp_state = RG_TIMP_FOLLOWING;
  t.timp_display = RG_TIMP_SHOW_READING;
  t.timp_follow_n = 0;
  t.timp_snapshot_due = 1;
  if (r.attack_unclear && !r.attack_clipped)
    post(app, "Attack unclear: the note is weak under the noise of the strike " RG_EM_DASH
              " the reading leaves the attack out");
  else if (r.clipped == RG_TIMP_CLIPPED_RETRIED)
    post(app, "Input overloaded through the strike " RG_EM_DASH
              " measured anyway, may be a little off. Lower the input level");
  else if (r.clipped == RG_TIMP_CLIPPED)
    post(app, "Input overloaded at the strike " RG_EM_DASH " measured around it. Lower the input level");
  else
    post(app, "");
}

void rg_app_timp_reweigh_due(rg_app* app) {
  if (!app || !app->timp.timp_reweigh_due) return;
  app->timp.timp_reweigh_due = 0;
  rg_app_timp_reweigh(app);
}

void rg_app_timp_free(rg_app* app) {
  if (!app) return;
  free_buffers(app->timp);
  app->timp.timp_state = RG_TIMP_IDLE;
  app->timp.timp_snapshot_due = 0;  // the audio it waited for is gone with the buffers
}

const char* rg_timp_drum_name(int index) { return kDrums[drum_index(index)].name; }
const char* rg_timp_drum_notes(int index) { return kDrums[drum_index(index)].notes; }
