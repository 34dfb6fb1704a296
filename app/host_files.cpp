#include "app/host_files.h"

#include <cerrno>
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
#include "files/whole_file.h"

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
// 1 when the settings file keeps it.
int remember_table(const rg_host_files& h, const char* path) {
  rg_settings& s = h.app->settings;
  rg_settings_copy_text(s.stretch_file, RG_STRETCH_FILE_BYTES, path);
  s.stretch_edited = 0;
  return rg_settings_save(h.app, h.settings_path);
}

// What a table taken into use says: done, or done without the settings
// that name it (the table itself is kept, the name it is shown by is not).
// A load also says what it changed or left out of the file.
void post_done(rg_app* app, const char* done, const char* name, int notes, int remembered, int why,
               const rg_stretch_load_notes* changed = nullptr) {
  char count[128] = "";
  if (notes > 0) {
    int len = std::snprintf(count, sizeof count, " (%d notes", notes);
    if (changed && changed->clamped > 0 && len > 0 && size_t(len) < sizeof count)
      len += std::snprintf(count + len, sizeof count - size_t(len), "; %d clamped to " RG_PLUS_MINUS "50 c",
                           changed->clamped);
    if (changed && changed->skipped > 0 && len > 0 && size_t(len) < sizeof count)
      len += std::snprintf(count + len, sizeof count - size_t(len), "; %d line%s skipped", changed->skipped,
                           changed->skipped == 1 ? "" : "s");
    if (len > 0 && size_t(len) < sizeof count) std::snprintf(count + len, sizeof count - size_t(len), ")");
  }
  if (remembered)
    post(app, "%s stretch table %s%s", done, name, count);
  else
    post(app, "%s stretch table %s%s, but could not save the settings: %s", done, name, count, rg_file_reason(why));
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

int rg_host_save_settings(rg_app* app, const char* path) {
  if (!app) return 0;
  if (rg_settings_save(app, path)) return 1;
  // Once while the message line shows it: a control that saves on every
  // step of a drag does not post the same failure again and again.
  char text[RG_MESSAGE_BYTES];
  std::snprintf(text, sizeof text, "Could not save the settings: %s", rg_file_reason(errno));
  if (std::strcmp(app->message, text) != 0) rg_app_message(app, text);
  return 0;
}

int rg_host_save_stretch(const rg_host_files* h) {
  if (!h || !h->app) return 0;
  if (rg_stretch_save(h->app->stretch, h->stretch_path)) return 1;
  post(h->app, "Could not save the stretch table: %s", rg_file_reason(errno));
  return 0;
}

int rg_host_load_stretch(const rg_host_files* h) {
  if (!h || !h->app) return 0;
  char path[RG_PATH_BYTES];
  if (!choose(*h, 0, "Load stretch table", nullptr, path, sizeof path)) return 0;
  // Read into a copy: the table in force changes only once the working
  // file holds the new one, so a restart finds what the screen shows.
  int8_t table[RG_STRETCH_SIZE];
  std::memcpy(table, h->app->stretch, sizeof table);
  rg_stretch_load_notes notes{};
  const int n = rg_stretch_load_noting(table, path, &notes);
  if (n <= 0) {
    post(h->app, "No notes found in %s " RG_EM_DASH " table unchanged", file_name(path));
    return 0;
  }
  if (!rg_stretch_save(table, h->stretch_path)) {
    post(h->app, "Could not save the stretch table: %s " RG_EM_DASH " %s not loaded", rg_file_reason(errno),
         file_name(path));
    return 0;
  }
  std::memcpy(h->app->stretch, table, sizeof table);
  const int remembered = remember_table(*h, path);
  post_done(h->app, "Loaded", file_name(path), n, remembered, errno, &notes);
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
  // gets it, when the path has room for it. The dialog confirmed the name as
  // typed, not that one: a file already there under it is not replaced.
  const size_t len = std::strlen(path);
  const bool renamed = (len < 4 || !ends_with(path, len, kCsv)) && len + 4 < sizeof path;
  if (renamed) std::strcat(path, kCsv);
  const int saved = renamed ? rg_stretch_save_new(h->app->stretch, path) : rg_stretch_save(h->app->stretch, path);
  if (!saved && renamed && errno == EEXIST) {
    post(h->app, "%s already exists " RG_EM_DASH " not replaced; to replace it, choose it by its full name",
         file_name(path));
    return 0;
  }
  if (!saved) {
    post(h->app, "Could not save %s", path);
    return 0;
  }
  const int remembered = remember_table(*h, path);
  post_done(h->app, "Saved", file_name(path), 0, remembered, errno);
  return 1;
}
