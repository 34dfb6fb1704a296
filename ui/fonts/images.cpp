// The logo and the window icon, drawn at compile time from the motif's
// shapes (motif.h).
#include <cstdint>

#include "ui/fonts/fonts.h"
#include "ui/fonts/motif.h"

namespace {

// Samples the motif once per pixel, row by row, into 32-bit words with alpha in the top byte, then
// red, green and blue.
template <int W, int H>
struct Argb {
  uint32_t px[W * H] = {};
  constexpr Argb() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const rg_rgba p = rg_motif_pixel(x, y, W, H);
        // The colour parts are not multiplied by alpha; an opaque ring pixel becomes 0xFFF0A53C.
        px[y * W + x] =
            rg_motif_byte(p.a) << 24 | rg_motif_byte(p.r) << 16 | rg_motif_byte(p.g) << 8 | rg_motif_byte(p.b);
      }
  }
};

struct IconBytes {
  unsigned char b[64 * 64 * 4] = {};
  constexpr IconBytes() {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const rg_rgba p = rg_motif_pixel(x, y, 64, 64);
        // Pixel (1, 1) starts at byte 260. Storing single bytes keeps the order red, green, blue,
        // alpha whatever the machine's endianness.
        unsigned char* o = b + (y * 64 + x) * 4;
        o[0] = static_cast<unsigned char>(rg_motif_byte(p.r));
        o[1] = static_cast<unsigned char>(rg_motif_byte(p.g));
        o[2] = static_cast<unsigned char>(rg_motif_byte(p.b));
        o[3] = static_cast<unsigned char>(rg_motif_byte(p.a));
      }
  }
};

constexpr Argb<44, 26> kLogo;
constexpr Argb<88, 52> kLogoLarge;  // for a screen drawn at 2×, from the shapes
constexpr IconBytes kIcon;

}  // namespace

// Local to this file, reached through the last field of rg_img_logo; its sides must stay twice 44
// × 26.
const kit::Bitmap kLogoLargeBitmap = {88, 52, kLogoLarge.px, nullptr};
extern const kit::Bitmap rg_img_logo = {44, 26, kLogo.px, &kLogoLargeBitmap};
const unsigned char (&rg_window_icon)[64 * 64 * 4] = kIcon.b;
