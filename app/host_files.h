// The shell's file operations for the screen (host operations save_tap,
// save_settings, save_stretch, load_stretch and save_stretch_as): the last
// tap saved into "Saved taps", the settings and the working stretch table
// kept, and stretch tables loaded and saved through the desktop's file
// dialog. Each posts its outcome on the message line (the saves of the
// settings and the working table only when they fail, with the reason) and
// returns 1 when a file was read or written. They run on the main thread; a
// dialog blocks it.
//
//   rg_host_files files{&app, settings_path, stretch_path, stretch_folder, taps_folder, after_dialog, &shell};
//   rg_host_save_tap(&files, 0, std::time(nullptr));
//   if (rg_host_load_stretch(&files)) rg_app_apply_settings(&app);
#pragma once

#include <ctime>

struct rg_app;

struct rg_host_files {
  rg_app* app;
  const char* settings_path;   // Ringora.ini
  const char* stretch_path;    // the working table, "Ringora stretch.csv"
  const char* stretch_folder;  // "Stretch tables", where the dialogs start
  const char* taps_folder;     // "Saved taps"
  // Runs after every dialog, whatever it gave: the shell drops the pointer
  // events queued while it was up and lets go of the pointer, so the click
  // that opened the dialog is not seen as still pressed.
  void (*after_dialog)(void* user);
  void* user;
};

// Saves the last tap, named by the local time of `now` and the reading
// serial. Quiet: no message on success nor when there is no tap yet; a
// failure is always reported.
int rg_host_save_tap(const rg_host_files* h, int quiet, std::time_t now);

// Saves the settings to path; a failure posts "Could not save the settings:
// <reason>", unless the message line shows that already.
int rg_host_save_settings(rg_app* app, const char* path);

// Saves the engine's table to the working stretch file; a failure posts
// "Could not save the stretch table: <reason>".
int rg_host_save_stretch(const rg_host_files* h);

// Chooses a table in the open dialog and loads it into the engine; it then
// becomes the working table and the settings' stretch_file. A table that
// cannot be written to the working file is not loaded: the engine's table
// and the settings stay as they were.
int rg_host_load_stretch(const rg_host_files* h);

// Chooses a file name in the save dialog (".csv" added when missing) and
// saves the table there. A file the dialog did not confirm, because the
// program added ".csv" to the name typed, is never replaced.
int rg_host_save_stretch_as(const rg_host_files* h);
