// Saved taps: the engine's last captured sound as a mono 32-bit float WAV
// file, and what was measured from it as a text file of "key=value" lines
// beside it, both in the data folder's "Saved taps". A maker keeps them to
// check a reading later; ringora-analyze measures the WAV again.
//
// The shell makes the stem from the local time and the reading serial; the
// description added to it says what the tap read ("A4_+3.9c", "no-reading"):
//
//   char stem[64], name[RG_TAP_NAME_BYTES];
//   rg_saved_tap_stem(stem, sizeof stem, local_time, app.reading_serial);
//   if (rg_app_save_last_tap(&app, folder, stem, name, sizeof name))
//     ...  // folder/name.wav and folder/name.txt
//
// What the text file holds depends on the kind of the last tap
// (`last_tap_kind`) and, for a tap, on the view: one table row per kind in
// saved_tap.cpp, and one per group of a tap's lines.
#pragma once

#include <cstddef>
#include <ctime>

struct rg_app;

// Room the shell gives for the name of a saved tap.
constexpr int RG_TAP_NAME_BYTES = 160;

// "2026-03-05_141502_t012": date, time and the reading serial modulo 1000.
void rg_saved_tap_stem(char* out, size_t size, const std::tm& local, int reading_serial);

// Writes folder/NAME.wav and then folder/NAME.txt, NAME being the stem (at
// most 40 bytes of it), "_" and the description; NAME goes to name_out.
// 1 when the WAV was written (the text file follows when it can be
// created), 0 when there is no last tap or the WAV could not be written
// whole (no WAV is then left behind).
int rg_app_save_last_tap(const rg_app* app, const char* folder, const char* stem, char* name_out, int room);
