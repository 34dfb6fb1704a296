// The settings file "Ringora.ini": one "key=value" line per setting.
//
// `rg_settings_save` writes all 58 lines in a fixed order; `rg_settings_load`
// is lenient: it reads whole lines (a zero byte ends a line's text), skips
// what it does not understand, keeps what the file does not mention, follows
// the keys of older files and validates the result. A file that cannot be
// opened or read to its end gives 0 with errno saying why, and the record
// is left as it was.
//
//   if (!rg_settings_load(&app, path)) { /* no file: defaults stay */ }
//   rg_settings_save(&app, path);   // 0 when the file cannot be written
#pragma once

struct rg_app;
struct rg_settings;

int rg_settings_save(const rg_app* app, const char* path);
int rg_settings_load(rg_app* app, const char* path);

// The same on a bare settings record.
int rg_settings_save_record(const rg_settings* s, const char* path);
int rg_settings_load_record(rg_settings* s, const char* path);
