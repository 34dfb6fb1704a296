// Text layout: widths, line breaking and the "…" cut, shared by the label
// and the drop-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/font.h"
#include "kit/geom.h"

namespace kit {

struct TextLine {
  uint32_t start = 0, len = 0;  // bytes of the text
  int32_t w = 0;                // width in pixels
};

// Width of n bytes of UTF-8 text: the glyphs' advances plus the letter
// spacing between characters (none after the last).
int32_t text_width(const Font& f, const char* s, size_t n, int32_t letter_space);
// The same for a whole zero-terminated text.
int32_t text_width(const Font& f, const char* s, int32_t letter_space = 0);

// Breaks text into lines: at "\n", and when max_w >= 0 at the last space that
// keeps a line within max_w (inside a word when a word alone is too wide).
// An empty text is one empty line.
void break_lines(const Font& f, const char* s, size_t n, int32_t letter_space, int32_t max_w,
                 std::vector<TextLine>& out);

// Size of a text: width of its widest line; lines x line height plus the
// line spacing between lines. max_w < 0: no wrapping.
Size text_size(const Font* f, const char* text, int32_t letter_space = 0, int32_t line_space = 0, int32_t max_w = -1);

// The longest prefix of s (cut at a character boundary) that, followed by
// "…", fits max_w; returns its length in bytes.
size_t dots_cut(const Font& f, const char* s, size_t n, int32_t letter_space, int32_t max_w);

inline constexpr const char* kEllipsis = "\xE2\x80\xA6";  // …

}  // namespace kit
