// The screen's colours, by role (0xRRGGBB). Every view uses these. Text a
// user must read stands at least 4.5 : 1 from what it is drawn on, in a
// bright workshop too: the caption grey (captions, prompts, units, dimmed
// values) is 5.1 : 1 on the panel and 4.6 : 1 on a field.
#pragma once

#include <cstdint>

#include "engine/tuning_colours.h"

constexpr uint32_t RG_COL_SCREEN = 0x111315;          // screen background, meter well, slider track
constexpr uint32_t RG_COL_PANEL = 0x1a1d21;           // panel background
constexpr uint32_t RG_COL_RULE = 0x2c3137;            // panel border, separators, pressed button, idle dot
constexpr uint32_t RG_COL_FIELD = 0x22262b;           // button and field background
constexpr uint32_t RG_COL_TEXT = 0xede8e0;            // main text
constexpr uint32_t RG_COL_TEXT2 = 0x9aa0a6;           // secondary text
constexpr uint32_t RG_COL_CAPTION = 0x888e95;         // captions and scale
constexpr uint32_t RG_COL_ORANGE = RG_TONE_FLAT;      // threshold, messages, warnings, "checked" border
constexpr uint32_t RG_COL_CHECKED = 0x6b4a1e;         // checked button fill
constexpr uint32_t RG_COL_GREEN = RG_TONE_IN_TUNE;    // in tune, good
constexpr uint32_t RG_COL_GREEN_FILL = 0x1f4a33;      // checked "On"
constexpr uint32_t RG_COL_RED = 0xe5534b;             // clip, peak, out of tune
constexpr uint32_t RG_COL_RED_FILL = 0x4d2422;        // checked "Off"
constexpr uint32_t RG_COL_BLUE = RG_TONE_MARK;        // secondary standard, markers
constexpr uint32_t RG_COL_YELLOW = 0xffd24a;          // highlight
constexpr uint32_t RG_COL_LEVEL = 0x7f868d;           // level bar below threshold
constexpr uint32_t RG_COL_TOP = 0xf7f4ee;             // top bar background
constexpr uint32_t RG_COL_TOP_TEXT = 0x2a2826;        // top bar text, drop-down text, checked switch segment
constexpr uint32_t RG_COL_TOP_BORDER = 0xcfc7b8;      // top bar borders
constexpr uint32_t RG_COL_TOP_PRESSED = 0xede7db;     // top bar pressed
constexpr uint32_t RG_COL_LIST_PRESSED = 0xe6e0d4;    // drop-down list pressed item, switch track
constexpr uint32_t RG_COL_SWITCH_PRESSED = 0xd8d1c3;  // switch segment pressed
constexpr uint32_t RG_COL_LINK = 0x1d5fb0;            // web-address label
constexpr uint32_t RG_COL_LINK_PRESSED = 0x0f3f7a;    // web-address label, pressed
