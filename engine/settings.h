// Ringora settings: every user choice the program keeps between runs.
//
// `rg_settings` holds one field per key of the settings file, named exactly
// as the key. `rg_settings_defaults`
// stores the values a new installation starts with; `rg_settings_validate`
// brings every field into its valid range and is run each time settings
// are loaded or applied, so the rest of the program can trust the ranges.
//
//   rg_settings s;
//   rg_settings_defaults(&s);
//   s.a4_hz = 500;            // out of range
//   rg_settings_validate(&s); // now 480
#pragma once

#include <cstdint>

// The working mode; the view drop-down maps its eleven entries onto these.
enum rg_view : int32_t {
  RG_VIEW_SINGLE = 0,
  RG_VIEW_MULTI = 1,
  RG_VIEW_RESONATOR = 2,
  RG_VIEW_SUSTAINED = 3,
  RG_VIEW_TIMPANI = 4,
  RG_VIEW_METALS = 5,
  RG_VIEW_DRUM = 6,
  RG_VIEW_REFERENCE = 7,
};
constexpr int RG_VIEW_COUNT = 8;

// The kinds of struck metal sharing the metal view.
enum metal_kind : int32_t {
  RG_METAL_PLATE = 0,
  RG_METAL_TUBE = 1,
  RG_METAL_CHURCH = 2,
  RG_METAL_CROTALE = 3,
  RG_METAL_PAN = 4,
};

constexpr int RG_NAME_BYTES = 64;  // input_name, output_name
constexpr int RG_STRETCH_FILE_BYTES = 260;

struct rg_settings {
  float threshold_db;
  float gain_db;
  int32_t taps_per_reading;
  int32_t reso_per_reading;
  int32_t metal_per_reading;
  int32_t lock;
  int32_t auto_pick;
  int32_t view;
  int32_t live_response;
  int32_t live_average_ms;
  int32_t live_display_ms;
  int32_t reso_method;
  int32_t lock_midi;
  double a4_hz;
  double a4_secondary_hz;
  char input_name[RG_NAME_BYTES];
  int32_t autosave;
  int32_t stretch_on;
  char stretch_file[RG_STRETCH_FILE_BYTES];
  int32_t stretch_edited;
  int32_t long_sound_s;
  int32_t bar_long_sustain;
  int32_t timpani_attack_skip_ms;
  int32_t ignore_contact;
  int32_t multi_select;
  int32_t expect_mode2_semis;
  int32_t expect_mode3_semis;
  int32_t reso_long_sound_s;
  int32_t timp_drum;
  int32_t timp_weight;
  int32_t timp_follow;
  int32_t metal_modes;
  int32_t metal_prefer;
  int32_t metal_listen_ms;
  int32_t drum_per_reading;
  int32_t drum_reso_semis;
  int32_t drum_reso_set;
  int32_t drum_green_c;
  int32_t drum_lugs;
  int32_t drum_head;
  int32_t drum_target;
  double drum_set_hz_batter;
  double drum_set_hz_resonant;
  int32_t drum_reso_preset;
  int32_t metal_bell_listen_ms;
  int32_t metal_kind;
  int32_t metal_tube_weight;
  float metal_tube_floor_db;
  float metal_church_floor_db;
  float metal_crot_floor_db;
  float metal_pan_floor_db;
  int32_t metal_church_weight;
  int32_t ref_note;
  int32_t ref_oct;
  int32_t ref_tone;
  int32_t out_volume;
  char output_name[RG_NAME_BYTES];
  float metal_floor_db;
  // The cut guide's bar: its size and thinnest allowed place in mm, and its
  // material (0 rosewood, 1 padauk, 2 maple, 3 aluminium, 4 brass).
  double cut_length_mm;
  double cut_width_mm;
  double cut_thickness_mm;
  double cut_min_mm;
  int32_t cut_material;
};

// Zero the record, then store every default.
void rg_settings_defaults(rg_settings* s);

// Bring every field into its valid range, in place. Text fields lose any
// control character (a line break in a device name must never reach the
// settings file) and always end in a terminating zero.
void rg_settings_validate(rg_settings* s);

// The taps-per-reading setting of the view the record is set to:
// reso_per_reading, metal_per_reading, drum_per_reading or taps_per_reading.
int32_t* rg_settings_per_reading_ptr(rg_settings* s);

// Copy text into a fixed field of `size` bytes: control characters are left
// out and an over-long text is cut at a UTF-8 character boundary.
void rg_settings_copy_text(char* dst, int size, const char* src);

// The same in place on a text field of `size` bytes (at most
// RG_STRETCH_FILE_BYTES), which may arrive without a terminator; the bytes
// after the text are zeroed.
void rg_settings_clean_text(char* field, int size);
