// Timpani tune: strikes found, measured, followed and blended.
//
// While the view is shown every input sample goes through a simple strike
// test (a 5 ms block 6 dB louder than the last 60 ms, above the threshold,
// at least 80 ms after the last strike), into a 2.5 s ring of raw input
// for the saved tap, and through the decimator into a 3 s ring at about
// 4000 Hz. Two thirds of a second after a strike the decimated sound from
// 0.3 s before it is measured (analysis/timp_strike.h) by one analysis job;
// then the ring is followed every 0.1 s while it sounds, the late sustain
// (0.6 to 1.2 s) is read once, and attack, middle and sustain are blended
// into the strike reading by the attack weighting, linearly in cents:
//
//   rg_app_timp_clear(app);              // entering the view, or "Clear"
//   rg_app_audio(app, block, 480);       // strikes are measured inside
//   if (app->timp.timp_serial != seen) { ... app->timp.strike_reading_hz ... }
//   app->settings.timp_weight = 70;
//   rg_app_timp_reweigh(app);            // the slider moved
//
// Counts of samples are 64-bit so that a view left open for days does not
// wrap them.
#pragma once

#include <cstdint>

#include "analysis/timp_strike.h"
#include "analysis/timp_tools.h"

struct rg_app;
struct rg_job;

constexpr int RG_TIMP_PEAK_BLOCKS = 12;  // 60 ms of 5 ms blocks

// timp_state
enum rg_timp_state : int {
  RG_TIMP_IDLE = 0,
  RG_TIMP_WAITING = 1,    // a strike waits for its measurement
  RG_TIMP_FOLLOWING = 2,  // a reading, the ring followed
  RG_TIMP_ENDED = 3,      // the ring ended, or following stopped
};

// timp_display: what the view shows.
enum rg_timp_display : int {
  RG_TIMP_SHOW_NOTHING = 0,
  RG_TIMP_SHOW_MEASURING = 1,
  RG_TIMP_SHOW_READING = 2,
  RG_TIMP_SHOW_ENDED = 3,
  RG_TIMP_SHOW_FAILED = 4,
};

// sustain_state
enum rg_timp_sustain : int {
  RG_TIMP_SUSTAIN_PENDING = 0,
  RG_TIMP_SUSTAIN_MEASURED = 1,
  RG_TIMP_SUSTAIN_NONE = 2,
};

// The timpani member group of rg_app.
struct rg_timp {
  rg_timp_dec timp_dec;  // built on first use at fs
  float* timp_ring;      // decimated samples, 3 s of them
  int timp_ring_size;
  int64_t timp_count;  // decimated samples written since set-up
  float* timp_work;    // timp_ring_size samples for the measurement and the follower
  float* timp_raw;     // the last 2.5 s of input, for the saved tap
  int timp_raw_size;
  int64_t timp_in_count;  // input samples seen since set-up
  int timp_hop;           // the strike test's 5 ms block
  int timp_block_n;
  float timp_block_peak;
  float timp_peaks[RG_TIMP_PEAK_BLOCKS];  // peaks of the last 12 blocks
  int timp_peak_next;
  float timp_ring_hold;      // the block peaks held, falling no faster than a ring's slowest decay
  int64_t timp_last_strike;  // input index where the last strike's block began
  int64_t timp_clip_at;      // input index of the last clipped sample, −1 none
  int timp_state;            // rg_timp_state
  int64_t timp_strike;       // decimated index of the last strike
  int64_t timp_origin;       // decimated index at which the last measured buffer began
  int timp_follow_n;         // decimated samples since the last follow step
  int timp_have_reading;
  int timp_display;                        // rg_timp_display
  rg_timp_result timp_reading;             // the last valid reading
  rg_timp_result timp_last;                // the last measurement, valid or not
  double followed_hz;                      // the ring as followed now
  double strike_reading_hz;                // the blended strike reading
  double middle_hz;                        // the measurement's settled note
  double sustain_late_hz;                  // 0 until measured
  int sustain_state;                       // rg_timp_sustain
  double timp_shares[3];                   // attack, middle, sustain in strike_reading_hz
  float timp_curve[RG_TIMP_CURVE_POINTS];  // at the times of rg_timp_curve_time
  int timp_snapshot_due;                   // the strike's audio is still to be kept
  int strike_at_sample;                    // the strike's index within the last-tap audio
  // What the last-tap audio holds when it is a timpani strike: one strike,
  // its measurement and where its block began (compared with reading_strike
  // to tell whether the blend shown is that strike's).
  rg_timp_result timp_saved;
  int64_t timp_saved_strike;
  int64_t timp_cut;  // while a newer strike is taken: its block's start, where the older one's audio ends; else −1
  int timp_serial;   // incremented whenever the view's content changes

  double attack_skip_s;    // from timpani_attack_skip_ms, each time the settings are applied
  int timp_reweigh_due;    // a new reading waits for its blend (done once the job is delivered)
  int64_t reading_strike;  // input index where the reading's strike block began
  int timp_measured;       // measurements delivered since set-up, valid or not
};

// The view's processing of n gain-scaled samples.
void rg_app_timp_audio(rg_app* app, const float* work, int n);

// Each block while another view is shown: a waiting strike is dropped,
// following stops and a measured strike whose audio was still to be kept is
// taken.
void rg_app_timp_away(rg_app* app);

// A clipped sample at position i of the chunk being processed, in the view.
void rg_app_timp_clip(rg_app* app, int i);

// Forget the reading (entering the view, "Clear"); a job on its way is dropped.
// A strike whose audio was still to be kept is taken first.
void rg_app_timp_clear(rg_app* app);

// Before "Save the last tap": when the reading shown waits for its ring to be
// complete before its audio is kept, the last-tap buffer gets that strike as
// heard so far, so that the file pair holds the strike the view shows. The
// strike is still taken (tap_serial) once, when its ring is complete.
void rg_app_timp_ready_to_save(rg_app* app);

// The strike reading again with the present attack weighting.
void rg_app_timp_reweigh(rg_app* app);

// The measurement job: measured again without the clip index when the
// first try fails.
void rg_work_timp(rg_job* job);

// A delivered measurement job.
void rg_app_timp_result(rg_app* app, const rg_job* job);

// The blend a delivered job asked for, done once.
void rg_app_timp_reweigh_due(rg_app* app);

// Release the decimator and every buffer (a change of rate, the end); the
// state goes back to idle.
void rg_app_timp_free(rg_app* app);

// The drum sizes' names and notes: "Any drum", "C2–C4"; 32" … 20". An
// index outside 0 … 5 reads as 0.
const char* rg_timp_drum_name(int index);
const char* rg_timp_drum_notes(int index);
