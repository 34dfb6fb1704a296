// The characters beyond ASCII that Ringora's texts use, by name, as UTF-8
// string literals so that they join the literals beside them:
//   rg_app_message(app, "Sound too long " RG_EM_DASH " not counted");
// Numbers shown to the user take RG_MINUS (U+2212), never the hyphen.
#pragma once

#define RG_MINUS "\xE2\x88\x92"        // − U+2212 MINUS SIGN
#define RG_EN_DASH "\xE2\x80\x93"      // – U+2013, ranges and "no value yet"
#define RG_EM_DASH "\xE2\x80\x94"      // — U+2014, between a message and its advice
#define RG_ELLIPSIS "\xE2\x80\xA6"     // … U+2026
#define RG_SHARP "\xE2\x99\xAF"        // ♯ U+266F
#define RG_FLAT "\xE2\x99\xAD"         // ♭ U+266D
#define RG_MIDDLE_DOT "\xC2\xB7"       // · U+00B7, between the parts of a caption
#define RG_PLUS_MINUS "\xC2\xB1"       // ± U+00B1, a spread
#define RG_TIMES "\xC3\x97"            // × U+00D7, a partial as a multiple of the note
#define RG_REPLACEMENT "\xEF\xBF\xBD"  // U+FFFD, in place of a byte that is no UTF-8
