// The settings file "Ringora.ini": one "key=value" line per setting.
//
// `rg_settings_save` writes all 63 lines in a fixed order, whole or not at
// all (files/whole_file.h): a save that fails leaves the last file as it was.
// `rg_settings_load` is lenient: it reads whole lines (a zero byte ends a
// line's text), skips what it does not understand, keeps what the file does
// not mention, follows the keys of older files and validates the result. A
// file that cannot be opened or read to its end, that is no regular file or
// is longer than any settings file (1 MiB), gives 0 with errno saying why,
// and the record is left as it was. Both give 0 with errno on failure.
//
//   if (!rg_settings_load(&app, path) && errno != ENOENT) { /* there, but not read */ }
//   if (!rg_settings_save(&app, path)) { /* report rg_file_reason(errno) */ }
#pragma once

struct rg_app;
struct rg_settings;

int rg_settings_save(const rg_app* app, const char* path);
int rg_settings_load(rg_app* app, const char* path);

// The same on a bare settings record.
int rg_settings_save_record(const rg_settings* s, const char* path);
int rg_settings_load_record(rg_settings* s, const char* path);
