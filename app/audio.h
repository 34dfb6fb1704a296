// Ringora's sound devices: the input that captures taps into the ring, the
// output that plays reference tones, the device lists, and the check every
// 2 s that follows unplugged, returning and changed devices, recovers from a
// restarted sound server and measures the input's real sample clock.
//
//   rg_audio a;                       // one per program, lives in the shell
//   rg_audio_start(&a, &app, null_backend, settings_path);
//   rg_audio_choose_input(&a, 1);     // at start-up
//   ... each pass: rg_audio_drain(&a); every 2 s: rg_audio_check(&a, now_ms);
//   rg_audio_stop(&a);
//
// Every call that waits for the sound server runs on a helper thread with a
// deadline (server_call.h): a device that does not let go is left behind
// with a message, a server that does not answer is probed in the background
// until it does, and the main loop goes on. A device's callbacks pass a gate
// that is shut before the device is closed, so a device left behind can
// never reach the ring, the clock or the engine again.
//
// The capture callback runs on the audio thread and only writes the ring
// and the clock (under a spin lock); the tone callback only runs the tone
// generator (engine/tone.h); everything else is main-thread.
#pragma once

#include <cstdint>

#include "app/clock.h"
#include "app/devices.h"
#include "app/server_call.h"
#include "app/shell_core.h"
#include "miniaudio.h"

struct rg_app;
struct rg_audio_context;  // a miniaudio context, kept while a device made on it lives
struct rg_audio_device;   // an open device with its gate

constexpr int RG_WARNING_BYTES = 420;

struct rg_audio {
  rg_app* app = nullptr;
  const char* settings_path = nullptr;  // where a choice of device is saved

  bool null_backend = false;
  rg_audio_context* context = nullptr;
  bool context_up = false;
  int deadline_ms = 2000;     // the longest the main loop waits for the server in one call
  bool server_stuck = false;  // a call was given up: no more calls until the probe answers
  rg_server_call probe;       // a context being made in the background meanwhile
  rg_audio_context* probe_context = nullptr;
  int failed_checks = 0;  // checks in a row that ended without an open input
  // While the server stays away the context is made anew ever less often:
  // the wait after a remake doubles from 2 s to 30 s, and is 0 once an
  // input is open again.
  uint32_t remade_ms = 0;
  uint32_t remake_wait_ms = 0;

  rg_device_list inputs;
  rg_device_list outputs;
  char change_text[RG_CHANGE_TEXT] = {};

  // Input.
  rg_audio_device* input = nullptr;
  int input_index = 0;
  bool input_open = false;
  char device_name[RG_DEVICE_TEXT] = {};
  char clock_device_name[RG_DEVICE_TEXT] = {};
  bool missing = false;
  bool clock_warned = false;
  char warning[RG_WARNING_BYTES] = {};
  uint32_t warning_ms = 0;
  bool warning_shown = false;               // the input selector's warning border
  void (*input_warning)(int on) = nullptr;  // the screen's hooks, when it exists
  void (*refresh_inputs)() = nullptr;
  void (*message_posted)() = nullptr;  // told after every message posted here
  uint32_t written_at_check = 0;       // the ring's write index at the last check
  bool watched = false;                // the input was open at the last check
  int quiet_checks = 0;                // checks in a row it delivered nothing
  bool stalled = false;                // ... for too long: it counts as not started

  // Capture (shared with the audio thread).
  rg_ring ring;
  volatile ma_spinlock clock_lock = 0;
  rg_clock clock;
  double perf_freq = 1.0;  // performance-counter ticks per second
  double test_hz = 0.0;    // synthetic struck tone instead of the microphone
  double test_t = 0.0;     // its running time in seconds: a double, or the pitch drifts
  float test_buf[4096];
  // Further partials struck with the test tone (RG_TEST_INPUT=f1,f2,…).
  double test_more_hz[7] = {};
  int test_more = 0;

  // Output.
  rg_audio_device* output = nullptr;
  int output_index = 0;
  bool output_open = false;
  bool output_announce = false;    // lost, or reported not to open: its next opening is reported
  uint32_t output_message_ms = 0;  // when it was last reported not to open
  bool output_watched = false;     // it was open at the last check
  uint32_t output_calls_at_check = 0;
  int output_quiet = 0;  // checks in a row without a callback
};

// Create the context (only the null backend when asked) and the lists.
void rg_audio_start(rg_audio* a, rg_app* app, bool null_backend, const char* settings_path);
// Close both devices and let go of the context; a device that does not
// let go in time is left behind.
void rg_audio_stop(rg_audio* a);

// 1 when the server listed its devices; else the lists hold only entry 0.
int rg_audio_refresh_lists(rg_audio* a);
// Give up the context and make a new one (a restarted server needs it).
int rg_audio_remake_context(rg_audio* a);
int rg_audio_open_input(rg_audio* a, int index);
void rg_audio_choose_input(rg_audio* a, int startup);
void rg_audio_input_select(rg_audio* a, int index);
void rg_audio_close_input(rg_audio* a);

int rg_audio_open_output(rg_audio* a, int index);
void rg_audio_output_select(rg_audio* a, int index);
void rg_audio_close_output(rg_audio* a);
// Per pass: in the Reference tones view the tone output is opened (and a
// failure reported at most every 3 s); elsewhere it is closed once the tone
// has faded.
void rg_audio_tone_output(rg_audio* a, bool in_view, uint32_t now_ms);
// The output entry whose text is `name` (the last match), else 0.
int rg_audio_output_index_of(const rg_audio* a, const char* name);

// Move captured audio into the engine: at most 400 blocks of 480.
int rg_audio_drain(rg_audio* a);

// The device and clock check run every 2 s.
void rg_audio_check(rg_audio* a, uint32_t now_ms);
// Its clock half, given an estimate and its uncertainty: correction,
// warning and its clearing. A correction is applied only when the estimate
// stands clearly above its uncertainty; otherwise the clock counts as exact.
void rg_audio_clock_step(rg_audio* a, double cents, double uncertainty, uint32_t now_ms);
// The current input's clock estimate in cents; 0 when there is none.
int rg_audio_clock_estimate(rg_audio* a, double* cents, double* uncertainty = nullptr);
