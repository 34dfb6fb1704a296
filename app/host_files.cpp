#include "app/host_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/outside.h"
#include "app/shell_core.h"
#include "engine/app.h"
#include "engine/glyphs.h"
#include "files/saved_tap.h"
#include "files/settings_file.h"
#include "files/stretch_file.h"

namespace {

constexpr const char* kDefaultTableName = "Stretch table.csv";
constexpr const char* kCsv = ".csv";

// A message with names in it, cut to the message line's room at a character
// boundary.
void post(rg_app* app, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void post(rg_app* app, const char* fmt, ...) {
  char text[RG_PATH_BYTES + RG_MESSAGE_BYTES];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char cut[RG_MESSAGE_BYTES];
  rg_settings_copy_text(cut, sizeof cut, text);
  rg_app_message(app, cut);
}

// The part of a path after its last "/".
const char* file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Where a dialog starts: the folder of the table last loaded or saved, else
// the stretch-tables folder.
void start_folder(const rg_host_files& h, char* out, size_t size) {
  const char* last = h.app->settings.stretch_file;
  const char* slash = std::strrchr(last, '/');
  if (last[0] && slash)
    std::snprintf(out, size, "%.*s", slash == last ? 1 : int(slash - last), last);
  else
    std::snprintf(out, size, "%s", h.stretch_folder);
}

// The dialog, and what the shell does after it whatever it gave. 1 with a
// path; 0 after a cancel, and after a failure with the message saying so.
int choose(const rg_host_files& h, int save, const char* prompt, const char* name, char* path, size_t size) {
  char folder[RG_PATH_BYTES];
  rg_make_folders(h.stretch_folder);
  start_folder(h, folder, sizeof folder);
  const rg_choice c = rg_choose_file(save, prompt, folder, name, path, size);
  if (h.after_dialog) h.after_dialog(h.user);
  switch (c) {
    case RG_CHOSEN:
      return 1;
    case RG_NO_DIALOG:
      rg_app_message(h.app, "No file dialog found " RG_EM_DASH " install zenity or kdialog");
      return 0;
    case RG_UNUSABLE:
      rg_app_message(h.app, "The file dialog gave no usable path " RG_EM_DASH " nothing changed");
      return 0;
    case RG_LINE_BREAK:
      rg_app_message(
          h.app, "A file name with a line break cannot come back from the file dialog " RG_EM_DASH " nothing changed");
      return 0;
    case RG_CANCELLED:
      break;
  }
  return 0;
}

// The table now belongs to this file: the settings remember it, unedited.
void remember_table(const rg_host_files& h, const char* path) {
  rg_settings& s = h.app->settings;
  rg_settings_copy_text(s.stretch_file, RG_STRETCH_FILE_BYTES, path);
  s.stretch_edited = 0;
  rg_settings_save(h.app, h.settings_path);
}

bool ends_with(const char* s, size_t n, const char* end) {
  const size_t k = std::strlen(end);
  return n >= k && std::memcmp(s + n - k, end, k) == 0;
}

}  // namespace

int rg_host_save_tap(const rg_host_files* h, int quiet, std::time_t now) {
  if (!h || !h->app) return 0;
  rg_app* app = h->app;
  // Asked for by the user: the strike whose reading is shown, even while
  // its ring is still heard. Saving every tap saves each strike once it is
  // taken, and leaves the engine as it is.
  if (!quiet) rg_app_timp_ready_to_save(app);
  if (!app->last_tap || app->last_tap_len <= 0) {
    if (!quiet) rg_app_message(app, "No tap to save yet");
    return 0;
  }
  std::tm local{};
  localtime_r(&now, &local);
  char stem[64], name[RG_TAP_NAME_BYTES];
  rg_saved_tap_stem(stem, sizeof stem, local, app->reading_serial);
  rg_make_folders(h->taps_folder);
  if (!rg_app_save_last_tap(app, h->taps_folder, stem, name, sizeof name)) {
    post(app, "Could not save to %s", h->taps_folder);
    return 0;
  }
  if (!quiet) post(app, "Saved  Saved taps/%s.wav", name);
  return 1;
}

int rg_host_load_stretch(const rg_host_files* h) {
  if (!h || !h->app) return 0;
  char path[RG_PATH_BYTES];
  if (!choose(*h, 0, "Load stretch table", nullptr, path, sizeof path)) return 0;
  const int n = rg_stretch_load(h->app->stretch, path);
  if (n <= 0) {
    post(h->app, "No notes found in %s " RG_EM_DASH " table unchanged", file_name(path));
    return 0;
  }
  rg_stretch_save(h->app->stretch, h->stretch_path);
  remember_table(*h, path);
  post(h->app, "Loaded stretch table %s (%d notes)", file_name(path), n);
  return 1;
}

int rg_host_save_stretch_as(const rg_host_files* h) {
  if (!h || !h->app) return 0;
  const char* last = h->app->settings.stretch_file;
  const char* name = last[0] ? file_name(last) : kDefaultTableName;
  if (!name[0]) name = kDefaultTableName;
  char path[RG_PATH_BYTES];
  if (!choose(*h, 1, "Save stretch table", name, path, sizeof path)) return 0;
  // Tables are CSV files: a name without ".csv" (also one in upper case)
  // gets it, when the path has room for it.
  const size_t len = std::strlen(path);
  if ((len < 4 || !ends_with(path, len, kCsv)) && len + 4 < sizeof path) std::strcat(path, kCsv);
  if (!rg_stretch_save(h->app->stretch, path)) {
    post(h->app, "Could not save %s", path);
    return 0;
  }
  remember_table(*h, path);
  post(h->app, "Saved stretch table %s", file_name(path));
  return 1;
}
