// Tap readings: one to five taps that must agree make one reading.
//
// Each analysed tap of Bar tune, Resonator tune and Drum head tune comes to
// `rg_app_tap_analysed`, which decides whether it counts (with a message
// saying why not), keeps it in the reading being collected and, once the
// reading has its taps, finds the largest group that agrees within 50
// cents: the reading is that group's geometric mean, its spread in cents
// and its stretched note; in Multi-tone, the up to three modes the taps
// share. The agreement rule and its wording are shared with struck metal.
#pragma once

#include <cstddef>

#include "analysis/records.h"

struct rg_app;
struct rg_reading;

// The agreement rule on up to five frequencies: sets used[i] for the members
// of the largest group within `tolerance` cents and returns its size; 0 when
// no two agree or no group is a clear majority.
int rg_agree_within(const double* values, int count, int* used, double tolerance);
int rg_agree(const double* values, int count, int* used);

// The message for an agreement result: "2 of 3 taps used: …" or "The taps
// disagree …". Returns 0 (and an empty text) when every value was used.
int rg_agree_text(char* out, size_t size, int used, int count, const char* noun, double tolerance);

// 1 when an analysed tap would count: the rules rg_app_tap_analysed applies,
// with nothing posted or kept.
int rg_app_tap_would_count(const rg_app* app, const rg_analysis* result, int mode_count, int multi);

// The reading as the readouts show it while a tap's early value stands: a
// copy of the reading (a fresh one when the tap will begin a new reading)
// with that tap in its next slot, not complete. Returns the slot of the tap
// in progress, or -1 when no early value stands (out is then the reading).
int rg_app_early_reading(const rg_app* app, rg_reading* out);

// One analysed tap; modes and mode_count are the Multi-tone analysis (multi 1).
void rg_app_tap_analysed(rg_app* app, const rg_analysis* result, const rg_analysis* modes, int mode_count, int multi);
