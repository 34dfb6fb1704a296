/*
 * Checks how the engine turns frequencies into note names and cents, reads note names back from
 * text, and applies stretch offsets, the reference tone and the A4 standard. Test inputs are
 * mostly built backwards: at_cents makes a frequency from a known note and offset, and the engine
 * must recover both. Plain TEST cases call the free functions, which take A4 as an argument or
 * need none. TEST_F cases go through an rg_app that is set up afresh per test, so edits to its
 * settings and stretch table don't leak between tests, though steps within one test build on each
 * other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/app.h"
#include "engine/notes.h"

namespace {

// The UTF-8 signs are kept as std::string so that + can join them to literals. Written inline, a
// hex escape would swallow a following digit, as in the flat sign before the 3 of B-flat 3.
const std::string kMinus = "\xE2\x88\x92";
const std::string kSharp = "\xE2\x99\xAF";
const std::string kFlat = "\xE2\x99\xAD";

struct Notes : ::testing::Test {
  rg_app app;
  // The fatal assert makes gtest skip the test body when init fails, so no test works on an app
  // that was not set up.
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }
  std::string cents_text(int one_decimal, double f) {
    char out[64];
    rg_app_note_cents(&app, one_decimal, out, sizeof out, f);
    return out;
  }
};

// The offset reads back unchanged only if a4 equals the standard used for the reading. With a4 at
// 440, at_cents(69, 1200) gives 880 Hz.
double at_cents(int midi, double cents, double a4 = 440.0) {
  return rg_freq_from_midi(midi, a4) * std::exp2(cents / 1200.0);
}

TEST(NoteGrid, FromFrequency) {
  struct Case {
    double f;
    int midi, pc, octave;
    double cents;
  };
  // The last two rows pin floor division: MIDI -1 is pitch class 11 in octave -2, where C's
  // truncating / and % would give -1 for the class and the wrong octave.
  const Case cases[] = {
      {440.0, 69, 9, 4, 0.0},
      {261.6255653005986, 60, 0, 4, 0.0},
      {at_cents(69, 50.0), 70, 10, 4, -50.0},  // half-way goes up
      {at_cents(69, 49.9), 69, 9, 4, 49.9},
      {at_cents(5, 0.0), 5, 5, -1, 0.0},
      {at_cents(-1, 0.0), -1, 11, -2, 0.0},
  };
  for (const Case& c : cases) {
    rg_note n;
    rg_note_from_freq(&n, c.f, 440.0);
    EXPECT_EQ(n.midi, c.midi) << c.f;
    EXPECT_EQ(n.pitch_class, c.pc) << c.f;
    EXPECT_EQ(n.octave, c.octave) << c.f;
    EXPECT_NEAR(n.cents, c.cents, 1e-6) << c.f;
  }
  // A logarithm of 0 Hz is minus infinity, so zero needs its own handling to keep cents finite.
  // The note number it yields is not pinned here.
  rg_note bad;
  rg_note_from_freq(&bad, 0.0, 440.0);
  EXPECT_TRUE(std::isfinite(bad.cents));
}

TEST(NoteGrid, NamesAndParts) {
  EXPECT_STREQ(rg_pitch_name(1), "C#");
  EXPECT_STREQ(rg_pitch_name(11), "B");
  EXPECT_STREQ(rg_pitch_name(12), "?");
  EXPECT_STREQ(rg_pitch_name(-1), "?");
  rg_note n;
  rg_note_from_freq(&n, at_cents(73, 0), 440.0);  // C#5
  // Buffer sizes count the terminator: the sharp sign takes three bytes plus one, and the longest
  // 32-bit int, sign included, takes eleven plus one.
  char letter[2], acc[4], oct[12];
  // In both calls the result equals the length of the octave text: 1 for "5" and 2 for "-2".
  EXPECT_EQ(rg_note_parts(&n, letter, acc, oct), 1);
  EXPECT_STREQ(letter, "C");
  EXPECT_EQ(std::string(acc), kSharp);
  EXPECT_STREQ(oct, "5");
  rg_note_from_freq(&n, at_cents(-1, 0), 440.0);
  EXPECT_EQ(rg_note_parts(&n, letter, acc, oct), 2);
  EXPECT_STREQ(oct, "-2");
}

// Both forms of a written note name: the stretch table's, which reads a name
// at the start of a line, and the one a user types, which is the whole text.
TEST(NoteGrid, NamesAsWritten) {
  // Zero can't mark "no name" because C-1 is MIDI note 0.
  const int kNone = -1000;
  struct Case {
    std::string text;
    int scanned;  // rg_note_scan's note, kNone when it reads no name
    size_t rest;  // bytes after the scanned name
    int parsed;   // rg_note_parse's note, kNone when it refuses the text
  };
  // The two readers differ on purpose. The scanner stops after the name, leaving ",3" of "A4,3",
  // and takes C13 as 12 * 14 = 168. The parser wants the whole text and refuses both, yet accepts
  // sharp and flat signs, negative octaves and bare numbers.
  const Case cases[] = {
      {"A4", 69, 0, 69},
      {"c5", 72, 0, 72},
      {"F#4", 66, 0, 66},
      {"Bb3", 58, 0, 58},
      {"bb3", 58, 0, 58},
      {"B#3", 60, 0, 60},  // names C4
      {"Cb4", 59, 0, 59},  // names B3
      {"A4,3", 69, 2, kNone},
      {"A" + kSharp + "4", kNone, 0, 70},
      {"B" + kFlat + "3", kNone, 0, 58},
      {"C-1", kNone, 0, 0},
      {"C13", 168, 0, kNone},
      {"72", kNone, 0, 72},
      {"1e2", kNone, 0, 100},
      {"72.5", kNone, 0, kNone},
      {"H4", kNone, 0, kNone},
      {"A", kNone, 0, kNone},
      {"", kNone, 0, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int midi = kNone;
    const char* end = rg_note_scan(c.text.c_str(), &midi);
    EXPECT_EQ(end ? midi : kNone, c.scanned);
    EXPECT_EQ(end ? std::strlen(end) : 0u, c.rest);
    midi = kNone;
    EXPECT_EQ(rg_note_parse(c.text.c_str(), &midi), c.parsed != kNone);
    // With midi reset beforehand, this also proves that a refused text leaves the output
    // untouched.
    EXPECT_EQ(midi, c.parsed);
  }
  int midi = 0;
  EXPECT_NE(rg_note_scan("A99999999999999999999", &midi), nullptr);
  EXPECT_GT(midi, 100000);  // saturated far past every note, never wrapped into range
}

TEST_F(Notes, ReadingText) {
  struct Case {
    int one_decimal;
    double f;
    std::string expect;
  };
  // The sign follows the rounded value, not the raw one: -0.04 c prints as "0.0" with no sign,
  // while -0.06 c prints as minus 0.1. Zero and negative frequencies give a lone dash.
  const Case cases[] = {
      {0, 446.0, "A4 +23 c"},
      {1, 446.0, "A4 +23.4 c"},
      {1, at_cents(69, -0.04), "A4 0.0 c"},
      {1, at_cents(69, -0.06), "A4 " + kMinus + "0.1 c"},
      {0, at_cents(69, -0.4), "A4 0 c"},
      {0, at_cents(69, 0.51), "A4 +1 c"},
      {0, at_cents(69, 0.49), "A4 0 c"},
      {1, at_cents(69, 0.051), "A4 +0.1 c"},
      {0, at_cents(61, -12.0), "C" + kSharp + "4 " + kMinus + "12 c"},
      {1, 0.0, "\xE2\x80\x93"},
      {1, -5.0, "\xE2\x80\x93"},
  };
  for (const Case& c : cases) EXPECT_EQ(cents_text(c.one_decimal, c.f), c.expect) << c.f;
}

TEST_F(Notes, StretchMovesTheNearestNote) {
  app.settings.stretch_on = 1;
  // The table is indexed by MIDI note and holds cents. Lowering A#4 by 60 puts its target 40 c
  // above A4, so a tone at 45 c is 5 c from A#4 but 45 c from A4.
  app.stretch[70] = -60;
  double f = at_cents(69, 45.0);
  rg_note plain, stretched;
  rg_note_from_freq(&plain, f, 440.0);
  rg_app_note_for(&app, &stretched, f);
  EXPECT_EQ(plain.midi, 69);
  EXPECT_NEAR(plain.cents, 45.0, 1e-9);
  EXPECT_EQ(stretched.midi, 70);
  EXPECT_NEAR(stretched.cents, 5.0, 1e-9);
  app.settings.stretch_on = 0;
  rg_app_note_for(&app, &stretched, f);
  EXPECT_EQ(stretched.midi, 69);
}

TEST_F(Notes, StretchTieGoesToTheLowerNote) {
  app.settings.stretch_on = 1;
  app.stretch[69] = 50;  // A4's target now sits exactly half-way to A#4's
  rg_note n;
  // 25 c below A4: 75 c above G#4's target and 75 c below A4's: a tie.
  rg_app_note_for(&app, &n, at_cents(68, 75.0));
  // This differs from the unstretched grid, where half-way goes up.
  EXPECT_EQ(n.midi, 68);  // equal distance: the lower note wins
  EXPECT_NEAR(n.cents, 75.0, 1e-9);
  double f = at_cents(69, 25.0);  // 25 below A4's target, 75 below A#4's
  rg_app_note_for(&app, &n, f);
  EXPECT_EQ(n.midi, 69);
  EXPECT_NEAR(n.cents, -25.0, 1e-9);
}

TEST(Intervals, Words) {
  struct Case {
    double cents;
    std::string expect;
  };
  // The nearest semitone names the interval and the rest is cents: 1898.6 c is 19 semitones less
  // 1.4, so an octave plus 7. Unlike the note reading, a zero remainder keeps its plus sign, even
  // when it was rounded up from -0.04.
  const Case cases[] = {
      {3.2, "Unison +3.2 cents"},
      {-3.2, "Unison " + kMinus + "3.2 cents"},
      {1900 - 1.4, "1 Octave + 5th " + kMinus + "1.4 cents"},
      {2400, "2 Octaves +0.0 cents"},
      {1200 - 0.04, "1 Octave +0.0 cents"},
      {1200 - 0.06, "1 Octave " + kMinus + "0.1 cents"},
      {100, "semitone +0.0 cents"},
      {700, "5th +0.0 cents"},
      {1300, "1 Octave + semitone +0.0 cents"},
      {2300 + 20, "1 Octave + Maj 7th +20.0 cents"},
      {49.9, "Unison +49.9 cents"},
      {50.0, "semitone " + kMinus + "50.0 cents"},
  };
  for (const Case& c : cases) {
    char out[96];
    rg_interval_text(out, sizeof out, 440.0 * std::exp2(c.cents / 1200.0), 440.0);
    EXPECT_EQ(std::string(out), c.expect) << c.cents;
  }
}

TEST_F(Notes, StretchedIntervalMeasuresAgainstTargets) {
  app.settings.stretch_on = 1;
  app.stretch[81] = 6;  // A5 stretched 6 c sharp
  char out[96];
  // An octave 6 c wide is exactly the stretched octave.
  rg_app_interval_text(&app, out, sizeof out, 880.0 * std::exp2(6.0 / 1200.0), 440.0);
  EXPECT_STREQ(out, "1 Octave +0.0 cents");
  // The plain version ignores the stretch table, so the same 1206 c reads as 6 c wide of a 1200 c
  // octave.
  rg_interval_text(out, sizeof out, 880.0 * std::exp2(6.0 / 1200.0), 440.0);
  EXPECT_STREQ(out, "1 Octave +6.0 cents");
}

TEST_F(Notes, ReferenceTone) {
  EXPECT_EQ(rg_app_ref_midi(&app), 69);
  EXPECT_DOUBLE_EQ(rg_app_ref_hz(&app), 440.0);
  app.settings.ref_note = 0;
  app.settings.ref_oct = 5;
  // Octaves start at C and octave -1 holds note 0, so note 0 in octave 5 is 12 * (5 + 1) = 72.
  EXPECT_EQ(rg_app_ref_midi(&app), 72);
  EXPECT_NEAR(rg_app_ref_et_hz(&app), 523.2511306011972, 1e-9);
  app.settings.stretch_on = 1;
  app.stretch[72] = 4;
  // The stretch offset applies to rg_app_ref_hz, raising the equal-tempered pitch by 4 c.
  EXPECT_NEAR(rg_app_ref_hz(&app), 523.2511306011972 * std::exp2(4 / 1200.0), 1e-9);
}

TEST_F(Notes, MainStandardFromAReading) {
  // The new standard is the old one scaled by the reading's offset and rounded to 0.1 Hz: 440 *
  // 2^(7.9/1200) is about 442.01, stored as 442.0. The same tone then sits about 0.05 c sharp,
  // which is why a second press finds nothing to change.
  EXPECT_EQ(rg_app_a4_from_reading(&app, at_cents(72, 7.9)), 1);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 442.0);
  EXPECT_STREQ(app.message, "Main tuning standard now A4 = 442.0 Hz (was 440.0), so that C5 reads 0 cents");
  // Pressed again on the same reading: the standard stays, and the message says so.
  EXPECT_EQ(rg_app_a4_from_reading(&app, at_cents(72, 7.9)), 0);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 442.0);
  EXPECT_STREQ(app.message, "C5 already reads 0 cents at A4 = 442.0 Hz \xE2\x80\x94 nothing changed");

  // A reading 40 c sharp at A4 = 470 would need 481.0 Hz.
  app.settings.a4_hz = 470.0;
  EXPECT_EQ(rg_app_a4_from_reading(&app, at_cents(69, 40.0, 470.0)), 0);
  EXPECT_DOUBLE_EQ(app.settings.a4_hz, 470.0);
  // The literal is split before 480 because the digits would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(std::string(app.message),
            "A4 +40.0 cents would need A4 = 481.0 Hz \xE2\x80\x94 outside 400\xE2\x80\x93"
            "480 Hz, not changed");
  EXPECT_EQ(rg_app_a4_from_reading(&app, 0.0), 0);
}

}  // namespace
