#include "engine/glyphs.h"
#include "engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

#include "analysis/analyze.h"
#include "analysis/modes.h"
#include "analysis/spectrum.h"
#include "engine/metal.h"
#include "engine/readings.h"
#include "engine/views.h"

namespace {

constexpr float kMultiMaxHz = 16000.0f;  // Multi-tone looks for a bar's upper modes as well
// Corner of the DC high-pass, far below the lowest note a view reads (30 Hz).
// Its own response to a strike's first step leaks into a low tone's band
// (at 1 Hz it moved a 75 Hz tap by 0.0004 cent, and scattered a 131 Hz ring
// of 20 ms twelve times the bound): the taps a view measures are handed to
// the analysis with it undone (undo_dc_filter), so only the detector and the
// views' own processing see it. An offset that changes still settles in 160 ms.
constexpr double kDcCornerHz = 1.0;
// A ring's first half second already holds what a tap's measurement needs
// (at 440 Hz with a time constant of 0.5 s its bound is about 1e-4 cent):
// the value is shown then, while the bar still rings.
constexpr double kEarlyS = 0.5;
// How long after a rise the detector could not take a strike may still begin
// with it: longer than a soft mallet's contact.
constexpr double kSoftRiseS = 0.02;
// How far before a rise a strike the detector's ring rule took may begin.
constexpr double kRingLookbackS = 0.11;
// Damaged samples closer together than this are one episode, reported once:
// a failing cable or driver that spits them out in bursts says so once, not
// in every block, and the messages of the taps between stay readable.
constexpr double kDamageEpisodeS = 10.0;

// Silences damaged samples (see note_damage), marks the clipping display
// for 1.5 s whenever a sample clips (the rule of rg_find_clipping on the raw
// input, carried from block to block), applies the gain and takes out the
// DC: a first-order high-pass, started from its first sample so that an
// offset present from the start is no step. A loud run that does not move
// is a clipped converter, not signal: the filter holds through it, so the
// run stays flat for the analysis's clipping rule.
double dc_pole(double fs) { return std::exp(-2.0 * std::numbers::pi * kDcCornerHz / fs); }

float input_gain(const rg_app* app) { return static_cast<float>(std::pow(10.0, app->settings.gain_db / 20.0)); }

void gain_and_clip(rg_app* app, const rg_view_row& row, const float* x, int n, float gain) {
  const int hold = static_cast<int>(1.5 * app->fs);
  float* work = app->work;
  if (app->dc_rate != app->fs) {
    app->dc_rate = app->fs;
    app->dc_in = rg_detector_damaged(x[0]) ? 0.0 : double(x[0]) * gain;
    app->dc_out = 0.0;
  }
  const double pole = dc_pole(app->fs);
  double in = app->dc_in, out = app->dc_out;
  for (int i = 0; i < n; ++i) {
    const float v = rg_detector_damaged(x[i]) ? 0.0f : x[i];
    const bool held = rg_flat_pair(v, app->prev_sample);
    if (rg_clip_step(v, app->prev_sample, &app->flat_run)) {
      app->clip_hold = hold;
      if (row.clipped) row.clipped(app, i);
    }
    app->prev_sample = v;
    const double g = double(v * gain);
    out = g - in + (held ? 1.0 : pole) * out;
    in = g;
    work[i] = static_cast<float>(out);
  }
  app->dc_in = in;
  app->dc_out = out;
}

// Samples no microphone or file gives (NaN, infinity, a float far beyond
// full scale from a failing driver or a damaged file) are damage, silenced
// by gain_and_clip: passed on, one of them would ring through the DC
// high-pass for seconds and every tap under its tail would be lost. The
// first of an episode is reported; the episode ends after kDamageEpisodeS
// of clean input.
void note_damage(rg_app* app, const float* x, int n) {
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (rg_detector_damaged(x[i])) last = i;
  const int episode_end = static_cast<int>(kDamageEpisodeS * app->fs);
  if (last < 0) {
    if (app->damage_episode) {
      app->damage_clean += n;
      if (app->damage_clean >= episode_end) app->damage_episode = 0;
    }
    return;
  }
  if (!app->damage_episode) rg_app_message(app, "Damaged samples in the input were silenced");
  app->damage_episode = 1;
  app->damage_clean = n - 1 - last;
}

// The captured tap with the DC high-pass undone: the filter's own response
// to a ring (a slow tail, as large as the ring's last tens of milliseconds
// at a low note) sits under a short low ring and pulls its fit, so the
// analysis is handed the input as it came, less the offset the filter had
// taken out by the onset. Each filtered sample y gives back its input by
// g[n] = y[n] - q y[n-1] + g[n-1], run forward from the onset and backward
// through the pre-roll, with q the pole, or 1 where the filter held through
// a loud flat run (judged on the samples given back, so such a run stays
// flat for the analysis's clipping rule). A pre-roll's leading digital
// silence (nothing seen before the capture) stays silence. Linear filtering
// a view does after the high-pass (the drum's low-pass) commutes with it
// and stays in.
void undo_dc_filter(const rg_app* app, const float* y, int len, int onset, float* out) {
  const double pole = dc_pole(app->fs);
  const float gain = input_gain(app);
  const float scale = gain > 0.0f ? 1.0f / gain : 1.0f;
  if (onset >= len) onset = len - 1;
  // Input given back for sample n from its neighbour's `g` (before or after
  // it); `held` judged on the candidate made with q = 1.
  double g = y[onset];
  out[onset] = y[onset];
  for (int n = onset + 1; n < len; ++n) {
    const double flat = double(y[n]) - double(y[n - 1]) + g;
    const bool held = rg_flat_pair(static_cast<float>(flat) * scale, static_cast<float>(g) * scale);
    g = held ? flat : double(y[n]) - pole * double(y[n - 1]) + g;
    out[n] = static_cast<float>(g);
  }
  int silent = 0;
  while (silent < onset && y[silent] == 0.0f) ++silent;
  g = y[onset];
  for (int n = onset; n > silent; --n) {
    const double flat = g - double(y[n]) + double(y[n - 1]);
    const bool held = rg_flat_pair(static_cast<float>(g) * scale, static_cast<float>(flat) * scale);
    g = held ? flat : g - double(y[n]) + pole * double(y[n - 1]);
    out[n - 1] = static_cast<float>(g);
  }
  for (int n = 0; n < silent; ++n) out[n] = 0.0f;
}

// The view's analysis of a tap: its main result and, in Multi-tone, the up
// to three modes found (k of them).
struct tap_measure {
  rg_analysis main;
  rg_analysis modes[3];
  int k;
  bool multi;
  rg_analysis wall;  // Resonator tune: a tube wall's ring beside the air resonance
};

// Measures the first `len` samples of a tap, x (the capture with the
// high-pass undone), with the view's analysis; the lug band the drum's tap
// is searched in goes to band[0 … 1].
tap_measure measure(const rg_app* app, const float* x, int len, float band[2]) {
  rg_analysis_params p = app->params;
  rg_app_drum_lug_band(app, &p.band_lo_hz, &p.band_hi_hz);
  band[0] = p.band_lo_hz;
  band[1] = p.band_hi_hz;
  tap_measure m{};
  m.multi = rg_view_row_of(app->settings.view).multi != 0;
  if (m.multi) {
    p.target_hz = 0.0;
    p.max_hz = kMultiMaxHz;
    p.mode_rule = app->multi_select;
    p.expect2_semis = app->expect_mode2_semis;
    p.expect3_semis = app->expect_mode3_semis;
  }
  const double rate = app->fs * app->clock_ratio;
  if (m.multi) m.k = rg_analyze_modes(x, len, &p, m.modes, 3, rate);
  if (m.k >= 1)
    m.main = m.modes[0];
  else
    rg_analyze(x, len, &p, &m.main, rate);
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  if (row.remeasure) row.remeasure(x, len, &p, rate, &m.main, &m.wall);
  return m;
}

// Measures the first `len` captured samples, the high-pass undone in memory
// of its own (without that memory, as filtered).
tap_measure measure_capture(const rg_app* app, int len, float band[2]) {
  const rg_detector& d = app->detector;
  std::unique_ptr<float[]> back(len > d.preroll ? new (std::nothrow) float[size_t(len)] : nullptr);
  if (back) undo_dc_filter(app, d.capture, len, d.preroll, back.get());
  return measure(app, back ? back.get() : d.capture, len, band);
}

// The onset of the tap being captured, or of the one just completed, among
// the samples given to the detector.
int64_t tap_onset(const rg_app* app) { return app->samples_seen - app->detector.since_onset; }

// The early value of a tap: kept with where it was made, and shown when it
// passes the rules a tap must pass to count.
void keep_early(rg_app* app, const tap_measure& m, int shown) {
  rg_early& e = app->early;
  e.made = 1;
  e.view = app->settings.view;
  e.onset = tap_onset(app);
  app->reso_wall = m.wall;  // the wall ring beside the value shown, not the last tap's
  e.at = app->samples_seen;
  e.result = m.main;
  std::memcpy(e.modes, m.modes, sizeof e.modes);
  e.mode_count = m.k;
  e.counts = rg_app_tap_would_count(app, &m.main, m.k, m.multi ? 1 : 0);
  e.shown = shown && e.counts;
  app->early_serial++;
}

// Takes an early value off the screen (the tap's end, or a sound already
// too long to be a tap).
void withdraw_early(rg_app* app) {
  if (!app->early.shown) return;
  app->early.shown = 0;
  app->early_serial++;
}

// Measures the captured tap with the view's analysis and hands it to the
// reading. A tap that ended before its early value was made shows its
// value now: it counts as the early value too, made at the tap's end.
void analyse_tap(rg_app* app) {
  float band[2];
  const int len = app->detector.capture_len;
  const tap_measure m =
      app->last_tap_len == len && len > 0 ? measure(app, app->last_tap, len, band) : measure_capture(app, len, band);
  app->drum.lug_band_hz[0] = band[0];
  app->drum.lug_band_hz[1] = band[1];
  app->reso_wall = m.wall;
  if (!(app->early.made && app->early.onset == tap_onset(app))) keep_early(app, m, 0);
  rg_app_tap_analysed(app, &m.main, m.modes, m.k, m.multi ? 1 : 0);
}

// The tap has sounded longer than the view takes for a tap.
bool too_long(const rg_app* app) {
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  const int limit_ms = row.long_sound_ms ? row.long_sound_ms(app) : 0;
  const rg_detector& d = app->detector;
  return limit_ms > 0 && d.since_onset - d.quiet_run > limit_ms * 0.001 * app->fs;
}

// Samples after a tap's onset at which its early value is made.
int early_len(const rg_app* app) { return static_cast<int>(kEarlyS * app->fs); }

// Whether the tap being captured still waits for its early value.
bool early_due(const rg_app* app) {
  const rg_detector& d = app->detector;
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  if (!d.capturing || !(row.reads_taps || row.early)) return false;
  return !(app->early.made && app->early.onset == tap_onset(app));
}

// After each stretch the detector took: the early value once the tap has
// rung half a second, and its withdrawal once the sound is too long to be a
// tap (the message comes when the tap ends, as for any tap).
void early_step(rg_app* app) {
  const rg_detector& d = app->detector;
  if (!d.capturing) return;
  if (app->early.shown && too_long(app)) withdraw_early(app);
  if (early_due(app) && d.since_onset >= early_len(app) && !too_long(app)) {
    const rg_view_row& row = rg_view_row_of(app->settings.view);
    if (row.early) {
      row.early(app);
      return;
    }
    float band[2];
    keep_early(app, measure_capture(app, d.capture_len, band), 1);
  }
}

// A rise the detector could not take is a tap lost only when no tap began
// with it: a strike's attack passes through such a rise on its way up (a
// mallet's contact of a few ms over a noise floor near the threshold), and
// that tap is taken. Told once kSoftRiseS has passed with no onset from the
// rise on, or at once when `now`.
void soft_rise_step(rg_app* app, bool now) {
  if (!app->soft_rise_at) return;
  const rg_detector& d = app->detector;
  // The ring rule places a strike's onset up to a frame before it takes it.
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  const int64_t before = row.rings ? static_cast<int64_t>(kRingLookbackS * app->fs) : 0;
  if (d.capturing && tap_onset(app) >= app->soft_rise_from - before) {
    app->soft_rise_at = 0;
    return;
  }
  if (!now && app->samples_seen - app->soft_rise_at < static_cast<int64_t>(kSoftRiseS * app->fs)) return;
  // A view that does not read taps posts its strike's own message when the
  // strike's capture ends: what was not taken during it is told after that.
  if (!row.reads_taps && d.capturing) return;
  app->soft_rise_at = 0;
  char text[RG_MESSAGE_BYTES];
  if (row.kinds)
    std::snprintf(text, sizeof text,
                  "Strike not taken: too soft to tell from the %s still ringing " RG_EM_DASH
                  " strike harder or let it fade",
                  rg_metal_struck_word(app->settings.metal_kind));
  else
    std::snprintf(text, sizeof text,
                  "Tap not taken: too soft to tell from the %s still ringing " RG_EM_DASH " tap harder or let it fade",
                  row.struck);
  rg_app_message(app, text);
}

// The view's work on a block of gain-scaled samples; every other view's
// work while it is not shown.
void view_audio(rg_app* app, const rg_view_row& shown, int n) {
  if (shown.audio) shown.audio(app, app->work, n);
  int rows = 0;
  const rg_view_row* all = rg_view_rows(&rows);
  for (int k = 0; k < rows; ++k)
    if (&all[k] != &shown && all[k].away) all[k].away(app);
}

// Whether every mode of a strike dies within a knock's time and fits as
// poorly as one (a knuckle on the bench, a mallet on the frame).
bool all_knocks(const rg_analysis* modes, int n) {
  for (int k = 0; k < n; ++k)
    if (!rg_is_knock(&modes[k])) return false;
  return true;
}

// Whether Single tone's analysis, whose knock rule was measured on its own
// fit, finds a clear tone in the strike: measured as a bar's tap is, past
// the contact sound. A high xylophone bar's 10 to 30 ms ring, whose start
// the mallet's contact shapes, fits there as a tone; the mode search, which
// fits it from the strike on, fits it as a knock fits.
bool clear_tone(const rg_job* job) {
  rg_analysis_params p = rg_analysis_params_or_defaults(nullptr);
  p.onset = job->params.onset;
  p.skip_contact = 1;
  rg_analysis one;
  rg_analyze(job->samples, job->count, &p, &one, job->rate);
  return one.valid != 0;
}

}  // namespace

void rg_app_keep_tap(rg_app* app) {
  if (!app) return;
  const rg_detector& d = app->detector;
  const int n = d.capture_len;
  app->last_tap_len = 0;
  if (n <= 0 || !d.capture || !rg_app_last_tap_room(app, n)) return;
  std::memcpy(app->last_tap, d.capture, sizeof(float) * n);
  app->last_tap_len = n;
}

void rg_app_tap_done(rg_app* app) {
  if (!app) return;
  withdraw_early(app);  // the full analysis, or the rule that refuses the tap, takes its place
  if (too_long(app)) {
    rg_app_message(app, "Sound too long to be a tap (machine noise?) " RG_EM_DASH " not counted");
    return;
  }
  // The tap kept for saving is the one measured: the high-pass undone.
  const rg_detector& d = app->detector;
  const int n = d.capture_len;
  app->last_tap_len = 0;
  if (n > d.preroll && d.capture && rg_app_last_tap_room(app, n)) {
    undo_dc_filter(app, d.capture, n, d.preroll, app->last_tap);
    app->last_tap_len = n;
  }
  analyse_tap(app);
}

void rg_app_audio(rg_app* app, const float* samples, int count) {
  if (!app || !app->work || !samples || count <= 0) return;
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  if (!row.listens) return;

  const float gain = input_gain(app);
  for (int pos = 0; pos < count;) {
    int n = count - pos;
    if (n > RG_WORK_SAMPLES) n = RG_WORK_SAMPLES;
    note_damage(app, samples + pos, n);
    gain_and_clip(app, row, samples + pos, n, gain);
    view_audio(app, row, n);
    for (int at = 0; at < n;) {
      int done = 0;
      // A tap waiting for its early value is fed up to the sample it is due
      // at, so that it is made on the same half second whatever the blocks.
      int want = n - at;
      if (early_due(app) && app->detector.since_onset < early_len(app))
        want = std::min(want, early_len(app) - app->detector.since_onset);
      int used = rg_detector_process(&app->detector, app->work + at, want, &done);
      // A tap ended by a strike at the chunk's first sample consumes nothing.
      if (used <= 0 && !done) break;  // no detector (no memory): nothing to find
      at += used;
      app->samples_seen += used;
      if (app->detector.missed) {
        app->detector.missed = 0;
        if ((row.reads_taps || row.rings) && !app->soft_rise_at) {
          app->soft_rise_from = app->samples_seen - used;
          app->soft_rise_at = app->samples_seen;
        }
      }
      // A tap that ends with no strike after it takes no more onsets: what
      // was not taken during it is told before the tap's own result.
      // A view that does not read taps posts its strike's own message
      // (cleared when all is well): what was not taken is told after it.
      const bool told_first = row.reads_taps || !done;
      if (told_first) soft_rise_step(app, done && !app->detector.restrike);
      if (done) {
        app->last_tap_onset = tap_onset(app);
        if (row.tap) row.tap(app);
        if (!told_first) soft_rise_step(app, !app->detector.restrike);
      } else {
        early_step(app);
      }
    }
    if (app->clip_hold > 0) {
      app->clip_hold -= n;
      if (app->clip_hold < 0) app->clip_hold = 0;
    }
    pos += n;
  }
  app->clipping = app->clip_hold > 0 ? 1 : 0;
  app->level_db = rg_detector_level_db(&app->detector);
}

void rg_work_run(rg_job* job) {
  if (!job) return;
  // Taps of the Bar, Resonator and Drum head views are measured inside
  // rg_app_audio; the jobs here are the views' own analyses. Unknown kinds
  // do nothing.
  if (job->kind == RG_JOB_SINGLE) rg_analyze(job->samples, job->count, &job->params, &job->result, job->rate);
  // Struck metal: both mode sets and the spectrum.
  if (job->kind == RG_JOB_METAL) {
    rg_analysis_params p = job->params;
    p.mode_rule = RG_MODES_LOWEST;
    job->metal_a_count = rg_analyze_modes(job->samples, job->count, &p, job->metal_a, RG_METAL_MODES_A, job->rate);
    p.mode_rule = RG_MODES_STRONGEST;
    job->metal_b_count = rg_analyze_modes(job->samples, job->count, &p, job->metal_b, RG_METAL_MODES_B, job->rate);
    job->spectrum_valid =
        rg_log_spectrum(job->samples, job->count, job->onset_index, job->rate, job->spectrum, &job->spectrum_window_s);
    rg_tap_start start;
    job->metal_error = job->metal_a_count == 0 && job->metal_b_count == 0 &&
                               rg_find_start(job->samples, job->count, &p, job->rate, &start) == RG_ERR_CLIPPED
                           ? RG_ERR_CLIPPED
                           : 0;
    if (job->metal_a_count + job->metal_b_count > 0 && all_knocks(job->metal_a, job->metal_a_count) &&
        all_knocks(job->metal_b, job->metal_b_count) && !clear_tone(job))
      job->metal_error = RG_ERR_NOT_CLEAR;
  }
  if (job->kind == RG_JOB_TIMPANI) rg_work_timp(job);
}

void rg_app_work_done(rg_app* app, rg_job* job) {
  if (!app || !job) return;
  if (job->serial != app->job_serial) return;  // made before a rate change or a clear
  const rg_view_row& row = rg_view_row_of(app->settings.view);
  if (row.job) row.job(app, job);
}
