// The stretch table's switch and the name its file is shown by. The switch
// is the "Off"/"On" pair of the bottom strip.
#pragma once

#include <cstddef>

struct ui_state;

// Stores stretch_on, applies and saves the settings, and posts "Stretch
// table off" or "Stretch table on" when the value changes.
void ui_stretch_switch(ui_state& ui, int on);

// The name a stretch file is shown by: the part after the last slash or
// backslash, without ".csv"/".CSV", cut to `limit` bytes with "…" (at a
// character boundary) when longer.
void ui_short_file_name(char* out, size_t size, const char* path, int limit);
