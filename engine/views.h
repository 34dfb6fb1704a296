// The engine's views, one row each: what a view does on entering, with each
// block of audio, when a tap or strike is complete, with a delivered job, on
// a new rate and at free; the serial its results are counted by and its
// result in hertz. The pipeline (engine/pipeline.h) runs the gain, the
// row's audio work, the detector and the row's tap work; the screen and
// ringora-analyze enter a view through `rg_app_enter_view` and read its
// result through `rg_app_result_hz`.
//
//   rg_app_enter_view(app, RG_VIEW_TIMPANI, app->settings.metal_kind);
//   rg_app_apply_settings(app);
//   rg_app_audio(app, block, 480);
//   if (rg_app_view_serial(app) != seen) ... rg_app_result_hz(app) ...
//
// A new view is one engine file with its functions and one row in
// engine/views.cpp (and one screen file with one row in ui/views.cpp).
#pragma once

struct rg_app;
struct rg_analysis_params;
struct rg_analysis;
struct rg_job;

struct rg_view_row {
  int view = -1;  // rg_view
  // What kind of view it is.
  int listens = 0;             // 0: it plays and takes no input (Reference tones)
  int reads_taps = 0;          // the pipeline measures its taps: early values, refusals, the reading
  int bar = 0;                 // Bar tune: close tones, contact sounds, long-sustaining bars
  int multi = 0;               // its reading holds a bar's modes (Multi-tone)
  int knocks = 0;              // a tap that dies as fast as a knock of the tuning key is refused
  int kinds = 0;               // the struck-metal kind is part of the view
  const char* struck = "bar";  // what its messages call the thing struck
  // Its strikes come while the last one still rings for seconds: the
  // detector also takes a strike by what that ring cannot explain.
  int rings = 0;

  // On applying the settings: the view's own analysis parameters, and how
  // many samples a capture may run (0: the detector decides).
  void (*settle)(rg_app* app, rg_analysis_params* p) = nullptr;
  long (*capture_limit)(const rg_app* app) = nullptr;
  // The longest sound taken for a tap, in ms (0: no limit); views that read taps.
  int (*long_sound_ms)(const rg_app* app) = nullptr;
  // A second look at a tap's measurement, with the capture it came from
  // (Resonator tune: the air resonance beside a tube wall's ring, which goes
  // to `beside`); views that read taps.
  void (*remeasure)(const float samples[], int count, const rg_analysis_params* params, double rate, rg_analysis* main,
                    rg_analysis* beside) = nullptr;

  // Entering the view, after a new reading was begun.
  void (*enter)(rg_app* app) = nullptr;
  // Each block of gain-scaled samples, before the detector: in the view,
  // and while another view is shown.
  void (*audio)(rg_app* app, float* work, int n) = nullptr;
  void (*away)(rg_app* app) = nullptr;
  // A clipped sample at position i of the block, in the view.
  void (*clipped)(rg_app* app, int i) = nullptr;
  // A tap or strike the detector completed, in the view.
  void (*tap)(rg_app* app) = nullptr;
  // A strike still ringing half a second after its onset, in a view that
  // does not read taps: its early value from what has been captured.
  void (*early)(rg_app* app) = nullptr;
  // A tap taken into the reading, and a completed reading's value.
  void (*taken)(rg_app* app) = nullptr;
  void (*read)(rg_app* app, double hz) = nullptr;
  // A job delivered in the view (made before no change of rate or clear).
  void (*job)(rg_app* app, rg_job* job) = nullptr;
  // A change of sample rate, and the end: for every view, shown or not.
  void (*rate)(rg_app* app) = nullptr;
  void (*free)(rg_app* app) = nullptr;

  // The count the view's results change by, and its result in hertz (0: none).
  int (*serial)(const rg_app* app) = nullptr;
  double (*result_hz)(const rg_app* app) = nullptr;
};

// The row of a view; an unknown view has a row that listens and does nothing more.
const rg_view_row& rg_view_row_of(int view);
// Every row, in the order of the views.
const rg_view_row* rg_view_rows(int* count);

// Enters a view: the view (and, for the struck metals, the kind) set, a new
// reading begun and the view's own entering done. The caller applies the
// settings afterwards.
void rg_app_enter_view(rg_app* app, int view, int kind);

// The view's result in hertz: the bar, resonator or drum reading, the strike
// note (the heard pitch for plates), the held note, the timpani strike
// reading; 0 when it has none.
double rg_app_result_hz(const rg_app* app);

// The serial the view's results are counted by.
int rg_app_view_serial(const rg_app* app);
