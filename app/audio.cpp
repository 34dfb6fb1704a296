#include "engine/glyphs.h"
#include "app/audio.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "files/settings_file.h"

namespace {

constexpr const char* kDefaultInput = "System default input";
constexpr const char* kDefaultOutput = "System default output";
constexpr int kWarningRepeatMs = 20000;
// Entry 0 reads "System default input – NAME": NAME starts at this byte.
constexpr int kDefaultNameAt = 25;

void post(rg_audio* a, const char* text) {
  if (a->app) rg_app_message(a->app, text);
}

void show_warning(rg_audio* a, bool on) {
  a->warning_shown = on;
  if (a->input_warning) a->input_warning(on ? 1 : 0);
}

void save_settings(rg_audio* a) {
  if (a->app && a->settings_path) rg_settings_save(a->app, a->settings_path);
}

bool input_started(rg_audio* a) { return a->input_open && ma_device_get_state(&a->input) == ma_device_state_started; }

const char* input_text(const rg_audio* a, int i) {
  if (i < 0 || i >= a->inputs.count) i = 0;
  return a->inputs.entry[i].text;
}

const char* output_text(const rg_audio* a, int i) {
  if (i < 0 || i >= a->outputs.count) i = 0;
  return a->outputs.entry[i].text;
}

void capture_cb(ma_device* dev, void* out, const void* in, ma_uint32 frames) {
  (void)out;
  rg_audio* a = static_cast<rg_audio*>(dev->pUserData);
  uint64_t now = SDL_GetPerformanceCounter();
  if (!in) return;
  const float* x = static_cast<const float*>(in);
  const double rate = dev->sampleRate > 0 ? dev->sampleRate : 48000.0;
  if (a->test_hz > 0 && frames <= 4096) {
    // A struck tone every 1.5 s with a little noise, for runs without a microphone.
    constexpr double two_pi = 6.283185307179586;
    for (ma_uint32 k = 0; k < frames; ++k) {
      double t = a->test_t;
      // Several partials share the one tone's level, so a struck bell or
      // plate can stand in for the microphone too.
      double s = std::sin(two_pi * a->test_hz * t);
      for (int p = 0; p < a->test_more; ++p) s += std::sin(two_pi * a->test_more_hz[p] * t);
      double v = s / (1 + a->test_more) * 0.5 * std::exp(-4.0 * std::fmod(t, 1.5)) +
                 ((std::rand() % 2001) - 1000) * 0.0001 / 1000.0;
      a->test_buf[k] = static_cast<float>(v);
      a->test_t += 1.0 / rate;
    }
    x = a->test_buf;
  }
  rg_ring_put(&a->ring, x, frames);
  ma_spinlock_lock(&a->clock_lock);
  rg_clock_add(&a->clock, now, a->perf_freq, frames, rate);
  ma_spinlock_unlock(&a->clock_lock);
}

void tone_cb(ma_device* dev, void* out, const void* in, ma_uint32 frames) {
  (void)in;
  // The tone generator fills this once it exists; until then, silence.
  if (out) std::memset(out, 0, sizeof(float) * frames * dev->playback.channels);
}

// Both devices run mono 32-bit float at 48000 Hz in 10 ms periods; entry 0
// (or an index outside the list) is the system default.
ma_device_config device_config(rg_audio* a, ma_device_type type, const rg_device_list& list, int i,
                               ma_device_data_proc cb) {
  ma_device_config cfg = ma_device_config_init(type);
  const ma_device_id* id = (i > 0 && i < list.count) ? &list.entry[i].id : nullptr;
  if (type == ma_device_type_capture) {
    cfg.capture.format = ma_format_f32;
    cfg.capture.channels = 1;
    cfg.capture.pDeviceID = id;
  } else {
    cfg.playback.format = ma_format_f32;
    cfg.playback.channels = 1;
    cfg.playback.pDeviceID = id;
  }
  cfg.sampleRate = 48000;
  cfg.periodSizeInMilliseconds = 10;
  cfg.dataCallback = cb;
  cfg.pUserData = a;
  return cfg;
}

void drain_sink(void* user, const float* block) { rg_app_audio(static_cast<rg_app*>(user), block, RG_BLOCK); }

}  // namespace

void rg_audio_refresh_lists(rg_audio* a) {
  ma_device_info* play = nullptr;
  ma_device_info* cap = nullptr;
  ma_uint32 nplay = 0, ncap = 0;
  if (!a->context_up || ma_context_get_devices(&a->context, &play, &nplay, &cap, &ncap) != MA_SUCCESS) {
    play = cap = nullptr;
    nplay = ncap = 0;
  }
  rg_device_list_build(&a->inputs, kDefaultInput, cap, static_cast<int>(ncap));
  rg_device_list_build(&a->outputs, kDefaultOutput, play, static_cast<int>(nplay));
  rg_device_change_text(&a->inputs, a->change_text, sizeof a->change_text);
}

void rg_audio_start(rg_audio* a, rg_app* app, bool null_backend, const char* settings_path) {
  a->app = app;
  a->settings_path = settings_path;
  ma_context_config cfg = ma_context_config_init();
  ma_backend only_null[] = {ma_backend_null};
  a->context_up =
      ma_context_init(null_backend ? only_null : nullptr, null_backend ? 1 : 0, &cfg, &a->context) == MA_SUCCESS;
  rg_audio_refresh_lists(a);
}

void rg_audio_close_input(rg_audio* a) {
  if (!a->input_open) return;
  ma_device_uninit(&a->input);
  a->input_open = false;
}

int rg_audio_open_input(rg_audio* a, int i) {
  rg_audio_close_input(a);
  if (!a->context_up) return 0;
  ma_device_config cfg = device_config(a, ma_device_type_capture, a->inputs, i, capture_cb);
  if (!rg_ring_alloc(&a->ring)) return 0;
  rg_ring_reset(&a->ring);
  ma_spinlock_lock(&a->clock_lock);
  a->clock.running = 0;
  ma_spinlock_unlock(&a->clock_lock);
  a->clock_warned = false;
  if (ma_device_init(&a->context, &cfg, &a->input) != MA_SUCCESS) return 0;
  if (ma_device_start(&a->input) != MA_SUCCESS) {
    ma_device_uninit(&a->input);
    return 0;
  }
  a->input_open = true;
  if (a->app) rg_app_set_fs(a->app, a->input.sampleRate);
  rg_copy_cut(a->device_name, RG_DEVICE_TEXT, input_text(a, i <= 0 ? 0 : i));
  if (std::strcmp(a->device_name, a->clock_device_name) != 0) {
    if (a->app) rg_app_set_clock(a->app, 0, 0.0);
    rg_copy_cut(a->clock_device_name, RG_DEVICE_TEXT, a->device_name);
  }
  return 1;
}

void rg_audio_choose_input(rg_audio* a, int startup) {
  if (!a->app) return;
  rg_settings& s = a->app->settings;
  char text[RG_MESSAGE_BYTES * 4];
  bool named = s.input_name[0] && std::strcmp(s.input_name, kDefaultInput) != 0;
  int found = -1;
  if (named)
    for (int i = 1; i < a->inputs.count; ++i)
      if (std::strcmp(a->inputs.entry[i].text, s.input_name) == 0) {
        found = i;
        break;
      }

  if (named && found < 0) {
    a->missing = true;
    int pick = 0;
    for (int i = 1; i < a->inputs.count; ++i)
      if (a->inputs.entry[i].is_default) {
        pick = i;
        break;
      }
    a->input_index = pick;
    if (!input_started(a) || std::strcmp(a->device_name, input_text(a, pick)) != 0) {
      if (rg_audio_open_input(a, pick)) rg_app_reset_block(a->app);
    }
    std::snprintf(a->warning, sizeof a->warning, "Using %s " RG_EM_DASH " your %s is missing",
                  a->input_open ? input_text(a, pick) : "no input", s.input_name);
    post(a, a->warning);
    a->warning_ms = SDL_GetTicks();
    show_warning(a, true);
    return;
  }

  int index = found >= 1 ? found : 0;
  a->input_index = index;
  if (!input_started(a) || std::strcmp(a->device_name, input_text(a, index)) != 0) {
    if (rg_audio_open_input(a, index)) {
      const char* entry = input_text(a, index);
      const char* zero = input_text(a, 0);
      if (a->missing)
        std::snprintf(text, sizeof text, "%s is back " RG_EM_DASH " listening on it again", entry);
      else if (startup || index != 0 || std::strlen(zero) < kDefaultNameAt + 1)
        std::snprintf(text, sizeof text, "Listening on %s (%.0f Hz)", entry, a->app->fs);
      else
        std::snprintf(text, sizeof text, "The system's default input changed " RG_EM_DASH " now listening on %s",
                      zero + kDefaultNameAt);
      rg_app_reset_block(a->app);
    } else {
      std::snprintf(text, sizeof text, "Could not open %s " RG_EM_DASH " choose another input above",
                    input_text(a, index));
    }
    post(a, text);
  }
  if (a->missing) {
    a->missing = false;
    a->warning[0] = '\0';
    show_warning(a, a->clock_warned);
  }
}

void rg_audio_input_select(rg_audio* a, int i) {
  if (!a->app) return;
  if (i < 0 || i >= a->inputs.count) i = 0;
  a->input_index = i;
  rg_settings_copy_text(a->app->settings.input_name, RG_NAME_BYTES, i == 0 ? kDefaultInput : input_text(a, i));
  char text[RG_MESSAGE_BYTES * 2];
  if (rg_audio_open_input(a, i))
    std::snprintf(text, sizeof text, "Listening on %s (%.0f Hz)", input_text(a, i), a->app->fs);
  else
    std::snprintf(text, sizeof text, "Could not open %s", input_text(a, i));
  a->missing = false;
  a->warning[0] = '\0';
  show_warning(a, a->clock_warned);
  rg_app_reset_block(a->app);
  post(a, text);
  save_settings(a);
}

void rg_audio_close_output(rg_audio* a) {
  if (a->output_open) {
    ma_device_uninit(&a->output);
    a->output_open = false;
  }
  if (a->app) a->app->out_level_db = -100.0f;
}

int rg_audio_open_output(rg_audio* a, int i) {
  rg_audio_close_output(a);
  if (!a->context_up) return 0;
  ma_device_config cfg = device_config(a, ma_device_type_playback, a->outputs, i, tone_cb);
  if (ma_device_init(&a->context, &cfg, &a->output) != MA_SUCCESS) return 0;
  if (ma_device_start(&a->output) != MA_SUCCESS) {
    ma_device_uninit(&a->output);
    return 0;
  }
  a->output_open = true;
  return 1;
}

void rg_audio_output_select(rg_audio* a, int i) {
  if (!a->app) return;
  if (i < 0 || i >= a->outputs.count) i = 0;
  a->output_index = i;
  rg_audio_close_output(a);
  char text[RG_MESSAGE_BYTES * 2];
  if (rg_audio_open_output(a, i))
    std::snprintf(text, sizeof text, "Playing on %s", output_text(a, i));
  else
    std::snprintf(text, sizeof text, "Could not open %s", output_text(a, i));
  rg_settings_copy_text(a->app->settings.output_name, RG_NAME_BYTES, i == 0 ? kDefaultOutput : output_text(a, i));
  post(a, text);
  save_settings(a);
}

int rg_audio_output_index_of(const rg_audio* a, const char* name) {
  int found = 0;
  if (!name || !name[0]) return 0;
  for (int i = 0; i < a->outputs.count; ++i)
    if (std::strcmp(a->outputs.entry[i].text, name) == 0) found = i;
  return found;
}

int rg_audio_drain(rg_audio* a) {
  if (!a->input_open || !a->app) return 0;
  return rg_ring_drain(&a->ring, RG_MAX_BLOCKS_PER_PASS, drain_sink, a->app);
}

int rg_audio_clock_estimate(rg_audio* a, double* cents) {
  rg_clock_sums copy;
  ma_spinlock_lock(&a->clock_lock);
  copy = a->clock;
  ma_spinlock_unlock(&a->clock_lock);
  return rg_clock_estimate(&copy, a->app ? a->app->fs : 48000.0, cents);
}

void rg_audio_clock_step(rg_audio* a, double d, uint32_t now_ms) {
  rg_app* app = a->app;
  if (!app) return;
  if (app->clock_state == 0 || std::fabs(d - app->clock_cents) >= 0.02) rg_app_set_clock(app, 1, d);
  if (std::fabs(d) > 10.0 && !a->clock_warned) {
    a->clock_warned = true;
    show_warning(a, true);
    if (!a->missing) {
      std::snprintf(a->warning, sizeof a->warning,
                    "%s: clock %.0f c %s " RG_EM_DASH " too far out to correct; use another input", a->device_name,
                    std::fabs(d), d > 0 ? "fast" : "slow");
      post(a, a->warning);
      a->warning_ms = now_ms;
    }
  } else if (a->clock_warned && std::fabs(d) < 8.0) {
    a->clock_warned = false;
    if (!a->missing) {
      a->warning[0] = '\0';
      show_warning(a, false);
    }
  }
}

void rg_audio_check(rg_audio* a, uint32_t now_ms) {
  char before[RG_CHANGE_TEXT];
  std::memcpy(before, a->change_text, sizeof before);
  rg_audio_refresh_lists(a);
  if (std::strcmp(before, a->change_text) != 0 || !input_started(a)) {
    rg_audio_choose_input(a, 0);
    if (a->refresh_inputs) a->refresh_inputs();
  }

  double d = 0;
  if (rg_audio_clock_estimate(a, &d)) rg_audio_clock_step(a, d, now_ms);

  if (a->warning[0] && now_ms - a->warning_ms > static_cast<uint32_t>(kWarningRepeatMs)) {
    post(a, a->warning);
    a->warning_ms = now_ms;
  }
}

void rg_audio_stop(rg_audio* a) {
  rg_audio_close_input(a);
  rg_audio_close_output(a);
  if (a->context_up) ma_context_uninit(&a->context);
  a->context_up = false;
  rg_ring_free(&a->ring);
}
