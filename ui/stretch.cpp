#include "ui/stretch.h"

#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "ui/screen_state.h"

namespace {

constexpr int NAME_BYTES = 14;  // what the strip's file label has room for

void off_clicked(const kit::Event& e) { ui_stretch_switch(ui_of(e), 0); }
void on_clicked(const kit::Event& e) { ui_stretch_switch(ui_of(e), 1); }

}  // namespace

void ui_stretch_group_create(ui_state& ui, ui_stretch_group& g) {
  g = ui_stretch_group{};
  if (!ui.strip) return;
  kit::Obj& group = kit::obj(*ui.strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false);
  g.group = &group;
  kit::label(group, "STRETCH").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2).pos(646, 72);
  g.file = &kit::label(group, "").font(&rg_font_label).color(RG_COL_TEXT2).pos(728, 72);
  g.file->size(100, rg_font_label.line_height).long_mode(kit::LongMode::Dots);
  g.pair = ui_off_on(group, 646, 90, 50);
  g.pair.off->on(kit::Ev::Clicked, off_clicked, &ui);
  g.pair.on->on(kit::Ev::Clicked, on_clicked, &ui);
  ui_button(group, 758, 90, 70, 32, "Edit");
}

void ui_stretch_group_refresh(ui_state& ui, const ui_stretch_group& g) {
  if (!g.group || !ui.app) return;
  const rg_settings& s = ui.app->settings;
  g.pair.off->checked(s.stretch_on == 0);
  g.pair.on->checked(s.stretch_on == 1);
  char text[48];
  ui_short_file_name(text, sizeof text, s.stretch_file, NAME_BYTES);
  g.file->text(text).color(s.stretch_edited ? RG_COL_ORANGE : RG_COL_TEXT2);
}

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
