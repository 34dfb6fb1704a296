// Text layout: sizes, alignment, letter spacing, wrapping and the "…" cut;
// and the generated fonts' line heights and glyph sets.
#include <cstring>

#include "kit_test.h"
#include "ui/fonts/fonts.h"

using namespace kit_test;

namespace {

// Checks text layout by arithmetic: the block font has fixed advances, so the expected widths,
// line breaks and pixel columns can be worked out by hand. `text_size` and `break_lines` are
// tested first without a display; the `Labels` fixture then goes through label objects, reading
// sizes straight after the setters and pixels after `render()`. The last test leaves the block
// font and holds the built-in fonts to a table of metrics. The numbers below rest on a letter
// advancing 10, a space 4, "…" 12, and a line of 14.
const kit::Font& kFont = block_font();

// A `max_w` of -1 sets no limit. In the wrapped case "ab cd" takes 10 + 10 + 4 + 10 + 10 = 44 and
// "efgh" 40, so the width is that of the widest line: without the space at the break, and not the
// 50 allowed.
TEST(TextSize, IsTheSumOfAdvancesAndSpacingAndLinesTimesHeight) {
  struct Case {
    const char* text;
    int32_t letter, line, max_w;
    kit::Size size;
  };
  const Case cases[] = {
      {"", 0, 0, -1, {0, 14}},  // empty text is one line high
      {"ab", 0, 0, -1, {20, 14}},
      {"ab", 3, 0, -1, {23, 14}},  // spacing between, not after the last
      {"a b", 2, 0, -1, {28, 14}},
      {"ab\nabcd", 0, 5, -1, {40, 33}},  // 2 lines + 1 line spacing
      {"a\n", 0, 0, -1, {10, 28}},       // a trailing newline opens a line
      {"ab cd efgh", 0, 0, 50, {44, 28}},
      {"\xC3\x97\xC3\x97", 1, 0, -1, {21, 14}},  // two-byte characters count once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::text_size(&kFont, c.text, c.letter, c.line, c.max_w), c.size) << c.text;
  }
  // Without a font there is no line height to fall back on, so the result is a default size and
  // not one empty line.
  EXPECT_EQ(kit::text_size(nullptr, "ab"), kit::Size{});
}

// At 35 three letters take 30 and a fourth would take 40, so the long word splits after every
// third letter. With no width at all a line still takes one character, so that breaking moves on
// through the text.
TEST(TextBreak, WrapsAtSpacesAndInsideWordsTooLongForALine) {
  struct Case {
    const char* text;
    int32_t max_w;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab cd efgh", 50, {"ab cd", "efgh"}},
      {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
      {"ab\ncd ef", 100, {"ab", "cd ef"}},
      {"abc", 0, {"a", "b", "c"}},  // never an empty line for lack of room
  };
  for (const Case& c : cases) {
    std::vector<kit::TextLine> out;
    kit::break_lines(kFont, c.text, std::strlen(c.text), 0, c.max_w, out);
    std::vector<std::string> got;
    // A line is a byte offset and a length into the source text, not a string of its own; copies
    // are made here for comparing.
    for (auto& l : out) got.emplace_back(c.text + l.start, l.len);
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

class Labels : public Screen {
 protected:
  // Left-most lit column in row y between x1 and x2, or -1.
  int first_lit(int y, int x1, int x2) {
    // `x2` is excluded. Lit means different from 0, so the search needs a black screen: on another
    // background it would stop at `x1`.
    for (int x = x1; x < x2; ++x)
      if (px(x, y) != 0) return x;
    return -1;
  }
};

// No render lies between the setters and the reads, so a new text or spacing must count by the
// time the size is asked for. The last width is five advances of 10 and four gaps of 2.
TEST_F(Labels, WithoutAWidthALabelIsAsLargeAsItsText) {
  auto& l = kit::label(scr(), "abc").font(&kFont);
  EXPECT_EQ(l.w(), 30);
  EXPECT_EQ(l.h(), 14);
  l.text("abcde");
  EXPECT_EQ(l.w(), 50);
  l.letter_space(2);
  EXPECT_EQ(l.w(), 58);
}

// Row 12 is the label's top at 10 plus the 2 px above a block glyph. Of the 100 px "ab" leaves 80
// free and "abcd" 60, so centring shifts them by 40 and 30: each line is placed by its own width,
// not the text as one block.
TEST_F(Labels, EveryLineIsAlignedInTheWidth) {
  struct Case {
    kit::TextAlign align;
    int line1_x, line2_x;  // first lit column of each line (glyphs start 1 px in)
  };
  const Case cases[] = {
      {kit::TextAlign::Left, 11, 11},
      {kit::TextAlign::Center, 11 + 40, 11 + 30},
      {kit::TextAlign::Right, 11 + 80, 11 + 60},
  };
  for (const Case& c : cases) {
    auto& l = kit::label(scr(), "ab\nabcd").font(&kFont).color(0xFFFFFF).width(100).text_align(c.align).pos(10, 10);
    disp->invalidate_all();
    render();
    EXPECT_EQ(first_lit(12, 0, W), c.line1_x);
    EXPECT_EQ(first_lit(12 + 14, 0, W), c.line2_x);
    EXPECT_EQ(l.h(), 28);
    // The labels share one place, so this one must be gone before the next case looks for its
    // first lit column.
    l.hidden(true);
  }
}

// The text's box is where its lines are drawn: the widest line's extent in
// the width as aligned, the lines' height; nothing for an empty text.
TEST_F(Labels, TheTextBoxIsWhereTheLinesAreDrawn) {
  struct Case {
    kit::TextAlign align;
    kit::Area box;
  };
  // Far edges are exclusive: "abcd" is 40 wide, so on the left it spans 10 to 50, and two lines of
  // 14 from 10 end at 38. Centred, it starts at 10 + (100 - 40) / 2 = 40.
  const Case cases[] = {
      {kit::TextAlign::Left, {10, 10, 50, 38}},
      {kit::TextAlign::Center, {40, 10, 80, 38}},
      {kit::TextAlign::Right, {70, 10, 110, 38}},
  };
  for (const Case& c : cases) {
    auto& l = kit::label(scr(), "ab\nabcd").font(&kFont).width(100).text_align(c.align).pos(10, 10);
    EXPECT_EQ(l.text_box(), c.box);
    l.hidden(true);
  }
  EXPECT_TRUE(kit::label(scr(), "").font(&kFont).pos(5, 5).text_box().empty());
}

TEST_F(Labels, LetterSpacingMovesEveryCharacter) {
  kit::label(scr(), "aaa").font(&kFont).color(0xFFFFFF).letter_space(5).pos(0, 0);
  render();
  // Glyph i starts at 1 + 15 i; the 2 px gap of the block glyph grows by 5.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(px(1 + 15 * i, 5), 0u) << i;
    // This is the blank column left of the glyph's ink; a glyph placed too early would light it.
    EXPECT_EQ(px(15 * i, 5), 0u) << i;
  }
}

TEST_F(Labels, FixedWidthWrapsAndTheLabelGrows) {
  auto& l = kit::label(scr(), "ab cd efgh").font(&kFont).width(50).line_space(2);
  ASSERT_EQ(l.lines().size(), 2u);
  // The line space counts once, between the two lines. The width stays at the 50 that was set,
  // though the wider line takes 44.
  EXPECT_EQ(l.h(), 14 * 2 + 2);
  EXPECT_EQ(l.w(), 50);
}

// Text and dots must fit together. At 60, "ab cd " takes 48 and the dots 12: an exact fit is
// allowed. At 41, keeping one "×" would need 42, so both of its bytes go and "ab…" takes 32.
TEST_F(Labels, DotsCutAOneLineTextAtACharacterBoundary) {
  struct Case {
    const char* text;
    int32_t width;
    const char* shown;
  };
  const Case cases[] = {
      {"abcdefgh", 80, "abcdefgh"},                            // fits: untouched
      {"abcdefgh", 45, "abc\xE2\x80\xA6"},                     // 30 + 12 <= 45 < 52
      {"abcdefgh", 12, "\xE2\x80\xA6"},                        // only the dots
      {"ab\xC3\x97\xC3\x97gh", 45, "ab\xC3\x97\xE2\x80\xA6"},  // never inside "×"
      {"ab\xC3\x97\xC3\x97gh", 41, "ab\xE2\x80\xA6"},
      {"ab cd ef gh", 60, "ab cd \xE2\x80\xA6"},  // words do not matter, width does
  };
  for (const Case& c : cases) {
    auto& l = kit::label(scr(), c.text).font(&kFont).width(c.width).height(14).long_mode(kit::LongMode::Dots);
    EXPECT_EQ(l.shown(), c.shown) << c.text << " in " << c.width;
    ASSERT_EQ(l.lines().size(), 1u);
    EXPECT_LE(l.lines()[0].w, c.width);
    EXPECT_EQ(l.h(), 14);
    l.text("");  // the label stays, empty
  }
}

TEST_F(Labels, AlignmentsAreKeptWhenTheTextChanges) {
  auto& box = kit::obj(scr()).pos(10, 10).size(200, 100).border(1, 0x333333).pad(4);
  auto& right = kit::label(box, "ab").font(&kFont).align(kit::Align::TopRight, -3, 2);
  auto& centre = kit::label(box, "abcd").font(&kFont).align(kit::Align::Center);
  auto& left_of = kit::label(box, "a").font(&kFont).align_to(right, kit::Align::OutLeftMid, -14, 0);
  auto& below = kit::label(box, "a").font(&kFont).align_to(right, kit::Align::OutRightBottom, 8, -4);
  // Content area: x 15 .. 205, y 15 .. 105 (border 1 + padding 4).
  EXPECT_EQ(right.coords().x1, 15 + 190 - 20 - 3);
  EXPECT_EQ(right.coords().y1, 15 + 2);
  EXPECT_EQ(centre.coords().x1, 15 + 95 - 20);
  EXPECT_EQ(centre.coords().y1, 15 + 45 - 7);
  EXPECT_EQ(left_of.coords().x2, right.coords().x1 - 14);
  EXPECT_EQ(below.coords().x1, right.coords().x2 + 8);
  EXPECT_EQ(below.coords().y2, right.coords().y2 - 4);
  // `left_of` was aligned once, yet it must follow. `right` keeps its right edge, so its left edge
  // goes from 182 to 142 as the text grows, and the neighbour's end from 168 to 128.
  right.text("abcdef");
  EXPECT_EQ(right.coords().x1, 15 + 190 - 60 - 3);
  EXPECT_EQ(left_of.coords().x2, right.coords().x1 - 14);
  centre.text("ab");
  EXPECT_EQ(centre.coords().x1, 15 + 95 - 10);
}

TEST_F(Labels, UnderlineSpansTheLineInTheTextColour) {
  kit::label(scr(), "ab").font(&kFont).color(0x00FF00).underline(true).pos(0, 0);
  render();
  // The block glyphs cover rows 2 to 11, so light in row 12 is the underline's alone. It also has
  // to bridge the blank columns between the letters.
  for (int x = 0; x < 20; ++x) EXPECT_EQ(px(x, 12), 0x00FF00u) << x;
  EXPECT_EQ(px(20, 12), 0u);
}

// The generated fonts: line heights of the table, every glyph of the set,
// and no glyph leaving its line.
TEST(BuiltInFonts, HaveTheirLineHeightsAndGlyphSets) {
  // `note`, `acc` and `sym` list their whole sets, the other lists are samples backed by a count.
  // The tiny font's 105 is the 95 printable ASCII characters and the ten others listed; `value`
  // adds two accidentals, which makes 107.
  const std::vector<uint32_t> note = {'A', 'B', 'C', 'D', 'E', 'F', 'G', '-', 0x2013};
  const std::vector<uint32_t> acc = {0x266D, 0x266E, 0x266F};
  const std::vector<uint32_t> cents = {'+', '.', '0', '5', '9', 0x2013, 0x2212};
  const std::vector<uint32_t> oct = {'0', '1', '9'};
  const std::vector<uint32_t> tiny = {' ',  '!',  'A',    'z',    '~',    0xA2,   0xB0,  0xB1,
                                      0xB7, 0xD7, 0x2013, 0x2014, 0x2026, 0x2192, 0x2212};
  std::vector<uint32_t> value = tiny;
  value.push_back(0x266D);
  value.push_back(0x266F);
  const std::vector<uint32_t> sym = {0x25BE, 0x25B4, 0x25B8, 0x2699};
  struct Case {
    const char* name;
    const kit::Font& f;
    int line;
    const std::vector<uint32_t>& glyphs;
    size_t count;
  };
  const Case cases[] = {
      {"note", rg_font_note, 151, note, 9},       {"tnote", rg_font_tnote, 90, note, 9},
      {"fnote", rg_font_fnote, 73, note, 9},      {"mnote", rg_font_mnote, 48, note, 9},
      {"acc", rg_font_acc, 72, acc, 3},           {"tacc", rg_font_tacc, 42, acc, 3},
      {"facc", rg_font_facc, 35, acc, 3},         {"macc", rg_font_macc, 25, acc, 3},
      {"cents", rg_font_cents, 85, cents, 14},    {"tcents", rg_font_tcents, 58, cents, 14},
      {"fcents", rg_font_fcents, 45, cents, 14},  {"mcents", rg_font_mcents, 33, cents, 14},
      {"oct", rg_font_oct, 63, oct, 10},          {"value", rg_font_value, 37, value, 95 + 12},
      {"button", rg_font_button, 24, value, 107}, {"text", rg_font_text, 22, value, 107},
      {"label", rg_font_label, 15, value, 107},   {"tiny", rg_font_tiny, 13, tiny, 105},
      {"symbol", rg_font_symbol, 16, sym, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.f.line_height, c.line) << c.name;
    EXPECT_EQ(c.f.glyph_count, c.count) << c.name;
    for (uint32_t cp : c.glyphs) EXPECT_NE(c.f.find(cp), nullptr) << c.name << " U+" << std::hex << cp;
    for (int i = 0; i < c.f.glyph_count; ++i) {
      const kit::Glyph& g = c.f.glyphs[i];
      // `oy` counts down from the top of the line. Ink outside these bounds would fall outside the
      // height that layout gives the line.
      EXPECT_GE(g.oy, 0) << c.name << " U+" << std::hex << g.cp;
      EXPECT_LE(g.oy + g.h, c.f.line_height) << c.name << " U+" << std::hex << g.cp;
    }
    EXPECT_GT(c.f.base_line, 0);
    EXPECT_LE(c.f.underline_y + c.f.underline_h, c.f.line_height);
  }
  EXPECT_EQ(rg_font_tiny.find(0x266F), nullptr);  // no accidentals in the tiny font
  EXPECT_EQ(kit::text_size(&rg_font_label, "").h, 15);
}

}  // namespace
