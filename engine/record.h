// The engine record, `rg_app`, and the records it is made of: what a file
// writer or reader may know of the engine (files/ includes this, not the
// engine's operations in engine/app.h). Every member is plain data, so that
// the record is cleared with memset and copied whole.
#pragma once

#include <cstdint>

#include "analysis/detector.h"
#include "analysis/records.h"
#include "engine/drum.h"
#include "engine/metal.h"
#include "engine/notes.h"
#include "engine/settings.h"
#include "engine/sustained.h"
#include "engine/timpani.h"

constexpr int RG_MESSAGE_BYTES = 128;
constexpr int RG_WORK_SAMPLES = 4096;
constexpr int RG_MAX_TAPS = 5;
constexpr int RG_TONE_PARTIALS = 32;  // the most partials a reference tone has

// The input clock correction's state.
enum rg_clock_state : int {
  RG_CLOCK_NONE = 0,       // no estimate yet (or the correction is off)
  RG_CLOCK_CORRECTED = 1,  // readings are corrected for it
  RG_CLOCK_TOO_FAR = 2,    // too far out to be a clock: not corrected
};

// What the last-tap audio holds; the saved tap's file follows it.
enum rg_tap_kind : int {
  RG_TAP_READING = 0,  // a bar, resonator or drum tap
  RG_TAP_TIMPANI = 3,  // a timpani strike
  RG_TAP_METAL = 4,    // a struck-metal strike
};

// One tap of the reading being collected.
struct rg_reading_tap {
  int used;
  double hz;
  rg_note note;
  float quality;
  int mode_count;
  double modes[3];
  float decay_ms;
  int rejected;
};

struct rg_reading_mode {
  double hz;
  double spread;  // cents
  int taps;
};

// The bar, resonator or drum reading: one to five taps that must agree.
struct rg_reading {
  rg_reading_tap taps[RG_MAX_TAPS];
  int taps_collected;
  int complete;
  double reading_hz;  // 0 when there is none
  rg_note reading_note;
  double spread;  // cents
  int no_reading;
  int rejected_count;
  int multi;
  int mode_count;
  rg_reading_mode modes[3];
};

// The value a tap shows while it still rings: half a second after its onset
// (or at its end, if that comes sooner) the view's analysis of what has been
// captured. It is shown until the tap ends, when the full analysis replaces
// it; it never enters the reading. A struck-metal strike's early value is
// its kind's note from the strike's first half second (note_hz), shown until
// the strike's full analysis after its listening time.
struct rg_early {
  int made;              // an early analysis was made for the tap at `onset`
  int shown;             // it stands on screen, in progress: it passed the tap's rules and the tap rings on
  int counts;            // it passed the rules a tap must pass to count
  int view;              // the view it was made in
  int64_t onset;         // the tap's onset among the samples given to the detector
  int64_t at;            // where it was made: when it was shown
  rg_analysis result;    // the main result
  rg_analysis modes[3];  // Multi-tone: the modes found
  int mode_count;
  double note_hz;  // struck metal: the strike note (the heard pitch for plates), 0 when it cannot tell
};

// The reference tone (engine/tone.h). The main thread writes the flags,
// the strike counter and what the generator plays (hz … volume, published
// from the settings); the output's callback writes everything from
// strikes_seen on. Each field both threads reach is read and written
// through an atomic reference on both sides, by the functions of
// engine/tone.h only. phase … carry are cleared together.
struct rg_tone_state {
  int on;       // latched on by Play
  int hold;     // Hold to play is held down
  int strikes;  // one more for every strike asked for
  double hz;    // the note's frequency, stretched where the stretch is on
  int kind;     // the timbre (rg_tone_kind)
  int volume;   // percent, 0 … 100
  int strikes_seen;
  double phase[RG_TONE_PARTIALS];  // radians, in the order of the partial list
  double env;                      // smoothed output gain
  double time;                     // seconds since the last strike (struck timbre)
  double carry[3];                 // levels of partials 1 … 3 when the last strike came
  double norm;                     // brings the waveform's peak to 1
  double norm_hz;
  int norm_kind;
  double norm_rate;
  float out_level_db;  // peak of the last block written, dB
};

struct rg_app {
  rg_settings settings;  // first member: every setting

  double fs;  // rate of the samples given to rg_app_audio

  // The tap detector and the tap-analysis parameters filled from the settings.
  rg_detector detector;
  rg_analysis_params params;

  // Working limits, refreshed from the settings by the settings panel.
  int long_sound_ms;
  int reso_long_sound_ms;
  int multi_select;
  int expect_mode2_semis;
  int expect_mode3_semis;

  // Input clock correction.
  double clock_ratio;  // 1.0 = no correction
  double clock_cents;
  int clock_state;  // rg_clock_state

  // Input meter and clipping detector.
  float level_db;
  int clipping;
  int clip_hold;      // samples left of the clipping display
  int flat_run;       // loud, nearly equal samples in a row
  float prev_sample;  // last raw input sample
  // Damaged input samples (rg_detector_damaged) are silenced before the
  // gain; a stretch of them is reported once, and it ends after some clean
  // input.
  int damage_episode;  // damage was reported and the input has not been clean since
  int damage_clean;    // clean samples since the last damaged one

  // The high-pass that takes a converter's DC offset out before the detector
  // and every view: its last input and output, and the rate it was started
  // at (a rate it was not started at starts it afresh from the next sample).
  double dc_in;
  double dc_out;
  double dc_rate;

  float* work;  // RG_WORK_SAMPLES floats: the chunk being processed

  // Copy of the most recently captured tap.
  float* last_tap;
  int last_tap_len;
  int last_tap_cap;
  int last_tap_kind;  // rg_tap_kind

  int8_t stretch[RG_STRETCH_SIZE];  // cents per MIDI note, 12 … 132 used

  rg_reading reading;

  // The last analysed tap, as the views show it.
  rg_analysis last_result;
  rg_analysis last_modes[3];
  int last_mode_count;
  int last_has_tone;
  int last_tap_counted;  // the last analysed tap went into the reading
  // Resonator tune: the ring of the last analysed tap whose Q no air has (a
  // tube's wall), shown beside the reading; valid 0 when it had none.
  rg_analysis reso_wall;
  // Samples given to the detector so far, and where the last analysed tap's
  // onset fell among them.
  int64_t samples_seen;
  int64_t last_tap_onset;
  // A rise the detector could not take, heard among samples_seen
  // [soft_rise_from, soft_rise_at]: it is told as a tap not taken only once
  // no tap has begun with it (a strike's own attack rises through it).
  // soft_rise_at is 0 when none waits.
  int64_t soft_rise_from;
  int64_t soft_rise_at;

  int reading_serial;
  // One more for each tap taken: a tap, strike or timpani strike whose audio
  // and measurement became the last tap. A re-judging of the same tap (a
  // weight, a red line, a tolerance moved) changes reading_serial, not this:
  // saving every tap follows this count, so each tap is saved once.
  int tap_serial;
  // The value of the tap still ringing; early_serial counts each early
  // analysis made and each value withdrawn (a change the readouts show that
  // is no tap of the reading: nothing is saved for it).
  rg_early early;
  int early_serial;
  char message[RG_MESSAGE_BYTES];
  int message_serial;
  // When set, handed every message as it is posted, in order (the message
  // line keeps only the latest). rg_app_init clears it.
  void (*message_hook)(void* user, const char* text);
  void* message_user;
  int job_serial;

  rg_metal metal;  // struck metal: modes, readings and spectrum
  rg_live live;    // the sustained follower (engine/sustained.h)
  rg_timp timp;    // the timpani engine (engine/timpani.h)

  rg_drum drum;                // Drum head tune: lugs, heads, rounds (engine/drum.h)
  rg_drum_filter drum_filter;  // its low-pass before the detector

  rg_tone_state tone;  // the reference tone's generator (engine/tone.h)
};
