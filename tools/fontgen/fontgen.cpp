// fontgen: renders the program's bitmap fonts from font files at build time.
//
//   rg_fontgen LIST OUTDIR FACE=PATH...
//
// LIST holds one directive per line ('#' starts a comment):
//   set NAME RANGE...        a glyph set; RANGE is U+XXXX, U+XXXX-YYYY or a set name
//   fallback FACE            face used for glyphs the font's own face lacks
//   font NAME HEIGHT FACE SET... [fallback-bolder=PX]
//                            fallback-bolder thickens the glyphs taken from the
//                            fallback face by PX pixels across (its thin
//                            strokes can fall between pixels at small sizes)
// For every font, OUTDIR/NAME.cpp defines `const kit::Font NAME` (declared in
// ui/fonts/fonts.h). The pixel size is the largest, in quarter pixels, at which
// the tallest and the deepest glyph of the set together fit the line height,
// so a line of the font is exactly HEIGHT rows and no glyph leaves it.
// Each font also carries its cut at twice the pixel size (Font::large) for a
// screen drawn at 2×: its glyphs are rendered afresh at that size, and its
// advances, line height, base line and underline are exactly twice the
// font's, so a text takes the same layout at both scales.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FontSpec {
  std::string name;
  int height = 0;
  std::string face;
  std::vector<uint32_t> cps;
  long fallback_bolder = 0;  // 26.6 pixels
};

struct Rendered {
  uint32_t cp;
  int w, h, left, top, adv;
  std::vector<uint8_t> gray;  // w * h, 0..255
};

int fail(const std::string& msg) {
  std::fprintf(stderr, "fontgen: %s\n", msg.c_str());
  return 1;
}

bool parse_range(const std::string& tok, const std::map<std::string, std::vector<uint32_t>>& sets,
                 std::vector<uint32_t>& out) {
  auto it = sets.find(tok);
  if (it != sets.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
    return true;
  }
  if (tok.rfind("U+", 0) != 0) return false;
  char* end = nullptr;
  unsigned long a = std::strtoul(tok.c_str() + 2, &end, 16);
  unsigned long b = a;
  if (*end == '-') b = std::strtoul(end + 1, &end, 16);
  if (*end != 0 || b < a || b > 0x10FFFF) return false;
  for (unsigned long c = a; c <= b; ++c) out.push_back(uint32_t(c));
  return true;
}

// Renders one glyph, its outline first thickened by bolder (26.6 pixels)
// across.
bool render(FT_Face face, uint32_t cp, long bolder, Rendered& r) {
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  if (gi == 0) return false;
  if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_LIGHT)) return false;
  FT_GlyphSlot g = face->glyph;
  if (bolder > 0 && g->format == FT_GLYPH_FORMAT_OUTLINE && FT_Outline_EmboldenXY(&g->outline, bolder, 0)) return false;
  if (FT_Render_Glyph(g, FT_RENDER_MODE_LIGHT)) return false;
  const FT_Bitmap& bm = g->bitmap;
  r.cp = cp;
  r.w = int(bm.width);
  r.h = int(bm.rows);
  r.left = g->bitmap_left;
  r.top = g->bitmap_top;
  r.adv = int((g->advance.x + 32) >> 6);
  r.gray.assign(size_t(r.w) * size_t(r.h), 0);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) r.gray[size_t(y) * r.w + x] = bm.buffer[y * bm.pitch + x];
  // Trim empty rows and columns so that the blitter never visits them.
  int x0 = r.w, x1 = -1, y0 = r.h, y1 = -1;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (r.gray[size_t(y) * r.w + x] >= 8) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) {
    r.w = r.h = 0;
    r.gray.clear();
    return true;
  }
  std::vector<uint8_t> t(size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) t[size_t(y - y0) * (x1 - x0 + 1) + (x - x0)] = r.gray[size_t(y) * r.w + x];
  r.left += x0;
  r.top -= y0;
  r.w = x1 - x0 + 1;
  r.h = y1 - y0 + 1;
  r.gray.swap(t);
  return true;
}

// Renders the whole set at size s (26.6 pixels). Glyphs the face lacks come
// from the fallback face at the same size.
bool render_set(const FontSpec& f, FT_Face main, FT_Face fb, long size26, std::vector<Rendered>& out,
                std::string& missing) {
  out.clear();
  FT_Set_Char_Size(main, 0, size26, 72, 72);
  if (fb) FT_Set_Char_Size(fb, 0, size26, 72, 72);
  for (uint32_t cp : f.cps) {
    Rendered r;
    if (render(main, cp, 0, r) || (fb && render(fb, cp, f.fallback_bolder, r))) {
      out.push_back(std::move(r));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
      missing = buf;
      return false;
    }
  }
  return true;
}

void extent(const std::vector<Rendered>& gs, int& asc, int& desc) {
  asc = 0;
  desc = 0;
  for (const auto& g : gs) {
    if (g.h == 0) continue;
    asc = std::max(asc, g.top);
    desc = std::max(desc, g.h - g.top);
  }
}

// The glyphs' 4-bit pixels and records as the arrays bitmaps<suffix> and
// glyphs<suffix>, their rows placed from the base line at row `base`.
void write_tables(std::ostream& o, const std::vector<Rendered>& gs, int base, const char* suffix) {
  o << "const uint8_t bitmaps" << suffix << "[] = {";
  std::vector<uint32_t> offs;
  uint32_t off = 0;
  int col = 0;
  for (const auto& g : gs) {
    offs.push_back(off);
    int stride = (g.w + 1) / 2;
    for (int y = 0; y < g.h; ++y)
      for (int bx = 0; bx < stride; ++bx) {
        auto nib = [&](int x) -> int {
          if (x >= g.w) return 0;
          return (g.gray[size_t(y) * g.w + x] * 15 + 127) / 255;
        };
        int v = (nib(2 * bx) << 4) | nib(2 * bx + 1);
        o << (col % 24 == 0 ? "\n    " : "") << v << ',';
        ++col;
        ++off;
      }
  }
  if (off == 0) o << "0";
  o << "\n};\n\nconst kit::Glyph glyphs" << suffix << "[] = {\n";
  for (size_t i = 0; i < gs.size(); ++i) {
    const auto& g = gs[i];
    o << "    {0x" << std::hex << g.cp << std::dec << ", " << offs[i] << ", " << g.w << ", " << g.h << ", " << g.left
      << ", " << (base - g.top) << ", " << g.adv << "},\n";
  }
  o << "};\n\n";
}

void sort_unique(std::vector<Rendered>& gs) {
  std::sort(gs.begin(), gs.end(), [](const Rendered& a, const Rendered& b) { return a.cp < b.cp; });
  gs.erase(std::unique(gs.begin(), gs.end(), [](const Rendered& a, const Rendered& b) { return a.cp == b.cp; }),
           gs.end());
}

bool write_font(const FontSpec& f, FT_Face main, FT_Face fb, const std::string& outdir, std::string& err) {
  std::vector<Rendered> gs;
  std::string missing;
  long best = 0;
  for (long s = long(f.height) * 64 * 3 / 2; s >= 64; s -= 16) {
    if (!render_set(f, main, fb, s, gs, missing)) {
      err = f.name + ": no face has the glyph " + missing;
      return false;
    }
    int asc, desc;
    extent(gs, asc, desc);
    if (asc + desc <= f.height) {
      best = s;
      break;
    }
  }
  if (best == 0) {
    err = f.name + ": nothing fits a line height of " + std::to_string(f.height);
    return false;
  }
  int asc, desc;
  extent(gs, asc, desc);
  int base = asc + (f.height - asc - desc) / 2;

  // Underline from the main face's metrics, kept inside the line.
  FT_Set_Char_Size(main, 0, best, 72, 72);
  double scale = double(main->size->metrics.y_scale) / 65536.0 / 64.0;
  int uh = std::max(1, int(std::lround(main->underline_thickness * scale)));
  int uy = base - int(std::lround(main->underline_position * scale)) - uh / 2;
  uy = std::clamp(uy, 0, std::max(0, f.height - uh));

  sort_unique(gs);
  // The 2x cut: the same set at twice the size, on the font's metrics doubled.
  std::vector<Rendered> big;
  FontSpec f2 = f;
  f2.fallback_bolder = 2 * f.fallback_bolder;
  if (!render_set(f2, main, fb, 2 * best, big, missing)) {
    err = f.name + ": no face has the glyph " + missing + " at twice the size";
    return false;
  }
  sort_unique(big);
  if (big.size() != gs.size()) {
    err = f.name + ": the cut at twice the size has another glyph set";
    return false;
  }
  for (size_t i = 0; i < big.size(); ++i) big[i].adv = 2 * gs[i].adv;

  std::ostringstream o;
  o << "// Generated by tools/fontgen from the font list; do not edit.\n"
    << "// Pixel size " << best / 64.0 << ", line height " << f.height << ", base line " << base << ".\n"
    << "#include \"ui/fonts/fonts.h\"\n\nnamespace {\n\n";
  write_tables(o, gs, base, "");
  o << "const uint16_t ascii[96] = {";
  for (uint32_t c = 0x20; c < 0x80; ++c) {
    int idx = 0xFFFF;
    for (size_t i = 0; i < gs.size(); ++i)
      if (gs[i].cp == c) idx = int(i);
    o << ((c - 0x20) % 16 == 0 ? "\n    " : "") << idx << ',';
  }
  o << "\n};\n\n";
  // The same code points in the same order: the 2x cut shares the ASCII index.
  write_tables(o, big, 2 * base, "_2x");
  o << "const kit::Font large = {" << 2 * f.height << ", " << 2 * base << ", " << 2 * uy << ", " << 2 * uh << ", "
    << big.size() << ", glyphs_2x, bitmaps_2x, ascii, nullptr};\n\n}  // namespace\n\nextern const kit::Font " << f.name
    << " = {" << f.height << ", " << base << ", " << uy << ", " << uh << ", " << gs.size()
    << ", glyphs, bitmaps, ascii, &large};\n";

  std::string path = outdir + "/" + f.name + ".cpp";
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << o.str();
    if (!out) {
      err = "cannot write " + tmp;
      return false;
    }
  }
  // Leave an unchanged file alone so that its object is not rebuilt.
  std::ifstream old(path, std::ios::binary);
  std::stringstream oldtext;
  oldtext << old.rdbuf();
  if (old && oldtext.str() == o.str()) {
    std::remove(tmp.c_str());
  } else if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = "cannot write " + path;
    return false;
  }
  std::printf("fontgen: %s size %.2f px, line %d, base %d\n", f.name.c_str(), best / 64.0, f.height, base);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: rg_fontgen LIST OUTDIR FACE=PATH...");
  std::map<std::string, std::string> face_paths;
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) return fail(std::string("bad face argument ") + argv[i]);
    face_paths[std::string(argv[i], size_t(eq - argv[i]))] = eq + 1;
  }
  std::ifstream in(argv[1]);
  if (!in) return fail(std::string("cannot read ") + argv[1]);

  std::map<std::string, std::vector<uint32_t>> sets;
  std::vector<FontSpec> fonts;
  std::string fallback;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream ls(line);
    std::string kw;
    if (!(ls >> kw)) continue;
    std::string where = std::string(argv[1]) + ":" + std::to_string(lineno) + ": ";
    if (kw == "set") {
      std::string name, tok;
      ls >> name;
      std::vector<uint32_t> cps;
      while (ls >> tok)
        if (!parse_range(tok, sets, cps)) return fail(where + "bad range " + tok);
      sets[name] = cps;
    } else if (kw == "fallback") {
      ls >> fallback;
    } else if (kw == "font") {
      FontSpec f;
      std::string tok;
      ls >> f.name >> f.height >> f.face;
      const std::string bolder = "fallback-bolder=";
      while (ls >> tok) {
        if (tok.rfind(bolder, 0) == 0) {
          char* end = nullptr;
          double px = std::strtod(tok.c_str() + bolder.size(), &end);
          if (*end != 0 || !(px >= 0 && px <= 4)) return fail(where + "bad " + tok);
          f.fallback_bolder = std::lround(px * 64);
        } else if (!parse_range(tok, sets, f.cps)) {
          return fail(where + "bad set " + tok);
        }
      }
      if (f.name.empty() || f.height <= 0 || f.cps.empty()) return fail(where + "bad font line");
      fonts.push_back(f);
    } else {
      return fail(where + "unknown directive " + kw);
    }
  }

  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return fail("FreeType did not start");
  std::map<std::string, FT_Face> faces;
  auto open = [&](const std::string& name, FT_Face& out) -> bool {
    if (name.empty()) {
      out = nullptr;
      return true;
    }
    if (auto it = faces.find(name); it != faces.end()) {
      out = it->second;
      return true;
    }
    auto p = face_paths.find(name);
    if (p == face_paths.end()) return false;
    if (FT_New_Face(lib, p->second.c_str(), 0, &out)) return false;
    faces[name] = out;
    return true;
  };
  // Faces and the library are let go on every way out, so a leak checker
  // running over the build stays quiet.
  auto done = [&](int code) {
    for (auto& [name, face] : faces) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return code;
  };
  FT_Face fb = nullptr;
  if (!open(fallback, fb)) return done(fail("cannot open the fallback face " + fallback));
  for (const auto& f : fonts) {
    FT_Face main;
    if (!open(f.face, main)) return done(fail(f.name + ": cannot open the face " + f.face));
    std::string err;
    if (!write_font(f, main, fb == main ? nullptr : fb, argv[2], err)) return done(fail(err));
  }
  return done(0);
}
