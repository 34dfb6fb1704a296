// A set of bars, bells or pans: each file's last reading, as the text and
// JSON forms print it, kept for the CSV and the tuning chart that show the
// whole set at once.
//
//   rg_set set;
//   rg_set_begin(&set, settings, "multi");
//   rg_set_row& row = set.rows.emplace_back();
//   row.file = name;
//   rg_set_take_reading(app, &row);  // each time a reading completes
#pragma once

#include <string>
#include <vector>

struct rg_app;
struct rg_settings;

// One mode of a reading: for Multi-tone the reading's modes in order, for
// the struck metals the pattern's named partials (plates: the shared modes).
struct rg_set_mode {
  double hz = 0;     // 0: the mode was not heard
  std::string note;  // "C♯5"
  double cents = 0;
  double ratio = 0;   // to the reading's first mode; 0 when either is missing
  double target = 0;  // the view's ratio for this mode; 0 when it has none
  std::string role;   // the partial's name ("nominal"); empty for plain modes
};

struct rg_set_row {
  std::string file;
  bool have = false;  // a reading was made
  double hz = 0;      // the main readout's frequency
  std::string note;
  int midi = 0;
  double cents = 0;
  std::vector<rg_set_mode> modes;  // empty for the one-pitch views
  bool readable = true;            // false: the file could not be read
  bool made = false;               // a reading was completed, with a value or without
  std::string why;                 // no reading, or not readable: why
};

// What the readings were measured against, so that a set kept for later
// still says what its cents mean.
struct rg_set {
  std::string view;  // the command's name of the view ("multi", "church")
  bool has_modes = false;
  double a4_hz = 440.0;  // the main tuning standard
  bool stretch_on = false;
  std::string stretch_table;  // the table's file as given; empty when none was read
  std::string version;        // the command's version
  std::vector<rg_set_row> rows;
};

// A row's state as the CSV's status column says it: "read", "no reading"
// or "not readable".
const char* rg_set_status(const rg_set_row& row);

// The main standard as the basis gives it: "440.0", or every digit that a
// finer value needs ("441.25").
std::string rg_set_a4_text(double a4_hz);

// Starts a set for the view the settings choose, with their A4 and stretch.
void rg_set_begin(rg_set* set, const rg_settings& settings, const char* view_name);

// Each in its own view, with the view's result in hertz (rg_app_result_hz):
// the bar views' completed reading (Single, Multi-tone, Resonator, Drum).
void rg_set_take_reading(const rg_app* app, rg_set_row* row);
// A struck-metal strike: taken when the reading is complete.
void rg_set_take_strike(const rg_app* app, rg_set_row* row);
// The Sustained tune view's shown value.
void rg_set_take_live(const rg_app* app, rg_set_row* row);
// The Timpani tune view's strike reading, each time it is made or changes.
void rg_set_take_timpani(const rg_app* app, rg_set_row* row);

// The name of a struck-metal pattern slot, as the JSON form's keys have it
// ("nominal", "upper_fifth"); nullptr for a slot without a role.
const char* rg_set_partial_name(int kind, int slot);

// What a struck-metal kind's reading names ("heard pitch", "church bell
// pattern"), as "no …" says it when a reading has none.
const char* rg_set_metal_what(int kind);

// Formats v with fmt into b; a value that rounds to zero from below is
// written as zero ("0.0000", not "-0.0000"), as every output form shows it.
void rg_set_format(char* b, size_t size, const char* fmt, double v);
