// Pixels the kit can draw as an image: 32-bit 0xAARRGGBB, row after row.
#pragma once

#include <cstdint>

namespace kit {

struct Bitmap {
  int32_t w, h;
  const uint32_t* px;  // w * h pixels, alpha in the top byte
};

}  // namespace kit
