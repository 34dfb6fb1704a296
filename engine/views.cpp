#include "engine/views.h"

#include <iterator>

#include "engine/app.h"
#include "engine/drum.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "engine/resonator.h"
#include "engine/sustained.h"
#include "engine/timpani.h"

namespace {

// --- Bar tune, Resonator tune and Drum head tune: taps the pipeline measures.

double reading_hz(const rg_app* app) {
  const rg_reading& r = app->reading;
  return r.no_reading ? 0.0 : r.reading_hz;
}
int reading_serial(const rg_app* app) { return app->reading_serial; }

// A long-sustaining bar is listened to for 1.5 s.
long bar_capture(const rg_app* app) {
  if (!app->settings.bar_long_sustain) return 0;
  return static_cast<long>(1.5 * app->fs) + app->detector.preroll;
}
int bar_long_sound(const rg_app* app) { return app->settings.bar_long_sustain ? 0 : app->long_sound_ms; }
int reso_long_sound(const rg_app* app) { return app->reso_long_sound_ms; }
int drum_long_sound(const rg_app* app) { return app->long_sound_ms; }

// A resonator is judged by the strength of its ring alone; two tones that
// beat (two tubes ringing, or one and a bar above it) are looked for as in
// Bar tune, so that a pair the fit cannot separate is not read as a clear value.
void reso_settle(rg_app*, rg_analysis_params* p) {
  p->strength_only = 1;
  p->check_close = 1;
}

// A drum's lug tones lie between 30 Hz and 2 kHz, the fundamental first,
// searched in the lug's band whatever note is locked.
void drum_settle(rg_app*, rg_analysis_params* p) {
  p->target_hz = 0.0;
  p->prefer_ringing = 0;
  p->min_hz = 30.0f;
  p->max_hz = 2000.0f;
  p->prefer_fundamental = 1;
}

// A drum's tones lie below 2 kHz; what lies above is kept from the detector
// and the analysis. Outside the view the filter is forgotten, so that it
// starts clean on return.
void drum_audio(rg_app* app, float* work, int n) { rg_drum_lowpass(&app->drum_filter, work, n, app->fs); }
void drum_away(rg_app* app) { app->drum_filter.rate = 0; }

// --- Struck metal: a strike is the whole capture, measured as one job.

long metal_capture(const rg_app* app) {
  const rg_settings& s = app->settings;
  const int ms = s.metal_kind == RG_METAL_PLATE ? s.metal_listen_ms : s.metal_bell_listen_ms;
  return static_cast<long>(ms * 0.001 * app->fs) + app->detector.preroll;
}

void metal_job(rg_app* app, rg_job* job) {
  if (job->kind != RG_JOB_METAL) return;
  rg_app_metal_strike(app, job->metal_a, job->metal_a_count, job->metal_b, job->metal_b_count, job->spectrum,
                      job->spectrum_valid, job->spectrum_window_s, job->metal_error);
}

// The plates have no pattern: their result is the heard pitch.
double metal_hz(const rg_app* app) {
  const rg_metal& m = app->metal;
  if (app->settings.metal_kind == RG_METAL_PLATE) return m.metal_heard.found ? m.metal_heard.best.pitch : 0.0;
  return m.metal_note;
}

// --- Sustained tune: the held note, followed hop by hop.

void live_audio(rg_app* app, float* work, int n) { rg_app_live_audio(app, work, n); }
void live_job(rg_app* app, rg_job* job) {
  if (job->kind == RG_JOB_SINGLE) rg_app_live_result(app, job);
}
int live_serial(const rg_app* app) { return app->live.serial; }
double live_hz(const rg_app* app) { return app->live.shown_hz; }

// --- Timpani tune: its own strike test on every sample.

void timp_audio(rg_app* app, float* work, int n) { rg_app_timp_audio(app, work, n); }
void timp_job(rg_app* app, rg_job* job) {
  if (job->kind != RG_JOB_TIMPANI) return;
  rg_app_timp_result(app, job);
  rg_app_timp_reweigh_due(app);
}
int timp_serial(const rg_app* app) { return app->timp.timp_serial; }
double timp_hz(const rg_app* app) { return app->timp.timp_have_reading ? app->timp.strike_reading_hz : 0.0; }

double no_hz(const rg_app*) { return 0.0; }

constexpr rg_view_row kRows[] = {
    {.view = RG_VIEW_SINGLE,
     .listens = 1,
     .reads_taps = 1,
     .bar = 1,
     .capture_limit = bar_capture,
     .long_sound_ms = bar_long_sound,
     .tap = rg_app_tap_done,
     .serial = reading_serial,
     .result_hz = reading_hz},
    {.view = RG_VIEW_MULTI,
     .listens = 1,
     .reads_taps = 1,
     .bar = 1,
     .multi = 1,
     .capture_limit = bar_capture,
     .long_sound_ms = bar_long_sound,
     .tap = rg_app_tap_done,
     .serial = reading_serial,
     .result_hz = reading_hz},
    {.view = RG_VIEW_RESONATOR,
     .listens = 1,
     .reads_taps = 1,
     .struck = "tube",
     .settle = reso_settle,
     .long_sound_ms = reso_long_sound,
     .remeasure = rg_reso_air,
     .tap = rg_app_tap_done,
     .serial = reading_serial,
     .result_hz = reading_hz},
    {.view = RG_VIEW_SUSTAINED,
     .listens = 1,
     .enter = rg_app_live_clear,
     .audio = live_audio,
     .job = live_job,
     .rate = rg_app_live_free,
     .free = rg_app_live_free,
     .serial = live_serial,
     .result_hz = live_hz},
    {.view = RG_VIEW_TIMPANI,
     .listens = 1,
     .enter = rg_app_timp_clear,
     .audio = timp_audio,
     .away = rg_app_timp_away,
     .clipped = rg_app_timp_clip,
     .job = timp_job,
     .rate = rg_app_timp_free,
     .free = rg_app_timp_free,
     .serial = timp_serial,
     .result_hz = timp_hz},
    {.view = RG_VIEW_METALS,
     .listens = 1,
     .kinds = 1,
     .rings = 1,
     .capture_limit = metal_capture,
     .enter = rg_app_metal_rebell,
     .tap = rg_app_metal_take,
     .early = rg_app_metal_early,
     .job = metal_job,
     .serial = reading_serial,
     .result_hz = metal_hz},
    {.view = RG_VIEW_DRUM,
     .listens = 1,
     .reads_taps = 1,
     .knocks = 1,
     .struck = "drum",
     .settle = drum_settle,
     .long_sound_ms = drum_long_sound,
     .enter = rg_app_drum_advance,
     .audio = drum_audio,
     .away = drum_away,
     .tap = rg_app_tap_done,
     .taken = rg_app_drum_tap,
     .read = rg_app_drum_reading,
     .serial = reading_serial,
     .result_hz = reading_hz},
    {.view = RG_VIEW_REFERENCE, .serial = reading_serial, .result_hz = no_hz},
};

constexpr rg_view_row kUnknown{.view = -1, .listens = 1, .serial = reading_serial, .result_hz = no_hz};

static_assert(std::size(kRows) == RG_VIEW_COUNT, "one row per view");

}  // namespace

const rg_view_row& rg_view_row_of(int view) {
  for (const rg_view_row& r : kRows)
    if (r.view == view) return r;
  return kUnknown;
}

const rg_view_row* rg_view_rows(int* count) {
  if (count) *count = static_cast<int>(std::size(kRows));
  return kRows;
}

void rg_app_enter_view(rg_app* app, int view, int kind) {
  if (!app || view < 0 || view >= RG_VIEW_COUNT) return;
  const rg_view_row& row = rg_view_row_of(view);
  app->settings.view = view;
  if (row.kinds) app->settings.metal_kind = kind;
  rg_app_reset_block(app);
  if (row.enter) row.enter(app);
}

double rg_app_result_hz(const rg_app* app) { return app ? rg_view_row_of(app->settings.view).result_hz(app) : 0.0; }

int rg_app_view_serial(const rg_app* app) { return app ? rg_view_row_of(app->settings.view).serial(app) : 0; }
