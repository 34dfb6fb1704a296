// The audio pipeline: the engine's only entry for captured sound.
//
// The main loop hands `rg_app_audio` blocks of mono float samples at the
// engine rate. Each block is scaled by the input gain, checked for clipping,
// handed to the view's own audio work (its row in engine/views.h) and fed to
// the tap detector; a completed tap or strike goes to the view's tap work
// before the call returns. In the views that read taps (Bar tune, Resonator tune, Drum head
// tune) a tap still ringing half a second after its onset is analysed then
// too, on what has been captured: its early value (app.early), shown until
// the full analysis at its end replaces it; the struck-metal view makes a
// strike's early value at the same half second (engine/metal.h). A job record carries an
// analysis run apart from the block (a struck-metal strike: both mode sets
// and the spectrum): `rg_work_run` runs it and `rg_app_work_done` hands its
// result to the view, dropping a job made before a change of sample rate.
#pragma once

#include "analysis/records.h"
#include "analysis/spectrum.h"
#include "analysis/timp_strike.h"
#include "engine/app.h"

enum rg_job_kind : int {
  RG_JOB_SINGLE = 1,   // single-tone analysis
  RG_JOB_METAL = 2,    // struck-metal analysis
  RG_JOB_TIMPANI = 3,  // timpani strike measurement
};

struct rg_job {
  int kind;
  int serial;            // job_serial of the engine when the job was made
  const float* samples;  // not owned
  int count;
  double rate;                // fs × clock_ratio
  rg_analysis_params params;  // as prepared by the job's maker
  int live_flags;             // Sustained tune: bit 0, the hop before found a clear tone
  int onset_index;
  rg_analysis result;  // kind 1: the single-tone result

  // Struck metal: modes A (lowest first), modes B (the strongest) and the
  // spectrum from the onset on, in dB below its strongest point.
  rg_analysis metal_a[RG_METAL_MODES_A];
  int metal_a_count;
  rg_analysis metal_b[RG_METAL_MODES_B];
  int metal_b_count;
  float spectrum[RG_SPECTRUM_POINTS];
  int spectrum_valid;
  double spectrum_window_s;
  int metal_error;  // RG_ERR_CLIPPED when no mode was found because the strike clipped to the end;
                    // RG_ERR_NOT_CLEAR when every mode dies as a knock does and no clear tone rings

  // Timpani strike: the strike and clip indices in the samples (clip −1:
  // none), what to look for and where the samples began among the decimated
  // ones; out, the measurement and whether it was measured again without the
  // clip index.
  int timp_strike;
  int timp_clip;
  rg_timp_params timp_params;
  int64_t timp_start;
  rg_timp_result timp_result;
  int timp_retried;
};

void rg_app_audio(rg_app* app, const float* samples, int count);

// A tap the detector completed in a view that reads taps (Bar tune,
// Resonator tune, Drum head tune): refused when it sounded too long,
// otherwise kept as the last tap, measured and handed to the reading.
void rg_app_tap_done(rg_app* app);

// Keeps a copy of the captured tap for saving (last_tap).
void rg_app_keep_tap(rg_app* app);

void rg_work_run(rg_job* job);
void rg_app_work_done(rg_app* app, rg_job* job);
