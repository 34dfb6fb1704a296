/*
 * Measures UTF-8 text and splits it into lines. break_lines() calls line_end() repeatedly, feeding
 * each next start back in as pos, and text_size() takes the widest line and the total height from
 * the result. Characters missing from the font count as zero wide but still take letter spacing.
 */
#include "kit/text.h"

#include <cstring>

namespace kit {

namespace {

int32_t advance(const Font& f, uint32_t cp) {
  const Glyph* g = f.find(cp);
  return g ? g->adv : 0;
}

}  // namespace

int32_t text_width(const Font& f, const char* s, size_t n, int32_t letter_space) {
  const char* p = s;
  const char* end = s + n;
  int32_t w = 0;
  int count = 0;
  while (p < end) {
    uint32_t cp = utf8_next(p, end);
    w += advance(f, cp);
    ++count;
  }
  if (count > 1) w += letter_space * (count - 1);
  return w;
}

int32_t text_width(const Font& f, const char* s, int32_t letter_space) {
  return s ? text_width(f, s, std::strlen(s), letter_space) : 0;
}

namespace {

// Where the line from pos ends (end) and the next begins (next, SIZE_MAX
// after the last line): at "\n", else at the last space that keeps it within
// max_w (max_w >= 0), else inside a word that alone is too wide.
void line_end(const Font& f, const char* s, size_t n, int32_t ls, int32_t max_w, size_t pos, size_t& end,
              size_t& next) {
  int32_t w = 0;
  int count = 0;
  size_t space = SIZE_MAX;  // last space inside the line
  for (size_t i = pos; i < n;) {
    if (s[i] == '\n') {
      end = i;
      next = i + 1;
      return;
    }
    const char* p = s + i;
    uint32_t cp = utf8_next(p, s + n);
    int32_t nw = w + (count ? ls : 0) + advance(f, cp);
    // count > 0 keeps at least one character on a line, so break_lines() moves forward even when
    // max_w is tiny. With 10-pixel advances, no letter spacing and max_w 35, "ab cd" overflows at
    // c (40), so the line ends at 2 and the next starts at 3, skipping the space.
    if (max_w >= 0 && nw > max_w && count > 0) {
      const bool at_space = space != SIZE_MAX && space > pos;
      end = at_space ? space : i;
      next = at_space ? space + 1 : i;
      return;
    }
    if (cp == ' ') space = i;
    w = nw;
    ++count;
    i = size_t(p - s);
  }
  end = n;
  next = SIZE_MAX;
}

}  // namespace

void break_lines(const Font& f, const char* s, size_t n, int32_t ls, int32_t max_w, std::vector<TextLine>& out) {
  out.clear();
  size_t pos = 0;
  for (;;) {
    size_t end = 0, next = 0;
    line_end(f, s, n, ls, max_w, pos, end, next);
    TextLine l;
    l.start = uint32_t(pos);
    l.len = uint32_t(end - pos);
    l.w = text_width(f, s + pos, l.len, ls);
    out.push_back(l);
    // Leaving here first means empty text gives one empty line and s[n - 1] is not read for n = 0.
    // After a trailing newline the loop runs once more and adds an empty last line.
    if (next == SIZE_MAX) break;
    pos = next;
    if (pos >= n && s[n - 1] != '\n') break;
  }
}

Size text_size(const Font* f, const char* text, int32_t ls, int32_t line_space, int32_t max_w) {
  if (!f) return {};
  if (!text) text = "";
  std::vector<TextLine> lines;
  try {
    break_lines(*f, text, std::strlen(text), ls, max_w, lines);
  } catch (...) {
    // If the line list cannot be stored, the text counts as one line of zero width.
    return {0, f->line_height};
  }
  Size sz;
  for (const auto& l : lines) sz.w = std::max(sz.w, l.w);
  int32_t n = int32_t(lines.size());
  sz.h = n * f->line_height + (n - 1) * line_space;
  return sz;
}

size_t dots_cut(const Font& f, const char* s, size_t n, int32_t ls, int32_t max_w) {
  int32_t dots = advance(f, 0x2026);
  size_t best = 0;
  int32_t w = 0;
  int count = 0;
  const char* p = s;
  const char* end = s + n;
  while (p < end) {
    uint32_t cp = utf8_next(p, end);
    if (cp == '\n') break;
    w += (count ? ls : 0) + advance(f, cp);
    ++count;
    // Room for the ellipsis is checked after each character: with 10-pixel advances, ellipsis
    // included, no letter spacing and max_w 35, two characters fit. The result stays 0 when not
    // even one does.
    if (w + ls + dots > max_w) break;
    best = size_t(p - s);
  }
  return best;
}

}  // namespace kit
