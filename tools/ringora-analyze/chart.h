// The set as a tuning chart: an SVG 1.1 picture of every file's reading.
//
// The upper panel has the files in pitch order along the horizontal axis,
// their note names under it, and each mode's cents from its nearest note
// vertically, with the in-tune band of ±1 c shaded; the reading is a filled
// marker, the higher modes outlined ones of their own shapes. The lower
// panel (views with modes) has each mode's ratio to the first on a
// logarithmic scale, with the view's target ratio beside it as a dash.
// Files without a reading are listed under the picture, and last the
// basis: A4, the stretch and its table, the view and the version.
#pragma once

#include <string>

#include "tools/ringora-analyze/set.h"

// The picture's text; date is printed in the title ("2026-12-20").
std::string rg_set_chart(const rg_set& set, const char* date);

// The picture with today's local date.
std::string rg_set_chart_today(const rg_set& set);
