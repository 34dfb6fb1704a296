// Drum head tune: the lug-by-lug workflow for the two heads of a drum.
//
// The user taps about an inch in from each tension rod (lug). A hit in the
// middle of the batter head names the drum's note; every lug of the batter,
// then of the resonant head, is tapped and brought even with the others,
// round after round; a last centre hit checks the note. The workflow keeps
// one reading per lug and head, a round counter per head (a lug turned more
// than 5 cents opens a new round: every other lug must be tapped again), and
// derives from them the phase 0 … 6, the lug to tap next, each head's target
// and the band in which the analysis looks for the next lug's tone.
//
// Readings come from the tap readings (engine/readings.h): each analysed
// tap calls rg_app_drum_tap, each completed reading rg_app_drum_reading.
// The screen reads the state and the queries, and its controls call the
// rg_app_drum_on_* actions (each posts its message; those returning 1 changed
// a setting, which the caller applies and saves):
//
//   rg_app_drum_advance(app);                   // entering the view
//   int p = rg_app_drum_phase(app);             // 0 … 6
//   int k = rg_app_drum_next(app);              // lug to tap, or -1
//   double d = rg_app_drum_dev(app, 0, k);      // its cents from the others
//
// Heads are 0 (batter, on top) and 1 (resonant); lugs are 0 … drum_lugs − 1,
// numbered from 1 wherever the user reads them.
#pragma once

#include <cstddef>

struct rg_app;

constexpr int RG_DRUM_HEADS = 2;
constexpr int RG_DRUM_MAX_LUGS = 16;

// The drum state (a member of rg_app).
struct rg_drum {
  double lug_hz[RG_DRUM_HEADS][RG_DRUM_MAX_LUGS];  // latest reading of each lug; 0 = none
  int sel_lug;                                     // the lug to tap next
  int tap_lug;                                     // lug of the reading being collected; -1 a centre hit
  int tap_head;                                    // its head
  double tap_target_hz;                            // its target when the tap was taken
  float lug_band_hz[2];                            // the lug band last handed to the analysis
  double centre_hit_hz;                            // the last accepted centre hit; 0 = none
  int centre_mode;                                 // the next reading is a centre hit
  double drum_note_hz;                             // the drum's note; 0 = not set
  double note_off_c;                               // cents of a centre hit that missed the note, lugs mapped
  int head_round[RG_DRUM_HEADS];                   // round counter of each head
  int lug_round[RG_DRUM_HEADS][RG_DRUM_MAX_LUGS];  // head_round when the lug was read
  int note_rounds;                                 // rounds of both heads at the last centre hit; -1 none
  int note_off;                                    // the note is off: every lug the same turn, then the middle
  int last_lug;                                    // lug of the last lug reading; -1 none
  int last_head;                                   // its head
  int moved_lug;                                   // lug whose re-tap was compared with its previous reading
  double moved_c;                                  // that change in cents
  double head_off_c[RG_DRUM_HEADS];                // cents the even head's average missed its target
  int recheck_lug[RG_DRUM_HEADS];                  // lug last asked to be retuned; -1 none
  int round_floor[RG_DRUM_HEADS];                  // readings of earlier rounds no longer count in the average
};

// The Drum head view's pre-filter: a 4th-order Butterworth low-pass at
// 2000 Hz, two biquad sections in series, made for one rate.
struct rg_drum_filter {
  double rate;     // the rate the coefficients were made for; 0 = none
  double c[2][5];  // b0, b1, b2, a1, a2 of each section
  double s[2][4];  // x1, x2, y1, y2 of each section
};

// Low-passes x[0 … n-1] in place at the rate fs, remaking the filter (and
// clearing its states) when fs is not the rate it was made for.
void rg_drum_lowpass(rg_drum_filter* f, float* x, int n, double fs);

// --- the workflow's operations ------------------------------------------------

// Starts on the next drum: every reading, the note and the rounds gone,
// batter head, centre hit next.
void rg_app_drum_clear(rg_app* app);
int rg_app_drum_measured(const rg_app* app, int head);
// Geometric mean of the head's lugs of the rounds that count (all measured
// lugs when none does); 0 without a reading.
double rg_app_drum_avg(const rg_app* app, int head);
// The aim of the batter lugs in cents: a drum sounding sharp of its note
// makes them read high, by at most half the tolerance.
double rg_app_drum_bias(const rg_app* app);
// The lug's cents from its head's average (for the batter less the aim); 0
// without readings.
double rg_app_drum_dev(const rg_app* app, int head, int lug);
// Lugs read before the head's round floor.
int rg_app_drum_round_left(const rg_app* app, int head);
// 1 when the lug was read in the head's current round.
int rg_app_drum_fresh(const rg_app* app, int head, int lug);
// Batter average over the last centre hit: 1 with *ratio, or 0 with 0.
int rg_app_drum_ratio(const rg_app* app, double* ratio);
// The lug target of the head in Hz; 0 when there is none.
double rg_app_drum_target(const rg_app* app, int head);
// Semitones of the resonant lugs above the batter's.
int rg_app_drum_reso_interval(const rg_app* app);
void rg_app_drum_step_reso(rg_app* app, int step);
// Re-derives the phase, the head, the next lug and the retune request.
void rg_app_drum_advance(rg_app* app);
// 1 when the head's lugs are all fresh and even and (resonant) on target.
int rg_app_drum_round_ok(const rg_app* app, int head);
int rg_app_drum_next_on(const rg_app* app, int head);
int rg_app_drum_next(const rg_app* app);
int rg_app_drum_phase(const rg_app* app);
void rg_app_drum_auto(rg_app* app, int head);
// Moves the drum's note a semitone up (direction > 0) or down (< 0), or by
// cents (direction 0).
void rg_app_drum_step_note(rg_app* app, int direction, int cents);
void rg_app_drum_select(rg_app* app, int lug);
// The band in which the next tap's lug tone is looked for; 0 and 0: none.
void rg_app_drum_lug_band(const rg_app* app, float* low, float* high);

// What that band is drawn from, as a message says it ("1.15–2.5 × the centre
// hit", "±350 c of the lugs read"); empty without a band.
void rg_app_drum_band_basis(const rg_app* app, char* out, size_t size);
// 1 when the lug is even with the others (|deviation| within drum_green_c).
int rg_app_drum_even(const rg_app* app, int head, int lug);

// --- hand-over from the tap readings --------------------------------------------

// An analysed tap in the Drum head view: which lug and head it belongs to.
void rg_app_drum_tap(rg_app* app);
// A completed reading of f Hz: a centre hit or a lug reading.
void rg_app_drum_reading(rg_app* app, double f);

// --- the view's control actions ---------------------------------------------------
// Each posts the message the user is given. Those returning int return 1
// when a setting changed: the caller applies the settings and saves them.

void rg_app_drum_on_clear(rg_app* app);
void rg_app_drum_on_centre(rg_app* app);  // the centre ring: centre hit on or off
void rg_app_drum_on_note(rg_app* app, int direction, int cents);
int rg_app_drum_on_lugs(rg_app* app, int step);
int rg_app_drum_on_head(rg_app* app, int head);
// A new tolerance while the slider moves (saved when it is let go).
void rg_app_drum_on_green(rg_app* app, int cents);
int rg_app_drum_on_preset(rg_app* app, int preset);
int rg_app_drum_on_reso(rg_app* app, int step);
