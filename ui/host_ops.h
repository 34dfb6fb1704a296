// The operations the shell lends the screen: device lists and choices,
// saving settings, stretch tables and taps, file dialogs, opening a web
// page and the input device's own gain. The shell fills one table and hands
// it to rg_ui_create; the screen keeps the pointer. Any entry may be null,
// and the screen then does without (plain web address, "No audio input
// found", gain "set on the device", nothing saved).
#pragma once

namespace kit {
class Obj;
}

struct rg_host_ops {
  int (*input_count)(void* user);
  const char* (*input_name)(void* user, int i);  // "" when out of range
  int (*input_current)(void* user);
  void (*input_select)(void* user, int i);
  int (*save_tap)(void* user, int quiet);  // non-zero when a file pair was written
  // The saves: 0 when the file could not be written, the message line then
  // saying why (the settings' failure once while it shows).
  int (*save_settings)(void* user);
  int (*save_stretch)(void* user);
  int (*load_stretch)(void* user);
  int (*save_stretch_as)(void* user);
  void (*open_url)(void* user, const char* url);
  // 0 no gain control on the device, 1 gain known, 2 gain and dB known.
  int (*input_gain_get)(void* user, float* gain, float* db);
  void (*input_gain_set)(void* user, float gain);  // 0 … 1
  void (*make_settings_button)(void* user, kit::Obj* parent);
  const char* device_settings_title;
  void (*build_device_settings)(void* user, kit::Obj* panel, kit::Obj* section, int width, const rg_host_ops* table);
  int (*output_count)(void* user);
  const char* (*output_name)(void* user, int i);
  int (*output_current)(void* user);
  void (*output_select)(void* user, int i);
  // Handed back as the first argument of every operation, as the kit's
  // callbacks get theirs: the host's own state, so that its operations
  // need no global.
  void* user;
};
