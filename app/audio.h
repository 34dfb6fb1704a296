// Ringora's sound devices: the input that captures taps into the ring, the
// output that plays reference tones, the device lists, and the check every
// 2 s that follows unplugged, returning and changed devices and measures
// the input's real sample clock.
//
//   rg_audio a;                       // one per program, lives in the shell
//   rg_audio_start(&a, &app, null_backend, settings_path);
//   rg_audio_choose_input(&a, 1);     // at start-up
//   ... each pass: rg_audio_drain(&a); every 2 s: rg_audio_check(&a, now_ms);
//   rg_audio_stop(&a);
//
// The capture callback runs on the audio thread and only writes the ring
// and the clock sums (under a spin lock); everything else is main-thread.
#pragma once

#include <cstdint>

#include "app/devices.h"
#include "app/shell_core.h"
#include "miniaudio.h"

struct rg_app;

constexpr int RG_WARNING_BYTES = 420;

struct rg_audio {
  rg_app* app = nullptr;
  const char* settings_path = nullptr;  // where a choice of device is saved

  ma_context context;
  bool context_up = false;

  rg_device_list inputs;
  rg_device_list outputs;
  char change_text[RG_CHANGE_TEXT] = {};

  // Input.
  ma_device input;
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

  // Capture (shared with the audio thread).
  rg_ring ring;
  volatile ma_spinlock clock_lock = 0;
  rg_clock_sums clock;
  double perf_freq = 1.0;  // performance-counter ticks per second
  double test_hz = 0.0;    // synthetic struck tone instead of the microphone
  double test_t = 0.0;     // its running time in seconds: a double, or the pitch drifts
  float test_buf[4096];
  // Further partials struck with the test tone (RG_TEST_INPUT=f1,f2,…).
  double test_more_hz[7] = {};
  int test_more = 0;

  // Output.
  ma_device output;
  int output_index = 0;
  bool output_open = false;
};

// Create the context (only the null backend when asked) and the lists.
void rg_audio_start(rg_audio* a, rg_app* app, bool null_backend, const char* settings_path);
void rg_audio_stop(rg_audio* a);

void rg_audio_refresh_lists(rg_audio* a);
int rg_audio_open_input(rg_audio* a, int index);
void rg_audio_choose_input(rg_audio* a, int startup);
void rg_audio_input_select(rg_audio* a, int index);
void rg_audio_close_input(rg_audio* a);

int rg_audio_open_output(rg_audio* a, int index);
void rg_audio_output_select(rg_audio* a, int index);
void rg_audio_close_output(rg_audio* a);
// The output entry whose text is `name` (the last match), else 0.
int rg_audio_output_index_of(const rg_audio* a, const char* name);

// Move captured audio into the engine: at most 400 blocks of 480.
int rg_audio_drain(rg_audio* a);

// The device and clock check run every 2 s.
void rg_audio_check(rg_audio* a, uint32_t now_ms);
// Its clock half, given an estimate: correction, warning and its clearing.
void rg_audio_clock_step(rg_audio* a, double cents, uint32_t now_ms);
// The current clock estimate in cents; 0 when there is none.
int rg_audio_clock_estimate(rg_audio* a, double* cents);
