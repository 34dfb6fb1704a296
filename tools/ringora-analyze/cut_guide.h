// The cut guide in the command: from each Multi-tone reading of a bar, the
// bar model calibrated on the tapped mode 1, how far modes 2 and 3 of the
// model lie from the tapped ones, and the plan of cuts that brings the bar to
// its targets. The command's writer prints what this makes: one `model`
// event per reading, then one `cut` event per step; the profile after the
// last plan goes to a CSV file and the tuning curves to an SVG chart.
#pragma once

#include <string>
#include <vector>

#include "analysis/beam.h"

struct rg_app;

// The options as given.
struct rg_cut_guide_args {
  bool on = false;
  const char* bar = nullptr;       // LENGTH,WIDTH,THICKNESS in mm
  const char* material = nullptr;  // a preset's name, or E_GPA,DENSITY[,G_GPA]
  const char* profile = nullptr;   // x_mm,thickness_mm CSV
  const char* note = nullptr;      // mode 1's target note
  const char* ratios = nullptr;    // R2,R3
  const char* min = nullptr;       // thinnest, mm
  const char* profile_out = nullptr;
};

// True when key is one of the guide's options with a value; takes it.
bool rg_cut_guide_option(rg_cut_guide_args* args, const std::string& key, const char* value);

// What the guide works from, and the last plan made.
struct rg_cut_guide {
  rg_bar bar;  // as given, before calibration
  std::string material;
  int note_midi = -1;  // -1: the nearest note of the tapped mode 1
  double ratio2 = 4, ratio3 = 10;
  double min_mm = 0;
  bool planned = false;
  rg_bar calibrated;  // the bar of the last reading, calibrated
  rg_cut_plan plan;   // valid when the last reading gave one
};

// Reads the arguments; false with why filled (a sentence for the user).
bool rg_cut_guide_setup(const rg_cut_guide_args& args, rg_cut_guide* guide, std::string* why);

// One event for the writer: a name and its fields in order. A field is a
// JSON number (with its printf format, or null when not have), a string, or
// raw JSON; the text form is one line of its own.
struct rg_cut_field {
  const char* key;
  int kind;  // 0 number, 1 integer, 2 string, 3 raw JSON (key unused)
  double value;
  const char* fmt;
  std::string text;
  bool have;
};
struct rg_cut_event {
  const char* name;
  std::vector<rg_cut_field> fields;
  std::string text;
};

// The events of a reading with these modes (fewer than three: one `model`
// event saying why there is no plan).
std::vector<rg_cut_event> rg_cut_guide_reading(rg_cut_guide* guide, const rg_app* app, const double* modes_hz,
                                               int count);

// The profile after the last plan (the bar as given when none), x from one
// end at each element's centre: "x_mm,thickness_mm" lines.
std::string rg_cut_guide_profile_csv(const rg_cut_guide& guide);
// The bar's side view and the three tuning curves on one scale, as SVG.
std::string rg_cut_guide_chart(const rg_cut_guide& guide);
