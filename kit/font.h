// Bitmap fonts of the kit: 4 bits per pixel, one record per glyph.
//
// The fonts themselves are made at build time by tools/fontgen and compiled
// in as constant arrays; nothing here reads a file. A font is a plain record
// so that generated code can define it as a constant initialiser.
#pragma once

#include <cstdint>

namespace kit {

struct Glyph {
  uint32_t cp;      // Unicode code point
  uint32_t bitmap;  // byte offset of the glyph's pixels in Font::bitmaps
  uint16_t w, h;    // size of the bitmap; rows are (w + 1) / 2 bytes, high nibble first
  int16_t ox;       // bitmap's left edge from the pen position
  int16_t oy;       // bitmap's top row from the top of the line
  uint16_t adv;     // pen advance in pixels
};

struct Font {
  int16_t line_height;  // pixels from one line's top to the next (no line spacing)
  int16_t base_line;    // rows from the top of the line to the base line
  int16_t underline_y;  // first row of the underline, from the top of the line
  int16_t underline_h;  // its thickness
  uint16_t glyph_count;
  const Glyph* glyphs;     // sorted by code point
  const uint8_t* bitmaps;  // 4-bit coverage
  const uint16_t* ascii;   // 96 entries for U+0020..U+007F: glyph index or 0xFFFF
  // The same font baked at twice the size for a display drawn at 2×: every
  // metric exactly doubled (advances, line height, base line, underline), so
  // a text lays out the same at both scales. Null: the glyphs are enlarged.
  const Font* large = nullptr;

  // The glyph of a code point, or nullptr when the font has none.
  const Glyph* find(uint32_t cp) const {
    if (cp >= 0x20 && cp < 0x80 && ascii) {
      uint16_t i = ascii[cp - 0x20];
      return i == 0xFFFF ? nullptr : &glyphs[i];
    }
    int lo = 0, hi = int(glyph_count) - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (glyphs[mid].cp == cp) return &glyphs[mid];
      if (glyphs[mid].cp < cp)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return nullptr;
  }
};

// Decodes one UTF-8 character at s (s < end); returns its code point and
// moves s past it. A malformed byte reads as U+FFFD and moves one byte.
inline uint32_t utf8_next(const char*& s, const char* end) {
  auto b = static_cast<unsigned char>(*s);
  if (b < 0x80) {
    ++s;
    return b;
  }
  int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (n < 0 || end - s <= n) {
    ++s;
    return 0xFFFD;
  }
  uint32_t cp = b & (0x3F >> n);
  for (int i = 1; i <= n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      ++s;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  s += n + 1;
  return cp;
}

}  // namespace kit
