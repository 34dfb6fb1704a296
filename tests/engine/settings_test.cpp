/*
 * Checks that rg_settings_validate turns damaged settings into usable ones, that the defaults pass
 * through it unchanged, and that text is never cut inside a character. The table drives most of
 * it: a row spoils some fields of a default struct, the struct is validated, and the row then
 * looks at the result. A new rule therefore needs only a new row, which runs as a test of its own
 * under a name made from its description.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <cmath>
#include <string>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/settings.h"

namespace {

// A row carries its own two steps, so it can spoil fields that depend on each other and look at
// them together. The description must be unique, because the test name comes from it.
struct ValidationCase {
  const char* what;
  std::function<void(rg_settings&)> set;
  std::function<void(const rg_settings&)> check;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.what; }

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, BringsFieldIntoRange) {
  rg_settings s;
  // Starting from the defaults leaves the fields set by the row as the only ones that can be
  // wrong.
  rg_settings_defaults(&s);
  GetParam().set(s);
  rg_settings_validate(&s);
  GetParam().check(s);
}

// NaN compares false with everything, so a clamp made of < and > would let it through. Validation
// has to test for it separately.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Two kinds of repair occur. Quantities mostly move to the nearest limit, as a threshold of -100
// becomes -80, while choices such as the view fall back to a fixed value. The live average is
// rounded to hundreds with halves going up, so 249 gives 200 and 250 gives 300. The INT32_MAX row
// is there because adding 50 before the limit is applied would overflow.
const ValidationCase kCases[] = {
    {"threshold low", [](rg_settings& s) { s.threshold_db = -100; },
     [](const rg_settings& s) { EXPECT_FLOAT_EQ(s.threshold_db, -80); }},
    {"threshold high", [](rg_settings& s) { s.threshold_db = 0; },
     [](const rg_settings& s) { EXPECT_FLOAT_EQ(s.threshold_db, -3); }},
    {"threshold nan keeps a usable value", [](rg_settings& s) { s.threshold_db = NAN; },
     [](const rg_settings& s) { EXPECT_FLOAT_EQ(s.threshold_db, -45); }},
    {"gain always 0", [](rg_settings& s) { s.gain_db = 12; }, [](const rg_settings& s) { EXPECT_EQ(s.gain_db, 0.0f); }},
    {"taps per reading",
     [](rg_settings& s) {
       // The range is 1 to 5 for all four counts. The 5 sits on the limit and must be kept.
       s.taps_per_reading = 0;
       s.reso_per_reading = -3;
       s.metal_per_reading = 9;
       s.drum_per_reading = 5;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.taps_per_reading, 1);
       EXPECT_EQ(s.reso_per_reading, 1);
       EXPECT_EQ(s.metal_per_reading, 5);
       EXPECT_EQ(s.drum_per_reading, 5);
     }},
    {"drum ranges",
     [](rg_settings& s) {
       s.drum_reso_semis = 30;
       s.drum_green_c = 1;
       s.drum_lugs = 99;
       s.drum_head = 7;
       s.drum_target = -1;
       // A preset outside its list becomes 0, not the nearest entry. The half steps, tolerance and
       // lug count above are clamped instead.
       s.drum_reso_preset = 3;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.drum_reso_semis, 24);
       EXPECT_EQ(s.drum_green_c, 5);
       EXPECT_EQ(s.drum_lugs, 16);
       EXPECT_EQ(s.drum_head, 1);
       EXPECT_EQ(s.drum_target, 0);
       EXPECT_EQ(s.drum_reso_preset, 0);
     }},
    {"drum set hz",
     [](rg_settings& s) {
       s.drum_set_hz_batter = kNaN;
       // Just over the limit, yet the result is 0 and not 2000: an unusable frequency here is
       // dropped, not clamped. The next row shows that 2000 itself is kept.
       s.drum_set_hz_resonant = 2000.5;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.drum_set_hz_batter, 0);
       EXPECT_EQ(s.drum_set_hz_resonant, 0);
     }},
    {"drum set hz in range kept", [](rg_settings& s) { s.drum_set_hz_batter = 2000; },
     [](const rg_settings& s) { EXPECT_EQ(s.drum_set_hz_batter, 2000); }},
    {"standards",
     [](rg_settings& s) {
       s.a4_hz = 500;
       // Infinity still has an order, so it clamps to the lower end, 400. NaN has none, and the
       // next row expects it to become 440.
       s.a4_secondary_hz = -kInf;
       s.lock_midi = 200;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.a4_hz, 480);
       EXPECT_EQ(s.a4_secondary_hz, 400);
       EXPECT_EQ(s.lock_midi, 132);
     }},
    {"a4 nan", [](rg_settings& s) { s.a4_hz = kNaN; }, [](const rg_settings& s) { EXPECT_EQ(s.a4_hz, 440); }},
    {"long sounds and multi select",
     [](rg_settings& s) {
       s.long_sound_s = 0;
       s.reso_long_sound_s = 11;
       s.multi_select = -1;
       s.timpani_attack_skip_ms = 31;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.long_sound_s, 1);
       EXPECT_EQ(s.reso_long_sound_s, 10);
       EXPECT_EQ(s.multi_select, 0);
       EXPECT_EQ(s.timpani_attack_skip_ms, 30);
     }},
    {"mode 3 below mode 2 (mode 2 < 40)",
     [](rg_settings& s) {
       // Mode 3 must lie above mode 2. When it does not, mode 2 is kept and mode 3 is replaced by
       // 40, or by 60 if 40 would not be above mode 2 either, as with the 45 in the next row.
       s.expect_mode2_semis = 30;
       s.expect_mode3_semis = 25;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.expect_mode2_semis, 30);
       EXPECT_EQ(s.expect_mode3_semis, 40);
     }},
    {"mode 3 below mode 2 (mode 2 >= 40)",
     [](rg_settings& s) {
       s.expect_mode2_semis = 45;
       s.expect_mode3_semis = 40;
     },
     [](const rg_settings& s) { EXPECT_EQ(s.expect_mode3_semis, 60); }},
    {"mode 2 out of range",
     [](rg_settings& s) {
       // Mode 2 is repaired first, to 24, and mode 3 ends at 40, so the pair comes out in order.
       s.expect_mode2_semis = 60;
       s.expect_mode3_semis = 61;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.expect_mode2_semis, 24);
       EXPECT_EQ(s.expect_mode3_semis, 40);
     }},
    {"live average 249", [](rg_settings& s) { s.live_average_ms = 249; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_average_ms, 200); }},
    {"live average 250", [](rg_settings& s) { s.live_average_ms = 250; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_average_ms, 300); }},
    {"live average 9999", [](rg_settings& s) { s.live_average_ms = 9999; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_average_ms, 5000); }},
    {"live average huge does not overflow", [](rg_settings& s) { s.live_average_ms = INT32_MAX; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_average_ms, 5000); }},
    {"live display", [](rg_settings& s) { s.live_display_ms = 300; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_display_ms, 100); }},
    {"live display kept", [](rg_settings& s) { s.live_display_ms = 250; },
     [](const rg_settings& s) { EXPECT_EQ(s.live_display_ms, 250); }},
    {"timpani",
     [](rg_settings& s) {
       // A drum index past the end goes back to 0, while the weight just over the limit is cut to
       // 100.
       s.timp_drum = 6;
       s.timp_weight = 101;
       s.timp_follow = 5;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.timp_drum, 0);
       EXPECT_EQ(s.timp_weight, 100);
       EXPECT_EQ(s.timp_follow, 1);
     }},
    {"reference",
     [](rg_settings& s) {
       // A pitch class of 12 becomes 9, the default A, and does not wrap round to C. The octave is
       // clamped, so 0 becomes 1.
       s.ref_note = 12;
       s.ref_oct = 0;
       s.ref_tone = 4;
       s.out_volume = -1;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.ref_note, 9);
       EXPECT_EQ(s.ref_oct, 1);
       EXPECT_EQ(s.ref_tone, 0);
       EXPECT_EQ(s.out_volume, 0);
     }},
    {"metals",
     [](rg_settings& s) {
       // Too few modes gives 5, not the next allowed number up, whereas the two weights clamp to 0
       // and 100.
       s.metal_modes = 1;
       s.metal_kind = 5;
       s.metal_prefer = 3;
       s.metal_tube_weight = 200;
       s.metal_church_weight = -5;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.metal_modes, 5);
       EXPECT_EQ(s.metal_kind, 0);
       EXPECT_EQ(s.metal_prefer, 1);
       EXPECT_EQ(s.metal_tube_weight, 100);
       EXPECT_EQ(s.metal_church_weight, 0);
     }},
    {"listen 1249",
     [](rg_settings& s) {
       // Listening times go in steps of 500 ms with halves rounding up: 1249 is nearer to 1000,
       // and 1250 goes to 1500.
       s.metal_listen_ms = 1249;
       s.metal_bell_listen_ms = 1250;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.metal_listen_ms, 1000);
       EXPECT_EQ(s.metal_bell_listen_ms, 1500);
     }},
    {"listen 100",
     [](rg_settings& s) {
       // 100 would round to 0, so the lower limit of 500 has to hold after the rounding. The upper
       // limit is 3000.
       s.metal_listen_ms = 100;
       s.metal_bell_listen_ms = 99999;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.metal_listen_ms, 500);
       EXPECT_EQ(s.metal_bell_listen_ms, 3000);
     }},
    {"floors",
     [](rg_settings& s) {
       // NaN gives -50 here, the low end of the range, and not the default of -30 checked further
       // down.
       s.metal_floor_db = NAN;
       s.metal_tube_floor_db = 3;
       s.metal_pan_floor_db = -60;
     },
     [](const rg_settings& s) {
       EXPECT_EQ(s.metal_floor_db, -50);
       EXPECT_EQ(s.metal_tube_floor_db, 0);
       EXPECT_EQ(s.metal_pan_floor_db, -50);
     }},
    {"view out of range", [](rg_settings& s) { s.view = 8; },
     [](const rg_settings& s) { EXPECT_EQ(s.view, RG_VIEW_SINGLE); }},
    {"control characters leave names", [](rg_settings& s) { std::strcpy(s.input_name, "Mic\nthreshold_db=-3\r"); },
     [](const rg_settings& s) { EXPECT_STREQ(s.input_name, "Micthreshold_db=-3"); }},
};

// googletest accepts only letters, digits and underscores in these names and refuses duplicates.
// Other characters become underscores, so the two "mode 3 below mode 2" rows differ by just one
// underscore, from "<" against ">=".
INSTANTIATE_TEST_SUITE_P(Settings, Validation, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  // The cast is needed because isalnum is undefined for a negative char.
  for (const char* c = info.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

TEST(Settings, DefaultsAreValid) {
  rg_settings a, b;
  rg_settings_defaults(&a);
  rg_settings_defaults(&b);
  rg_settings_validate(&b);
  // memcmp also sees padding and the bytes after the end of each text, so rg_settings_defaults
  // must fill the whole struct the same way every time. Equality also shows that no default is out
  // of range or off its rounding step.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_FLOAT_EQ(a.threshold_db, -45);
  EXPECT_EQ(a.lock_midi, 84);
  EXPECT_EQ(a.ignore_contact, 1);
  EXPECT_EQ(a.metal_floor_db, -30);
}

// A plain cut at five bytes would keep the first half of the é and leave invalid UTF-8, so the
// whole character goes.
TEST(Settings, CopyTextCutsAtCharacterBoundary) {
  char out[6];
  rg_settings_copy_text(out, sizeof out, "abcd\xC3\xA9");  // "abcdé" needs 7 bytes with the zero
  EXPECT_STREQ(out, "abcd");
  // Two letters, the three-byte dash and the zero fill the six bytes exactly, so only the x is
  // lost. A limit set one byte too low would drop the dash as well.
  rg_settings_copy_text(out, sizeof out, "ab\xE2\x80\x93x");  // en dash fits
  EXPECT_STREQ(out, "ab\xE2\x80\x93");
}

}  // namespace
