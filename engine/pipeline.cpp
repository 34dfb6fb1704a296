#include "engine/glyphs.h"
#include "engine/pipeline.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "analysis/analyze.h"
#include "analysis/modes.h"
#include "analysis/spectrum.h"
#include "engine/metal.h"
#include "engine/readings.h"

namespace {

constexpr float kMultiMaxHz = 16000.0f;  // Multi-tone looks for a bar's upper modes as well
// Corner of the DC high-pass, far below the lowest note a view reads (30 Hz).
// Its own response to a strike's first step leaks into a low tone's band:
// at 5 Hz it moved a 75 Hz tap by 0.002 cent, at 2 Hz by 0.0008, at 1 Hz by
// 0.0004 (taps above 200 Hz by 0.00002); an offset that changes still
// settles in 160 ms.
constexpr double kDcCornerHz = 1.0;

// Marks the clipping display for 1.5 s whenever a sample clips (the rule of
// rg_find_clipping on the raw input, carried from block to block), applies
// the gain and takes out the DC: a first-order high-pass, started from its
// first sample so that an offset present from the start is no step. A loud
// run that does not move is a clipped converter, not signal: the filter
// holds through it, so the run stays flat for the analysis's clipping rule.
void gain_and_clip(rg_app* app, const float* x, int n, float gain) {
  const int hold = static_cast<int>(1.5 * app->fs);
  float* work = app->work;
  if (app->dc_rate != app->fs) {
    app->dc_rate = app->fs;
    app->dc_in = double(x[0]) * gain;
    app->dc_out = 0.0;
  }
  const double pole = std::exp(-2.0 * std::numbers::pi * kDcCornerHz / app->fs);
  double in = app->dc_in, out = app->dc_out;
  for (int i = 0; i < n; ++i) {
    const float v = x[i];
    const bool held = rg_flat_pair(v, app->prev_sample);
    if (rg_clip_step(v, app->prev_sample, &app->flat_run)) {
      app->clip_hold = hold;
      rg_app_timp_clip(app, i);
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

// Keeps a copy of the captured tap for saving; the buffer grows to the
// exact length when it is too small.
void copy_last_tap(rg_app* app) {
  const rg_detector& d = app->detector;
  int n = d.capture_len;
  app->last_tap_len = 0;
  if (n <= 0 || !d.capture) return;
  if (n > app->last_tap_cap) {
    delete[] app->last_tap;
    app->last_tap = new (std::nothrow) float[n];
    app->last_tap_cap = app->last_tap ? n : 0;
    if (!app->last_tap) return;
  }
  std::memcpy(app->last_tap, d.capture, sizeof(float) * n);
  app->last_tap_len = n;
}

// A struck-metal strike: the whole capture, with no long-sound check, goes
// to one job of both mode sets and the spectrum.
void metal_strike(rg_app* app) {
  const rg_detector& d = app->detector;
  copy_last_tap(app);
  app->last_tap_kind = 4;
  rg_job job{};
  job.kind = RG_JOB_METAL;
  job.serial = app->job_serial;
  job.samples = d.capture;
  job.count = d.capture_len;
  job.rate = app->fs * app->clock_ratio;
  job.onset_index = d.preroll;
  job.params = app->params;
  job.params.target_hz = 0.0;
  job.params.min_hz = 40.0f;
  job.params.max_hz = 16000.0f;
  job.params.max_span_ms = 3000.0f;
  job.params.candidates = 16;
  rg_work_run(&job);
  rg_app_work_done(app, &job);
}

// The views whose taps the pipeline measures; the others measure from
// their own processing.
bool measures_taps(int view) {
  return view == RG_VIEW_SINGLE || view == RG_VIEW_MULTI || view == RG_VIEW_RESONATOR || view == RG_VIEW_DRUM;
}

// The longest sound the view takes for a tap, in ms; 0 is no limit.
int long_sound_limit_ms(const rg_app* app) {
  const rg_settings& s = app->settings;
  if (s.view == RG_VIEW_RESONATOR) return app->reso_long_sound_ms;
  if (s.view == RG_VIEW_DRUM) return app->long_sound_ms;
  return s.bar_long_sustain ? 0 : app->long_sound_ms;
}

// Measures the captured tap with the view's analysis and hands it to the
// reading.
void analyse_tap(rg_app* app) {
  const rg_detector& d = app->detector;
  rg_analysis_params p = app->params;
  rg_app_drum_lug_band(app, &p.band_lo_hz, &p.band_hi_hz);
  app->drum.lug_band_hz[0] = p.band_lo_hz;
  app->drum.lug_band_hz[1] = p.band_hi_hz;
  app->tap_band_lo_hz = p.band_lo_hz;
  app->tap_band_hi_hz = p.band_hi_hz;
  const bool multi = app->settings.view == RG_VIEW_MULTI;
  if (multi) {
    p.target_hz = 0.0;
    p.max_hz = kMultiMaxHz;
    p.mode_rule = app->multi_select;
    p.expect2_semis = app->expect_mode2_semis;
    p.expect3_semis = app->expect_mode3_semis;
  }
  const double rate = app->fs * app->clock_ratio;
  rg_analysis main_result;
  rg_analysis modes[3];
  std::memset(modes, 0, sizeof modes);
  int k = 0;
  if (multi) {
    k = rg_analyze_modes(d.capture, d.capture_len, &p, modes, 3, rate);
    if (k >= 1)
      main_result = modes[0];
    else
      rg_analyze(d.capture, d.capture_len, &p, &main_result, rate);
  } else {
    rg_analyze(d.capture, d.capture_len, &p, &main_result, rate);
  }
  rg_app_tap_analysed(app, &main_result, modes, k, multi ? 1 : 0);
}

void tap_completed(rg_app* app) {
  if (app->settings.view == RG_VIEW_METALS) {
    metal_strike(app);
    return;
  }
  if (!measures_taps(app->settings.view)) return;
  const int limit_ms = long_sound_limit_ms(app);
  const rg_detector& d = app->detector;
  if (limit_ms > 0 && d.since_onset - d.quiet_run > limit_ms * 0.001 * app->fs) {
    rg_app_message(app, "Sound too long to be a tap (machine noise?) " RG_EM_DASH " not counted");
    return;
  }
  copy_last_tap(app);
  analyse_tap(app);
}

}  // namespace

void rg_app_audio(rg_app* app, const float* samples, int count) {
  if (!app || !app->work || !samples || count <= 0) return;
  if (app->settings.view == RG_VIEW_REFERENCE) return;

  const float gain = static_cast<float>(std::pow(10.0, app->settings.gain_db / 20.0));
  for (int pos = 0; pos < count;) {
    int n = count - pos;
    if (n > RG_WORK_SAMPLES) n = RG_WORK_SAMPLES;
    gain_and_clip(app, samples + pos, n, gain);
    // A drum's tones lie below 2 kHz; what lies above is kept from the
    // detector and the analysis. Outside the view the filter is forgotten,
    // so that it starts clean on return.
    if (app->settings.view == RG_VIEW_DRUM)
      rg_drum_lowpass(&app->drum_filter, app->work, n, app->fs);
    else
      app->drum_filter.rate = 0;
    if (app->settings.view == RG_VIEW_SUSTAINED) rg_app_live_audio(app, app->work, n);
    rg_app_timp_audio(app, app->work, n);
    for (int at = 0; at < n;) {
      int done = 0;
      int used = rg_detector_process(&app->detector, app->work + at, n - at, &done);
      // A tap ended by a strike at the chunk's first sample consumes nothing.
      if (used <= 0 && !done) break;  // no detector (no memory): nothing to find
      at += used;
      app->samples_seen += used;
      if (app->detector.missed) {
        app->detector.missed = 0;
        if (measures_taps(app->settings.view)) {
          rg_app_message(app, "Tap not taken: too soft to tell from the bar still ringing " RG_EM_DASH
                              " tap harder or let it fade");
        }
      }
      if (done) {
        app->last_tap_onset = app->samples_seen - app->detector.since_onset;
        tap_completed(app);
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
    p.mode_rule = 3;
    job->metal_a_count = rg_analyze_modes(job->samples, job->count, &p, job->metal_a, RG_METAL_MODES_A, job->rate);
    p.mode_rule = 0;
    job->metal_b_count = rg_analyze_modes(job->samples, job->count, &p, job->metal_b, RG_METAL_MODES_B, job->rate);
    job->spectrum_valid =
        rg_log_spectrum(job->samples, job->count, job->onset_index, job->rate, job->spectrum, &job->spectrum_window_s);
  }
  if (job->kind == RG_JOB_TIMPANI) rg_work_timp(job);
}

void rg_app_work_done(rg_app* app, rg_job* job) {
  if (!app || !job) return;
  if (job->serial != app->job_serial) return;  // made before a rate change or a clear
  if (job->kind == RG_JOB_METAL && app->settings.view == RG_VIEW_METALS)
    rg_app_metal_strike(app, job->metal_a, job->metal_a_count, job->metal_b, job->metal_b_count, job->spectrum,
                        job->spectrum_valid, job->spectrum_window_s);
  if (job->kind == RG_JOB_SINGLE && app->settings.view == RG_VIEW_SUSTAINED) rg_app_live_result(app, job);
  if (job->kind == RG_JOB_TIMPANI && app->settings.view == RG_VIEW_TIMPANI) rg_app_timp_result(app, job);
  rg_app_timp_reweigh_due(app);
}
