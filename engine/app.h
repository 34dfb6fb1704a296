// The Ringora engine: one record, `rg_app`, holds all measuring state.
//
// The program start creates it once with `rg_app_init` at 48000 Hz, loads
// the settings into `settings`, applies them with `rg_app_apply_settings`,
// then hands every block of captured samples to `rg_app_audio`
// (engine/pipeline.h). What each view does is its row in engine/views.h; a
// view is entered with `rg_app_enter_view`. Everything the user must know is
// posted with `rg_app_message`; the screen redraws when a serial changes.
//
//   static rg_app app;
//   if (!rg_app_init(&app, 48000.0)) return 1;
//   rg_app_apply_settings(&app);
//   rg_app_audio(&app, block, 480);
//   rg_app_free(&app);
//
// The engine never touches a device, a window or a file; it runs on the
// main thread only.
#pragma once

#include "engine/record.h"

// Zero the record, store the defaults, make the work buffer and set the
// rate. Returns 0, with nothing held, when the work buffer or the detector
// cannot be had (no memory, or a rate the detector cannot use).
int rg_app_init(rg_app* app, double fs);
void rg_app_free(rg_app* app);

// Change the engine's sample rate; nothing happens when it is unchanged.
void rg_app_set_fs(rg_app* app, double fs);

// Validate the settings and bring the engine in line with them.
void rg_app_apply_settings(rg_app* app);

// Copy the working limits from the settings (long-sound limits in ms, the
// Multi-tone selection and expected places).
void rg_app_refresh_limits(rg_app* app);

// The input clock estimate: on = 0 switches the correction off.
void rg_app_set_clock(rg_app* app, int on, double cents);

// Post a message on the message line (at most 127 bytes are kept) and hand
// it to the message hook when one is set.
void rg_app_message(rg_app* app, const char* text);

// Room for n samples in last_tap, its length set to 0; 0 when the memory
// cannot be had. The buffer grows to the exact length when it is too small.
int rg_app_last_tap_room(rg_app* app, int n);

// Start a new bar reading.
void rg_app_reset_block(rg_app* app);

// 1 when long-sustaining bars are on in a Bar tune view.
int rg_app_long_bars(const rg_app* app);

// Taps per reading of the current view (a stored value below 2 counts as 1).
int rg_app_per_reading(const rg_app* app);
int32_t* rg_app_per_reading_ptr(rg_app* app);
