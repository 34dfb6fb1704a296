// Pixels the kit can draw as an image: 32-bit 0xAARRGGBB, row after row.
#pragma once

#include <cstdint>

namespace kit {

struct Bitmap {
  int32_t w, h;
  const uint32_t* px;  // w * h pixels, alpha in the top byte
  // The same picture drawn at 2w × 2h for a display drawn at 2× (or null:
  // the pixels are enlarged).
  const Bitmap* large = nullptr;
};

}  // namespace kit
