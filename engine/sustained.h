// Sustained tune: a held note followed live.
//
// While the view is shown every sample of the work buffer goes into a ring
// holding the last half second. Every tenth of a second (a hop) the ring's
// peak is compared with the threshold; while the sound stays above it, the
// most recent stretch of sound (0.12 to 0.5 s) is analysed as one steady
// tone (`held_note`: its note by the harmonic evidence of the peaks, its
// frequency the mean over the window, so a vibrato or a glide still reads).
// A tone that fits only fairly counts once the hop before it heard the same
// note: heard once, it may be noise that fitted by chance. Each such tone goes into a
// 6 s history; the value to
// show is the latest frequency ("fast") or the geometric mean over
// `live_average_ms` ("steady"), walked back only through values within 50
// cents, with the spread over the last second. The shown value follows the
// average every `live_display_ms`, and at once when a new note starts.
//
//   rg_app_live_clear(app);               // entering the view, or "Clear"
//   rg_app_audio(app, block, 480);        // hops and analyses happen inside
//   if (app->live.serial != seen) { ... app->live.shown_hz ... }
#pragma once

#include <cstdint>

struct rg_app;
struct rg_job;

// The display intervals the settings panel offers, in ms.
constexpr int rg_live_disp_ms[4] = {100, 250, 500, 1000};

constexpr int RG_LIVE_HISTORY = 60;  // 6 s of hops

// Follower states.
enum rg_live_state : int {
  RG_LIVE_SILENCE = 0,
  RG_LIVE_TONE = 1,
  RG_LIVE_NO_TONE = 2,     // sound, but no clear tone
  RG_LIVE_HEARD_ONCE = 3,  // a fair tone, not yet heard again at the next hop
  RG_LIVE_OVERLOAD = 4,    // sound that clipped too much to be measured
};

// The sustained member group of rg_app.
struct rg_live {
  float* ring;  // the last half second of the work buffer's samples
  float* copy;  // the samples handed to one analysis
  int ring_len;
  int write;                        // next index written in the ring
  int fill;                         // samples in the ring, up to ring_len
  int hop_count;                    // samples since the last hop
  int held;                         // samples the current sound has stayed above the threshold
  float peak;                       // largest |sample| since the last hop
  int tone;                         // the last analysis found a clear tone
  int had_note;                     // a clear tone was found since the view was cleared
  int state;                        // rg_live_state
  double history[RG_LIVE_HISTORY];  // one value per hop, newest last; 0 = none
  double candidate_hz;              // the last hop's clear tone, shown or not; 0 = none
  double latest_hz;
  double latest_quality;
  double latest_window_s;  // the time the latest value describes,
  double latest_lag_s;     // ending this long before its hop
  double average_hz;       // fast: the latest; steady: the average
  double shown_hz;         // the value the view displays
  int display_count;       // hops since the shown value last changed
  double spread;           // cents, over the last up to 10 consistent values
  int hop_serial;          // incremented at each hop
  int serial;              // incremented at each hop and each result: redraw
};

// Forget the note (entering the view, "Clear"): a result still on its way is
// dropped, the history and every value are cleared.
void rg_app_live_clear(rg_app* app);

// The view's processing of n samples of the work buffer: the ring, the hops
// and each hop's analysis, run at once.
void rg_app_live_audio(rg_app* app, const float* work, int n);

// A finished single-tone job of this view: the history, the average, the
// spread and the shown value.
void rg_app_live_result(rg_app* app, const rg_job* job);

// Release the ring and the copy (a change of rate, the end).
void rg_app_live_free(rg_app* app);
