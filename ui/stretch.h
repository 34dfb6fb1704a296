// The stretch table's switch and the name its file is shown by. The switch
// is the "Off"/"On" pair of the bottom strip's stretch group, which every
// view but Drum head tune shows at the same place.
#pragma once

#include <cstddef>

#include "kit/kit.h"
#include "ui/makers.h"

struct ui_state;

// The bottom strip's stretch group: caption "STRETCH", the file's name, the
// Off/On switch and "Edit".
struct ui_stretch_group {
  kit::Obj* group = nullptr;
  kit::Label* file = nullptr;
  ui_off_on_pair pair{};
};
// Builds the group in the strip, shown.
void ui_stretch_group_create(ui_state& ui, ui_stretch_group& g);
// The switch and the file name as the settings have them.
void ui_stretch_group_refresh(ui_state& ui, const ui_stretch_group& g);

// Stores stretch_on, applies and saves the settings, and posts "Stretch
// table off" or "Stretch table on" when the value changes.
void ui_stretch_switch(ui_state& ui, int on);

// The name a stretch file is shown by: the part after the last slash or
// backslash, without ".csv"/".CSV", cut to `limit` bytes with "…" (at a
// character boundary) when longer.
void ui_short_file_name(char* out, size_t size, const char* path, int limit);
