#include "engine/glyphs.h"
#include "engine/app.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/tone.h"
#include "engine/views.h"

void rg_app_message(rg_app* app, const char* text) {
  if (!app) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > RG_MESSAGE_BYTES - 1) n = RG_MESSAGE_BYTES - 1;
  if (n) std::memcpy(app->message, text, n);
  app->message[n] = '\0';
  app->message_serial++;
  if (app->message_hook) app->message_hook(app->message_user, app->message);
}

// rg_app_init clears the record with memset and the readings are cleared the
// same way: that holds only while every member is plain data.
static_assert(std::is_trivially_copyable_v<rg_app>, "rg_app is cleared with memset");
static_assert(std::is_trivially_copyable_v<rg_reading>, "rg_reading is cleared with memset");

int rg_app_init(rg_app* app, double fs) {
  if (!app) return 0;
  std::memset(app, 0, sizeof *app);
  rg_settings_defaults(&app->settings);
  app->work = new (std::nothrow) float[RG_WORK_SAMPLES]();
  if (!app->work) return 0;
  app->level_db = -120.0f;
  app->tone.out_level_db = -100.0f;
  app->clock_ratio = 1.0;
  rg_app_refresh_limits(app);  // the working limits start at the defaults
  rg_app_set_fs(app, fs);
  // An engine whose detector could not be made would run deaf: it is no
  // engine.
  if (!app->detector.capture) {
    rg_app_free(app);
    return 0;
  }
  rg_app_drum_clear(app);  // which also counts the new state in reading_serial
  return 1;
}

void rg_app_free(rg_app* app) {
  if (!app) return;
  rg_detector_free(&app->detector);
  delete[] app->work;
  app->work = nullptr;
  delete[] app->last_tap;
  app->last_tap = nullptr;
  app->last_tap_len = 0;
  app->last_tap_cap = 0;
  int rows = 0;
  const rg_view_row* all = rg_view_rows(&rows);
  for (int k = 0; k < rows; ++k)
    if (all[k].free) all[k].free(app);
}

void rg_app_set_fs(rg_app* app, double fs) {
  if (!app) return;
  if (app->fs == fs && app->detector.capture) return;
  app->job_serial++;
  // A tap in progress goes with the detector that was capturing it.
  if (app->early.shown) app->early_serial++;
  app->early = rg_early{};
  rg_detector_free(&app->detector);
  int rows = 0;
  const rg_view_row* all = rg_view_rows(&rows);
  for (int k = 0; k < rows; ++k)
    if (all[k].rate) all[k].rate(app);
  app->fs = fs;
  // A tap is kept with 100 ms before its onset and up to 4 s after it. A
  // detector that cannot get its memory stays empty and finds no taps.
  rg_detector_init(&app->detector, fs, 100.0f, 4000.0f);
  rg_analysis_defaults(&app->params);
  app->params.onset = app->detector.preroll;
  rg_app_apply_settings(app);
}

void rg_app_apply_settings(rg_app* app) {
  if (!app) return;
  rg_settings& s = app->settings;
  rg_settings_validate(&s);
  rg_detector_set_threshold_db(&app->detector, s.threshold_db);

  const rg_view_row& row = rg_view_row_of(s.view);
  rg_analysis_params& p = app->params;
  p.target_hz = s.lock ? rg_app_target_hz(app, s.lock_midi) : 0.0;
  p.prefer_ringing = s.auto_pick == 0;
  const rg_analysis_params d = rg_analysis_params_or_defaults(nullptr);
  p.min_hz = d.min_hz;
  p.max_hz = d.max_hz;
  p.prefer_fundamental = 0;
  p.check_close = row.bar;
  p.skip_contact = p.check_close && s.ignore_contact;
  p.strength_only = 0;
  if (row.settle) row.settle(app, &p);
  app->timp.attack_skip_s = s.timpani_attack_skip_ms / 1000.0;
  rg_app_tone_publish(app);  // the output's callback reads the tone's settings only as published

  // How long a capture may run: struck metal listens for its set time, a
  // long-sustaining bar for 1.5 s; otherwise the detector decides.
  rg_detector& det = app->detector;
  long limit = row.capture_limit ? row.capture_limit(app) : 0;
  if (limit > det.capacity) limit = det.capacity;
  det.capture_limit = static_cast<int>(limit);
  rg_detector_ring_onsets(&det, row.rings);

  // A reading that already holds as many taps as now asked for is finished
  // with; so is one begun in the other bar mode.
  rg_reading& r = app->reading;
  if (!r.complete && r.taps_collected > 0 && r.taps_collected >= rg_app_per_reading(app)) rg_app_reset_block(app);
  if (r.taps_collected > 0 && r.multi != row.multi) rg_app_reset_block(app);
}

void rg_app_refresh_limits(rg_app* app) {
  if (!app) return;
  const rg_settings& s = app->settings;
  app->long_sound_ms = s.long_sound_s * 1000;
  app->reso_long_sound_ms = s.reso_long_sound_s * 1000;
  app->multi_select = s.multi_select;
  app->expect_mode2_semis = s.expect_mode2_semis;
  app->expect_mode3_semis = s.expect_mode3_semis;
}

void rg_app_set_clock(rg_app* app, int on, double cents) {
  if (!app) return;
  if (!on || !std::isfinite(cents)) {
    app->clock_state = RG_CLOCK_NONE;
    app->clock_cents = 0.0;
    app->clock_ratio = 1.0;
    return;
  }
  app->clock_cents = cents;
  double mag = std::fabs(cents);
  if (app->clock_state == RG_CLOCK_NONE && mag <= 10.0) {
    char text[RG_MESSAGE_BYTES];
    if (mag < 0.05)
      std::snprintf(text, sizeof text, "Input clock checked: exact");
    else
      std::snprintf(text, sizeof text, "Input clock checked: %.1f c %s " RG_EM_DASH " readings are corrected for it",
                    mag, cents < 0 ? "slow" : "fast");
    rg_app_message(app, text);
  }
  if (mag <= 10.0) {
    app->clock_state = RG_CLOCK_CORRECTED;
    app->clock_ratio = std::exp2(cents / 1200.0);
  } else {
    app->clock_state = RG_CLOCK_TOO_FAR;
    app->clock_ratio = 1.0;
  }
}

void rg_app_reset_block(rg_app* app) {
  if (!app) return;
  std::memset(&app->reading, 0, sizeof app->reading);
  app->reading.multi = rg_view_row_of(app->settings.view).multi;
}

int rg_app_last_tap_room(rg_app* app, int n) {
  if (!app) return 0;
  app->last_tap_len = 0;
  if (n > app->last_tap_cap) {
    delete[] app->last_tap;
    app->last_tap = new (std::nothrow) float[n];
    app->last_tap_cap = app->last_tap ? n : 0;
  }
  return app->last_tap && n <= app->last_tap_cap;
}

int rg_app_long_bars(const rg_app* app) {
  if (!app || !app->settings.bar_long_sustain) return 0;
  return rg_view_row_of(app->settings.view).bar;
}

int32_t* rg_app_per_reading_ptr(rg_app* app) { return app ? rg_settings_per_reading_ptr(&app->settings) : nullptr; }

int rg_app_per_reading(const rg_app* app) {
  if (!app) return 1;
  int v = *rg_app_per_reading_ptr(const_cast<rg_app*>(app));
  return v < 2 ? 1 : v;
}
