#include "app/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "app/host_files.h"
#include "app/miniaudio_guard.h"
#include "engine/app.h"
#include "engine/glyphs.h"
#include "engine/pipeline.h"
#include "engine/tone.h"

// A context lives while the shell holds it or a device made on it lives:
// a device left behind keeps its context, which is then never let go.
struct rg_audio_context {
  ma_context ctx;
  std::atomic<int> refs{1};
  bool up = false;
  bool null_backend = false;
};

// A device and the gate its callbacks pass: shut, they return at once and
// never touch the shell again.
struct rg_audio_device {
  ma_device dev;
  ma_device_config cfg;
  ma_device_id id;  // a copy: the lists may be rebuilt while the device opens
  rg_audio* owner = nullptr;
  rg_audio_context* context = nullptr;
  std::atomic<int> gate{0};
  std::atomic<int> inside{0};
  std::atomic<uint32_t> calls{0};  // callbacks that passed the gate
  bool ok = false;                 // made and started
  char name[RG_DEVICE_TEXT] = {};
};

namespace {

constexpr const char* kDefaultInput = "System default input";
constexpr const char* kDefaultOutput = "System default output";
constexpr int kWarningRepeatMs = 20000;
// Entry 0 reads "System default input – NAME": NAME starts at this byte.
constexpr int kDefaultNameAt = 25;
// Checks in a row without an open input before the context is made anew.
constexpr int kFailedChecksBeforeRemake = 1;
// The wait between remakes while they bring no input: it starts at the
// check's own 2 s and doubles up to this, so a server that is away for
// long is tried twice a minute, and one that restarts is found at once.
constexpr uint32_t kRemakeFirstWaitMs = 2000;
constexpr uint32_t kRemakeLongestWaitMs = 30000;
// Checks in a row a new input may stay silent before it counts as dead.
constexpr int kQuietChecksAtFirst = 3;
// The input's period. The tone output's is longer: miniaudio has PulseAudio
// keep a single period buffered, so 10 ms leaves a busy machine 10 ms of
// slack and the tone drops out (a click); 40 ms holds, and a reference tone
// needs no quicker start than that.
constexpr ma_uint32 kCapturePeriodMs = 10;
constexpr ma_uint32 kTonePeriodMs = 40;
// An output that cannot be opened is tried every pass but reported at most this often.
constexpr uint32_t kOutputRetryMs = 3000;
// An estimate is applied only when it stands this many uncertainties clear of 0.
constexpr double kClearly = 3.0;
// Corrections closer than this to the one applied are not worth a change.
constexpr double kClockStep = 0.02;

void post(rg_audio* a, const char* text) {
  if (!a->app) return;
  rg_app_message(a->app, text);
  if (a->message_posted) a->message_posted();
}

void show_warning(rg_audio* a, bool on) {
  a->warning_shown = on;
  if (a->input_warning) a->input_warning(on ? 1 : 0);
}

// The choice of device is kept; a settings file that cannot be written says
// so on the message line.
void save_settings(rg_audio* a) {
  if (a->app && a->settings_path) rg_host_save_settings(a->app, a->settings_path);
}

const char* input_text(const rg_audio* a, int i) {
  if (i < 0 || i >= a->inputs.count) i = 0;
  return a->inputs.entry[i].text;
}

const char* output_text(const rg_audio* a, int i) {
  if (i < 0 || i >= a->outputs.count) i = 0;
  return a->outputs.entry[i].text;
}

// --- contexts ---

void context_hold(rg_audio_context* c) { c->refs.fetch_add(1); }

void context_release(rg_audio_context* c) {
  if (!c || c->refs.fetch_sub(1) != 1) return;
  if (c->up) ma_context_uninit(&c->ctx);
  delete c;
}

void context_release_arg(void* c) { context_release(static_cast<rg_audio_context*>(c)); }

// The library's default backends try the sound servers before ALSA, so a
// server that is back is found again.
void make_context(void* arg) {
  auto* c = static_cast<rg_audio_context*>(arg);
  ma_backend only_null[] = {ma_backend_null};
  c->up =
      rg_miniaudio_context_init(c->null_backend ? only_null : nullptr, c->null_backend ? 1 : 0, &c->ctx) == MA_SUCCESS;
}

rg_audio_context* new_context(const rg_audio* a) {
  auto* c = new (std::nothrow) rg_audio_context();
  if (!c) return nullptr;
  c->null_backend = a->null_backend;
  return c;
}

void drop_context(rg_audio* a) {
  context_release(a->context);
  a->context = nullptr;
  a->context_up = false;
}

void adopt_context(rg_audio* a, rg_audio_context* c) {
  drop_context(a);
  a->context = c;
  a->context_up = true;
}

// A call given up: the server does not answer. Its context may be busy in
// the call for good, so it is let go, and nothing more is asked of the
// server until the probe gets an answer.
void server_gave_no_answer(rg_audio* a) {
  a->server_stuck = true;
  drop_context(a);
}

int server_run(rg_audio* a, void (*work)(void*), void (*orphan)(void*), void* arg, int deadline_ms) {
  const int r = rg_server_call_run(work, orphan, arg, deadline_ms);
  if (r == 0) server_gave_no_answer(a);
  return r;
}

// While the server does not answer, a context is made in the background;
// once that call returns, the server answers again.
void probe_server(rg_audio* a) {
  if (!a->server_stuck) return;
  if (!a->probe_context) {
    rg_audio_context* c = new_context(a);
    if (c && rg_server_call_start(&a->probe, make_context, context_release_arg, c))
      a->probe_context = c;
    else
      context_release(c);
    return;
  }
  if (!rg_server_call_wait(&a->probe, 0)) return;
  rg_audio_context* c = a->probe_context;
  a->probe_context = nullptr;
  a->server_stuck = false;
  if (c->up)
    adopt_context(a, c);
  else
    context_release(c);
}

void stop_probe(rg_audio* a) {
  if (!a->probe_context) return;
  if (!rg_server_call_abandon(&a->probe)) context_release(a->probe_context);
  a->probe_context = nullptr;
}

// --- devices ---

bool gate_enter(rg_audio_device* d) {
  d->inside.store(1);
  if (d->gate.load()) return true;
  d->inside.store(0);
  return false;
}

void gate_leave(rg_audio_device* d) { d->inside.store(0); }

// Once this returns no callback of the device is inside the gate or will
// pass it: the callback sets `inside` before it reads `gate`, this clears
// `gate` before it reads `inside`.
void gate_shut(rg_audio_device* d) {
  d->gate.store(0);
  while (d->inside.load()) std::this_thread::yield();
}

void capture_cb(ma_device* dev, void* out, const void* in, ma_uint32 frames) {
  (void)out;
  auto* d = static_cast<rg_audio_device*>(dev->pUserData);
  uint64_t now = SDL_GetPerformanceCounter();
  if (!in || !gate_enter(d)) return;
  rg_audio* a = d->owner;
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
  gate_leave(d);
}

// The tone output's callback: the generator writes the block (mono, as
// asked; spread over the channels should the device have more).
void tone_cb(ma_device* dev, void* out, const void* in, ma_uint32 frames) {
  (void)in;
  auto* d = static_cast<rg_audio_device*>(dev->pUserData);
  if (!out) return;
  auto* y = static_cast<float*>(out);
  const ma_uint32 channels = dev->playback.channels > 0 ? dev->playback.channels : 1;
  if (!gate_enter(d)) {
    std::memset(out, 0, sizeof(float) * frames * channels);
    return;
  }
  rg_app_tone_fill(d->owner->app, y, static_cast<int>(frames), dev->sampleRate);
  for (ma_uint32 i = frames; channels > 1 && i-- > 0;)
    for (ma_uint32 c = 0; c < channels; ++c) y[i * channels + c] = y[i];
  d->calls.fetch_add(1, std::memory_order_relaxed);
  gate_leave(d);
}

// miniaudio 0.11's PulseAudio backend keeps the server connection it made
// for a device that then failed to open: let go of it here, or every retry
// while an input is missing would leave one more client on the server.
void release_failed_open(rg_audio_device* d) {
#ifdef MA_SUPPORT_PULSEAUDIO
  ma_context& c = d->context->ctx;
  auto& pulse = d->dev.pulse;
  if (c.backend != ma_backend_pulseaudio || !pulse.pPulseContext) return;
  using call = void (*)(void*);
  reinterpret_cast<call>(c.pulse.pa_context_disconnect)(pulse.pPulseContext);
  reinterpret_cast<call>(c.pulse.pa_context_unref)(pulse.pPulseContext);
  if (pulse.pMainLoop) reinterpret_cast<call>(c.pulse.pa_mainloop_free)(pulse.pMainLoop);
  pulse.pPulseContext = pulse.pMainLoop = nullptr;
#else
  (void)d;
#endif
}

void open_device(void* arg) {
  auto* d = static_cast<rg_audio_device*>(arg);
  if (ma_device_init(&d->context->ctx, &d->cfg, &d->dev) != MA_SUCCESS) {
    release_failed_open(d);
    return;
  }
  if (ma_device_start(&d->dev) != MA_SUCCESS) {
    ma_device_uninit(&d->dev);
    return;
  }
  d->ok = true;
}

// Stop first: uninit alone does not stop the device, and waits for good on
// a device thread that sits in the server's poll.
void close_device(void* arg) {
  auto* d = static_cast<rg_audio_device*>(arg);
  ma_device_stop(&d->dev);
  ma_device_uninit(&d->dev);
}

void free_device(void* arg) {
  auto* d = static_cast<rg_audio_device*>(arg);
  context_release(d->context);
  delete d;
}

void open_device_orphan(void* arg) {
  auto* d = static_cast<rg_audio_device*>(arg);
  if (d->ok) close_device(d);
  free_device(d);
}

// Both devices run mono 32-bit float at 48000 Hz; entry 0
// (or an index outside the list) is the system default. Returns the
// device with its gate still shut, or null.
rg_audio_device* device_open(rg_audio* a, ma_device_type type, const rg_device_list& list, int i,
                             ma_device_data_proc cb) {
  if (!a->context || a->server_stuck) return nullptr;
  auto* d = new (std::nothrow) rg_audio_device();
  if (!d) return nullptr;
  d->owner = a;
  d->context = a->context;
  context_hold(d->context);
  rg_copy_cut(d->name, RG_DEVICE_TEXT, list.entry[(i > 0 && i < list.count) ? i : 0].text);
  const bool chosen = i > 0 && i < list.count;
  if (chosen) d->id = list.entry[i].id;
  d->cfg = ma_device_config_init(type);
  if (type == ma_device_type_capture) {
    d->cfg.capture.format = ma_format_f32;
    d->cfg.capture.channels = 1;
    d->cfg.capture.pDeviceID = chosen ? &d->id : nullptr;
  } else {
    d->cfg.playback.format = ma_format_f32;
    d->cfg.playback.channels = 1;
    d->cfg.playback.pDeviceID = chosen ? &d->id : nullptr;
  }
  // The sound server lists both streams under the program's name (a mixer
  // shows "Ringora" rather than the library's "miniaudio:0").
  d->cfg.pulse.pStreamNameCapture = "Ringora";
  d->cfg.pulse.pStreamNamePlayback = "Ringora";
  d->cfg.sampleRate = 48000;
  d->cfg.periodSizeInMilliseconds = type == ma_device_type_playback ? kTonePeriodMs : kCapturePeriodMs;
  d->cfg.dataCallback = cb;
  d->cfg.pUserData = d;
  const int r = server_run(a, open_device, open_device_orphan, d, a->deadline_ms);
  if (r == 1 && d->ok) return d;
  if (r != 0) free_device(d);  // a call given up frees it itself when it returns
  return nullptr;
}

void device_close(rg_audio* a, rg_audio_device* d) {
  gate_shut(d);
  char text[RG_MESSAGE_BYTES * 2];
  std::snprintf(text, sizeof text, "%s did not close in time " RG_EM_DASH " left it behind", d->name);
  // Once given up, the device belongs to its helper, which frees it when
  // the server answers at last; one that never got a helper runs on behind
  // its shut gate.
  const int r = server_run(a, close_device, free_device, d, a->server_stuck ? 0 : a->deadline_ms);
  if (r == 1)
    free_device(d);
  else
    post(a, text);
}

bool input_started(rg_audio* a) {
  return a->input_open && !a->stalled && ma_device_get_state(&a->input->dev) == ma_device_state_started;
}

// --- lists ---

struct list_job {
  rg_audio_context* context = nullptr;
  rg_device_list inputs, outputs;
  bool ok = false;
};

void list_devices(void* arg) {
  auto* j = static_cast<list_job*>(arg);
  ma_device_info* play = nullptr;
  ma_device_info* cap = nullptr;
  ma_uint32 nplay = 0, ncap = 0;
  if (ma_context_get_devices(&j->context->ctx, &play, &nplay, &cap, &ncap) != MA_SUCCESS) return;
  rg_device_list_build(&j->inputs, kDefaultInput, cap, static_cast<int>(ncap));
  rg_device_list_build(&j->outputs, kDefaultOutput, play, static_cast<int>(nplay));
  j->ok = true;
}

void free_list_job(void* arg) {
  auto* j = static_cast<list_job*>(arg);
  context_release(j->context);
  delete j;
}

void drain_sink(void* user, const float* block) { rg_app_audio(static_cast<rg_app*>(user), block, RG_BLOCK); }

}  // namespace

int rg_audio_refresh_lists(rg_audio* a) {
  int ok = 0;
  list_job* j = (a->context && !a->server_stuck) ? new (std::nothrow) list_job() : nullptr;
  if (j) {
    j->context = a->context;
    context_hold(j->context);
    if (server_run(a, list_devices, free_list_job, j, a->deadline_ms) == 0) j = nullptr;  // its helper frees it
  }
  if (j && j->ok) {
    a->inputs = j->inputs;
    a->outputs = j->outputs;
    ok = 1;
  } else {
    rg_device_list_build(&a->inputs, kDefaultInput, nullptr, 0);
    rg_device_list_build(&a->outputs, kDefaultOutput, nullptr, 0);
  }
  if (j) free_list_job(j);
  rg_device_change_text(&a->inputs, a->change_text, sizeof a->change_text);
  return ok;
}

int rg_audio_remake_context(rg_audio* a) {
  drop_context(a);
  if (a->server_stuck) return 0;
  rg_audio_context* c = new_context(a);
  if (!c) return 0;
  const int r = server_run(a, make_context, context_release_arg, c, a->deadline_ms);
  if (r == 0) return 0;  // its helper lets go of it
  if (r < 0 || !c->up) {
    context_release(c);
    return 0;
  }
  adopt_context(a, c);
  return 1;
}

void rg_audio_start(rg_audio* a, rg_app* app, bool null_backend, const char* settings_path) {
  a->app = app;
  a->settings_path = settings_path;
  a->null_backend = null_backend;
  rg_audio_remake_context(a);
  rg_audio_refresh_lists(a);
}

void rg_audio_close_input(rg_audio* a) {
  if (!a->input_open) return;
  device_close(a, a->input);
  a->input = nullptr;
  a->input_open = false;
}

int rg_audio_open_input(rg_audio* a, int i) {
  rg_audio_close_input(a);
  if (!a->context) return 0;
  if (!rg_ring_alloc(&a->ring)) return 0;
  // No callback of the last device can reach the ring or the clock any
  // more: both start afresh, and the new device's estimate is its own.
  rg_ring_reset(&a->ring);
  ma_spinlock_lock(&a->clock_lock);
  rg_clock_reset(&a->clock);
  ma_spinlock_unlock(&a->clock_lock);
  a->clock_warned = false;
  a->watched = false;
  a->stalled = false;
  a->quiet_checks = 0;
  rg_audio_device* d = device_open(a, ma_device_type_capture, a->inputs, i, capture_cb);
  if (!d) return 0;
  a->input = d;
  a->input_open = true;
  if (a->app) rg_app_set_fs(a->app, d->dev.sampleRate);
  rg_copy_cut(a->device_name, RG_DEVICE_TEXT, input_text(a, i <= 0 ? 0 : i));
  if (std::strcmp(a->device_name, a->clock_device_name) != 0) {
    if (a->app) rg_app_set_clock(a->app, 0, 0.0);
    rg_copy_cut(a->clock_device_name, RG_DEVICE_TEXT, a->device_name);
  }
  d->gate.store(1);
  return 1;
}

namespace {

// Choose input, timed by the caller's clock.
void choose_input(rg_audio* a, int startup, uint32_t now_ms) {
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
    // Told at once when it is news, else every 20 s like any standing
    // warning: a check that finds the input still missing does not repeat it.
    char warning[RG_WARNING_BYTES];
    std::snprintf(warning, sizeof warning, "Using %s " RG_EM_DASH " your %s is missing",
                  a->input_open ? input_text(a, pick) : "no input", s.input_name);
    if (std::strcmp(warning, a->warning) != 0 || static_cast<int32_t>(now_ms - a->warning_ms) > kWarningRepeatMs) {
      std::memcpy(a->warning, warning, sizeof warning);
      post(a, a->warning);
      a->warning_ms = now_ms;
    }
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

}  // namespace

void rg_audio_choose_input(rg_audio* a, int startup) { choose_input(a, startup, SDL_GetTicks()); }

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
    device_close(a, a->output);
    a->output = nullptr;
    a->output_open = false;
  }
  rg_app_tone_closed(a->app);
}

int rg_audio_open_output(rg_audio* a, int i) {
  rg_audio_close_output(a);
  a->output_watched = false;
  rg_audio_device* d = device_open(a, ma_device_type_playback, a->outputs, i, tone_cb);
  if (!d) return 0;
  a->output = d;
  a->output_open = true;
  d->gate.store(1);
  return 1;
}

void rg_audio_tone_output(rg_audio* a, bool in_view, uint32_t now_ms) {
  if (!in_view) {
    // Out of its view the output stays until the tone has faded.
    if (a->output_open && !(a->app && rg_app_tone_sounding(a->app))) rg_audio_close_output(a);
    a->output_announce = false;
    return;
  }
  if (a->output_open) return;
  char text[RG_MESSAGE_BYTES * 2];
  const char* name = output_text(a, a->output_index);
  if (rg_audio_open_output(a, a->output_index)) {
    if (a->output_announce) {
      std::snprintf(text, sizeof text, "Playing on %s", name);
      post(a, text);
    }
    a->output_announce = false;
  } else if (now_ms - a->output_message_ms > kOutputRetryMs) {
    std::snprintf(text, sizeof text, "Could not open %s " RG_EM_DASH " choose another output at the top left", name);
    post(a, text);
    a->output_message_ms = now_ms;
    a->output_announce = true;
  }
}

void rg_audio_output_select(rg_audio* a, int i) {
  if (!a->app) return;
  if (i < 0 || i >= a->outputs.count) i = 0;
  a->output_index = i;
  rg_audio_close_output(a);
  char text[RG_MESSAGE_BYTES * 2];
  a->output_announce = false;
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

int rg_audio_clock_estimate(rg_audio* a, double* cents, double* uncertainty) {
  if (!a->input_open) return 0;
  rg_clock_result copy;
  ma_spinlock_lock(&a->clock_lock);
  copy = a->clock.result;
  ma_spinlock_unlock(&a->clock_lock);
  return rg_clock_estimate(&copy, a->app ? a->app->fs : 48000.0, cents, uncertainty);
}

void rg_audio_clock_step(rg_audio* a, double d, double uncertainty, uint32_t now_ms) {
  rg_app* app = a->app;
  if (!app) return;
  const double applied = std::fabs(d) > kClearly * uncertainty ? d : 0.0;
  if (app->clock_state == RG_CLOCK_NONE || std::fabs(applied - app->clock_cents) >= kClockStep)
    rg_app_set_clock(app, 1, applied);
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

namespace {

// An output whose callbacks stopped coming, or that stopped, has died
// without a word (its sink went away, or the server with it): it is let go,
// and the main loop opens it again or says it cannot.
void watch_output(rg_audio* a) {
  if (!a->output_open) return;
  const uint32_t calls = a->output->calls.load(std::memory_order_relaxed);
  a->output_quiet = a->output_watched && calls == a->output_calls_at_check ? a->output_quiet + 1 : 0;
  a->output_watched = true;
  a->output_calls_at_check = calls;
  const bool stopped = ma_device_get_state(&a->output->dev) != ma_device_state_started;
  if (!stopped && a->output_quiet < (calls != 0 ? 1 : kQuietChecksAtFirst)) return;
  rg_audio_close_output(a);
  a->output_announce = true;
}

}  // namespace

void rg_audio_check(rg_audio* a, uint32_t now_ms) {
  watch_output(a);
  // An input that stopped delivering has died without a word (its source
  // went away, or the server with it): it counts as not started. A new one
  // is given longer, since a server may take a second or two to begin.
  const uint32_t written = a->ring.write.load(std::memory_order_acquire);
  if (a->input_open && a->watched) a->quiet_checks = written == a->written_at_check ? a->quiet_checks + 1 : 0;
  a->stalled = a->input_open && a->quiet_checks >= (written != 0 ? 1 : kQuietChecksAtFirst);

  probe_server(a);
  char before[RG_CHANGE_TEXT];
  std::memcpy(before, a->change_text, sizeof before);
  const int listed = rg_audio_refresh_lists(a);
  // A server that restarted is reached only through a new context.
  const bool remake_due = static_cast<int32_t>(now_ms - a->remade_ms) >= static_cast<int32_t>(a->remake_wait_ms);
  if (!a->server_stuck && (!listed || a->failed_checks >= kFailedChecksBeforeRemake) && remake_due) {
    if (rg_audio_remake_context(a)) rg_audio_refresh_lists(a);
    a->failed_checks = 0;
    a->remade_ms = now_ms;
    a->remake_wait_ms =
        a->remake_wait_ms == 0 ? kRemakeFirstWaitMs : std::min(2 * a->remake_wait_ms, kRemakeLongestWaitMs);
  }
  if (std::strcmp(before, a->change_text) != 0 || !input_started(a)) {
    choose_input(a, 0, now_ms);
    if (a->refresh_inputs) a->refresh_inputs();
  }
  a->failed_checks = a->input_open ? 0 : a->failed_checks + 1;
  if (a->input_open) a->remake_wait_ms = 0;
  a->watched = a->input_open;
  a->written_at_check = a->ring.write.load(std::memory_order_acquire);

  double d = 0, u = 0;
  if (rg_audio_clock_estimate(a, &d, &u)) rg_audio_clock_step(a, d, u, now_ms);

  // Signed: the warning may have been timed a little after this check began.
  if (a->warning[0] && static_cast<int32_t>(now_ms - a->warning_ms) > kWarningRepeatMs) {
    post(a, a->warning);
    a->warning_ms = now_ms;
  }
}

void rg_audio_stop(rg_audio* a) {
  rg_audio_close_input(a);
  rg_audio_close_output(a);
  stop_probe(a);
  drop_context(a);
  rg_ring_free(&a->ring);
}
