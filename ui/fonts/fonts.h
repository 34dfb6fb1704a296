// The program's built-in fonts and images.
//
// Every font is a kit::Font made at build time from fonts.list (its line
// height and glyph set are there); the images are drawn in images.cpp.
// Use them by name: kit::label(parent, "LEVEL").font(&rg_font_label).
#pragma once

#include "kit/font.h"
#include "kit/bitmap.h"

extern const kit::Font rg_font_note;    // 151 px: A-G, "-", "–"
extern const kit::Font rg_font_tnote;   //  90 px
extern const kit::Font rg_font_fnote;   //  73 px
extern const kit::Font rg_font_mnote;   //  48 px
extern const kit::Font rg_font_acc;     //  72 px: ♭ ♮ ♯
extern const kit::Font rg_font_tacc;    //  42 px
extern const kit::Font rg_font_facc;    //  35 px
extern const kit::Font rg_font_macc;    //  25 px
extern const kit::Font rg_font_cents;   //  85 px: + . 0-9 – −
extern const kit::Font rg_font_tcents;  //  58 px
extern const kit::Font rg_font_fcents;  //  45 px
extern const kit::Font rg_font_mcents;  //  33 px
extern const kit::Font rg_font_oct;     //  63 px: 0-9
extern const kit::Font rg_font_value;   //  37 px: printable ASCII, ¢ ° ± · × – — … → − ♭ ♯
extern const kit::Font rg_font_button;  //  24 px
extern const kit::Font rg_font_text;    //  22 px
extern const kit::Font rg_font_label;   //  15 px
extern const kit::Font rg_font_tiny;    //  13 px: as above without ♭ ♯
extern const kit::Font rg_font_symbol;  //  16 px: the symbols below

// Texts of the symbol glyphs in rg_font_symbol.
#define RG_SYMBOL_DOWN "\xE2\x96\xBE"      // U+25BE, drop-down arrow, open section
#define RG_SYMBOL_UP "\xE2\x96\xB4"        // U+25B4, drop-down opening upwards
#define RG_SYMBOL_RIGHT "\xE2\x96\xB8"     // U+25B8, closed section
#define RG_SYMBOL_SETTINGS "\xE2\x9A\x99"  // U+2699, gear

// The 44 x 26 logo of the top bar.
extern const kit::Bitmap rg_img_logo;

// The 64 x 64 window icon: bytes red, green, blue, alpha; 256 bytes per row.
// (A reference to the array: it is computed at compile time.)
extern const unsigned char (&rg_window_icon)[64 * 64 * 4];
