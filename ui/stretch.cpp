#include "ui/stretch.h"

#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "ui/screen_state.h"

void ui_stretch_switch(ui_state& ui, int on) {
  if (!ui.app) return;
  on = on ? 1 : 0;
  rg_settings& s = ui.app->settings;
  if (s.stretch_on == on) return;  // clicking the checked side changes nothing
  s.stretch_on = on;
  rg_app_message(ui.app, on ? "Stretch table on" : "Stretch table off");
  rg_app_apply_settings(ui.app);
  ui.views_current = false;
  ui_save_settings(ui);
}

void ui_short_file_name(char* out, size_t size, const char* path, int limit) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!path) return;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  size_t n = std::strlen(name);
  if (n >= 5 && (std::strcmp(name + n - 4, ".csv") == 0 || std::strcmp(name + n - 4, ".CSV") == 0)) n -= 4;
  if (limit < 1) limit = 1;
  if (n <= size_t(limit)) {
    std::snprintf(out, size, "%.*s", int(n), name);
    return;
  }
  // The first limit − 1 bytes, moved back to the start of a character.
  size_t cut = size_t(limit - 1);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::snprintf(out, size, "%.*s" RG_ELLIPSIS, int(cut), name);
}
