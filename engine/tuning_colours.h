// The colours that say how a pitch stands against its note (0xRRGGBB),
// shared by the screen's palette and by what the tools draw, so that a chart
// printed from recordings reads like the program's own readout.
#pragma once

#include <cstdint>

constexpr uint32_t RG_TONE_IN_TUNE = 0x63d297;  // in tune
constexpr uint32_t RG_TONE_FLAT = 0xf0a53c;     // flat of the note
constexpr uint32_t RG_TONE_MARK = 0x4fb3ff;     // markers: here, sharp of the note
