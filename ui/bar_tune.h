// What the Bar tune files share among themselves: the Single tone and
// Multi-tone parts build their own widgets and rebuild them from the
// engine; bar_tune.cpp owns the side panel's shared rows and the bottom
// strip, and calls them. Not for other views (they use ui/readout.h).
#pragma once

#include <cstddef>

#include "ui/readout.h"

// Texts both Bar tune views derive from the reading the same way.
// The reading panel's status: "Taps disagree · no reading",
// "Tap again  ·  2 more", "Strike a bar", or "" once a reading stands.
void bar_status_text(char* out, size_t size, const rg_reading& r, int per_reading);
// The average caption of a complete reading ("NO AGREEMENT",
// "AVERAGE OF 2 OF 3 TAPS", "AVERAGE OF 1 TAP"), or `not_complete`.
void bar_average_caption(char* out, size_t size, const rg_reading& r, const char* not_complete);
// True when the reading is complete and the taps agreed.
inline bool bar_has_reading(const rg_reading& r) { return r.complete && !r.no_reading; }

// Single tone: the side-panel container and its rebuild (with the big note
// readout, the average and the detail line).
void bar_single_create(ui_state& ui, kit::Obj& side_panel);
void bar_single_show(bool on);
void bar_single_rebuild(ui_state& ui, kit::Label& average_caption);

// Multi-tone: the multi container of the reading panel, the side-panel
// container and their rebuild.
void bar_multi_create(ui_state& ui, kit::Obj& reading_panel, kit::Obj& side_panel);
void bar_multi_show(bool on);
void bar_multi_rebuild(ui_state& ui, kit::Label& average_caption);
