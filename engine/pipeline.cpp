#include "engine/pipeline.h"

#include <cmath>

namespace {

// A sample this close to full scale, or a run of loud samples that do not
// move, means the converter or an earlier stage has clipped.
constexpr float kClipLevel = 0.999f;
constexpr float kFlatLevel = 0.3f;
constexpr float kFlatStep = 0.00002f;
constexpr int kFlatRun = 6;

void gain_and_clip(rg_app* app, const float* x, int n, float gain) {
  const int hold = static_cast<int>(1.5 * app->fs);
  float* work = app->work;
  for (int i = 0; i < n; ++i) {
    float v = x[i];
    float a = std::fabs(v);
    if (a > kFlatLevel && std::fabs(v - app->prev_sample) < kFlatStep)
      app->flat_run++;
    else
      app->flat_run = 1;
    if (a >= kClipLevel || app->flat_run >= kFlatRun) app->clip_hold = hold;
    app->prev_sample = v;
    work[i] = v * gain;
  }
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
    for (int at = 0; at < n;) {
      int done = 0;
      int used = rg_detector_process(&app->detector, app->work + at, n - at, &done);
      if (used <= 0) break;  // no detector (no memory): nothing to find
      at += used;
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
  // Each kind's analysis is run here once its engine part exists; unknown
  // kinds do nothing.
}

void rg_app_work_done(rg_app* app, rg_job* job) {
  if (!app || !job) return;
  if (job->serial != app->job_serial) return;  // made before a rate change
}
