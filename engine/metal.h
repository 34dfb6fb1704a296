// Struck metal: tubular bells, church bells, crotales, pans and plates.
//
// Each strike in the metal view is captured for the listening time and
// analysed by one job (engine/pipeline.h): up to 16 clean modes lowest first
// (modes A), the 5 strongest (modes B) and a 940-point spectrum. The job's
// results come to `rg_app_metal_strike`, which keeps up to five strikes per
// reading. `rg_app_metal_rechoose` derives everything the view shows from the
// stored strikes: the modes of the latest strike that reach the floor (the
// red line), each strike's pattern (analysis/pattern.h) and strike note, the
// agreement of the strikes, the modes they share with their heard pitch
// (analysis/heard_pitch.h), and the reading's pattern and strike note. A
// change of floor, kind, weight or mode count re-evaluates the strikes
// already made without striking again:
//
//   *rg_app_floor_ptr(app) = -25.0f;
//   rg_app_metal_rechoose(app);
//   double note_hz = app->metal.metal_note;
#pragma once

#include <cstdint>

#include "analysis/heard_pitch.h"
#include "analysis/pattern.h"
#include "analysis/records.h"
#include "analysis/spectrum.h"
#include "engine/glyphs.h"

struct rg_app;

constexpr int RG_METAL_MODES_A = 16;  // clean modes, lowest first
constexpr int RG_METAL_MODES_B = 5;   // the strongest modes
constexpr int RG_METAL_STRIKES = 5;   // strikes in a reading
constexpr int RG_METAL_SHOWN = 5;     // modes listed and shared

// One strike of the reading, as the job measured it and rechoose judged it.
struct rg_metal_strike {
  int rejected;
  int a_count;
  double a_freq[RG_METAL_MODES_A];
  float a_raw_db[RG_METAL_MODES_A];
  float a_onset_db[RG_METAL_MODES_A];
  int b_count;
  double b_freq[RG_METAL_MODES_B];
  int list_count;  // the strike list: the modes it contributes to the consensus
  double list[RG_METAL_SHOWN];
  double slots[RG_PATTERN_SLOTS];  // frequency of each pattern slot, 0 = empty
  double note;                     // its strike note, 0 = none
  // Left out of the running value of an incomplete reading: more than 50
  // cents from the largest group of strikes that agree (nothing is rejected
  // before the reading is complete, but nothing is averaged across it either).
  int outside;
};

// A mode the strikes share.
struct rg_metal_mode {
  double freq_hz;
  double spread;  // cents
  int members;
};

// The struck-metal member group of rg_app.
struct rg_metal {
  // The latest job's modes with their levels in dB below the spectrum's peak.
  rg_analysis modes_a[RG_METAL_MODES_A];
  int modes_a_count;
  float raw_db[RG_METAL_MODES_A];    // largest spectrum value within a quarter tone
  float onset_db[RG_METAL_MODES_A];  // raw level corrected for the decay in the window
  rg_analysis modes_b[RG_METAL_MODES_B];
  int modes_b_count;

  // The last valid spectrum: point o at 30 · 2^(o / 100) Hz.
  float spectrum[RG_SPECTRUM_POINTS];
  int spectrum_valid;
  double spectrum_window_s;

  int metal_strikes;   // strikes in the reading (0 … 5)
  int metal_complete;  // the reading holds its strikes; the next starts a new one
  int metal_disagree;  // the complete reading's strikes disagree
  int metal_rejected;  // strikes the agreement rule left out
  // The complete reading has no reading because too few of its strikes had a
  // strike note (pattern kinds) or a mode on the red line (plates): the cause
  // is the red line or a missing partial, not strikes that disagree.
  int metal_unfound;
  rg_metal_strike strikes[RG_METAL_STRIKES];
  int last_strike_counted;  // the latest strike went into the reading

  // The modes of the latest strike that the view lists.
  int shown_count;
  rg_analysis shown[RG_METAL_SHOWN];

  int consensus_count;
  rg_metal_mode consensus[RG_METAL_SHOWN];
  rg_heard metal_heard;  // heard pitch of the consensus modes

  double metal_slots[RG_PATTERN_SLOTS];  // consensus frequency of each slot, 0 = none
  int metal_slot_counts[RG_PATTERN_SLOTS];
  double metal_note;         // the reading's strike note, 0 = none
  double metal_note_spread;  // cents; 0 with fewer than two notes
};

// The struck-metal job's analysis parameters: the view's, over the whole
// band, 3 s fitted, 16 candidates, a bell's long rings and split partials.
rg_analysis_params rg_app_metal_job_params(const rg_app* app);

// A strike the detector completed: the whole capture, with no long-sound
// check, is kept as the last tap and measured as one job of both mode sets
// and the spectrum.
void rg_app_metal_take(rg_app* app);

// A strike still ringing half a second after its onset: its early value
// (app.early, note_hz) from the samples captured so far, measured as the
// full strike is and judged as the reading judges a strike that were its
// only one, on a copy of the engine, so that the reading, the last tap and
// the messages stay exactly what the full analysis makes them. The full
// analysis at the end of the listening time takes its place.
void rg_app_metal_early(rg_app* app);

// A finished struck-metal job: modes A and B and, when valid, the spectrum
// with its window length in seconds. error is RG_ERR_CLIPPED when no mode
// was found because the strike clipped to the end of the listening time.
void rg_app_metal_strike(rg_app* app, const rg_analysis* modes_a, int na, const rg_analysis* modes_b, int nb,
                         const float* spectrum, int spectrum_valid, double window_s, int error = 0);

// What a reading without a pattern says, by kind: the view's status line and
// the engine's message use the same words. Plates have no pattern; theirs is
// the red line's.
inline constexpr const char* RG_METAL_UNFOUND_TEXT[] = {
    "No mode reaches the red line " RG_EM_DASH " drag it down",
    "No tube pattern found " RG_MIDDLE_DOT " lower the red line (Lowest)",
    "No church bell pattern found " RG_MIDDLE_DOT " lower the red line (Lowest)",
    "No crotale pattern found " RG_MIDDLE_DOT " lower the red line (Lowest)",
    "No pan note pattern found (its octave) " RG_MIDDLE_DOT " lower the red line",
};
const char* rg_metal_unfound_text(int kind);

// What the view's messages call the thing struck: "plate", "tube", "bell",
// "crotale" or "pan".
const char* rg_metal_struck_word(int kind);

// Rebuild everything from the stored strikes (after each strike, a drag of
// the red line, a change of the mode count or of strongest / lowest).
void rg_app_metal_rechoose(rg_app* app);
// The same, when the kind changes.
void rg_app_metal_rebell(rg_app* app);
// The strike notes again from the stored slots (the weight slider moved).
void rg_app_metal_retube(rg_app* app);
// Start afresh; a job in flight is dropped.
void rg_app_metal_clear(rg_app* app);

// The current kind's floor (dB) and strike-note weight (percent) settings.
float* rg_app_floor_ptr(rg_app* app);
int32_t* rg_app_bell_weight_ptr(rg_app* app);
// 1 when the view shows the red line: any kind but plates, or plates with "lowest".
int rg_app_metal_line(const rg_app* app);

// The strike note of tubular or church bells from their slot frequencies:
// an octave below slot 4, pulled by weight (0 … 100) towards the pitch of
// which slots 4 to 7 (6 for church bells) are harmonics 2 to 5. 0 when slot
// 4 is empty.
double rg_metal_weighted_note(const double slots[RG_PATTERN_SLOTS], int kind, int weight);

// The latest strike's mode at hz that rang as a split pair (its stronger
// component within a quarter tone of hz), or null; the screen and the
// offline command show its partner and beat beside the mode.
const rg_analysis* rg_metal_split_at(const rg_metal& m, double hz);
// The time from one beat of a split pair to the next, in seconds.
double rg_metal_beat_s(const rg_analysis& a);
