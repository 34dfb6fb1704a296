// Struck metal through the whole engine: synthetic strikes of each kind in
// blocks of 480, as the main loop hands them over, to the reading, its
// pattern, strike note, shared modes and messages.
#include "engine/metal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/metal_app.h"
#include "tests/support/signals.h"

using rg_test::partial;

namespace {

constexpr const char* kNoRedLine = "No mode reaches the red line \xE2\x80\x94 drag it down";
constexpr const char* kDisagree =
    "The strikes disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again";

double up(double f, double c) { return f * std::exp2(c / 1200.0); }

// Ideal instruments around a reference frequency, each partial ringing on.
std::vector<partial> tube(double f4, bool ideal) {
  // Ideal: modes 4 … 7 as harmonics 2 … 5 of the strike note; otherwise the
  // (2n + 1)² ladder of a free bar, whose modes 5 … 7 lie sharp of those.
  std::vector<partial> p;
  const double ladder[] = {49, 81, 121, 169, 225};
  for (int k = 3; k <= 7; ++k) {
    const double f = ideal ? (k == 3 ? f4 * 49 / 81 : f4 * (k - 2) / 2.0) : f4 * ladder[k - 3] / 81;
    p.push_back({f, 0.08, 1.2 - 0.1 * k});
  }
  return p;
}
std::vector<partial> church(double nominal, bool with_quint = true) {
  std::vector<partial> p = {{nominal / 4, 0.08, 2.0}, {nominal / 2, 0.08, 1.5},   {nominal * 0.6, 0.08, 1.2},
                            {nominal, 0.12, 1.0},     {nominal * 1.5, 0.04, 0.7}, {up(nominal * 2, 20), 0.04, 0.6}};
  if (with_quint) p.push_back({nominal * 0.75, 0.04, 1.0});
  return p;
}
std::vector<partial> crotale(double note) {
  return {{note, 0.15, 1.5}, {note * 2, 0.08, 1.0}, {note * 3.5, 0.04, 0.7}};
}
std::vector<partial> pan(double note) { return {{note, 0.15, 1.5}, {note * 2, 0.08, 1.0}, {note * 3, 0.04, 0.7}}; }

struct Metal : rg_test::MetalApp {
  // One strike: 0.3 s of room noise, 2 s of sound, cut short (the capture
  // ends at 1.5 s), then quiet so that the detector re-arms.
  void strike(const std::vector<partial>& p, std::uint32_t seed = 5, double noise_db = -80) {
    rg_test::tap_shape shape;
    shape.preroll_s = 0.3;
    shape.sound_s = 2.0;
    shape.noise_db = noise_db;
    shape.seed = seed;
    std::vector<float> x = rg_test::make_tap(p, shape);
    x.resize(x.size() + 24000, 0.0f);
    for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
  }
  void expect_finite() {
    const rg_metal& m = app.metal;
    EXPECT_TRUE(std::isfinite(m.metal_note) && std::isfinite(m.metal_note_spread));
    for (int j = 0; j < RG_PATTERN_SLOTS; ++j) EXPECT_TRUE(std::isfinite(m.metal_slots[j]));
    for (int c = 0; c < m.consensus_count; ++c)
      EXPECT_TRUE(std::isfinite(m.consensus[c].freq_hz) && std::isfinite(m.consensus[c].spread));
    EXPECT_TRUE(std::isfinite(m.metal_heard.best.pitch) && std::isfinite(m.metal_heard.alternative.pitch));
    for (int k = 0; k < m.modes_a_count; ++k) EXPECT_TRUE(std::isfinite(m.raw_db[k]) && std::isfinite(m.onset_db[k]));
    for (float v : m.spectrum) EXPECT_TRUE(std::isfinite(v));
  }
};

struct KindCase {
  const char* name;
  int kind;
  std::vector<partial> partials;
  int weight;
  double note;              // the expected strike note
  std::vector<int> filled;  // slots the reading has
};

TEST_F(Metal, EachKindReadsItsStrikeNote) {
  const double f4 = 880;
  const double tube_note_50 = [&] {
    double slots[8] = {0, 0, 0, f4 * 49 / 81, f4, f4 * 121 / 81, f4 * 169 / 81, f4 * 225 / 81};
    return rg_metal_weighted_note(slots, RG_METAL_TUBE, 50);
  }();
  const KindCase cases[] = {
      {"ideal tubular bell", RG_METAL_TUBE, tube(f4, true), 0, f4 / 2, {3, 4, 5, 6, 7}},
      {"ideal tubular bell, weighted", RG_METAL_TUBE, tube(f4, true), 100, f4 / 2, {3, 4, 5, 6, 7}},
      {"free-bar tubular bell", RG_METAL_TUBE, tube(f4, false), 0, f4 / 2, {3, 4, 5, 6, 7}},
      {"free-bar tubular bell, weighted", RG_METAL_TUBE, tube(f4, false), 50, tube_note_50, {3, 4, 5, 6, 7}},
      {"ideal church bell", RG_METAL_CHURCH, church(800), 0, 400, {0, 1, 2, 3, 4, 5, 6}},
      {"church bell with a sharp tierce",
       RG_METAL_CHURCH,
       [] {
         auto p = church(up(800, -7));
         p[2].freq_hz = up(p[2].freq_hz, 40);
         return p;
       }(),
       0,
       up(400, -7),
       {0, 1, 2, 3, 4, 5, 6}},
      {"crotale", RG_METAL_CROTALE, crotale(1046.5), 0, 1046.5, {4, 5, 6}},
      {"crotale with a flat (3,0)",
       RG_METAL_CROTALE,
       [] {
         auto p = crotale(up(1046.5, 12));
         p[1].freq_hz = up(p[1].freq_hz, -60);
         return p;
       }(),
       0,
       up(1046.5, 12),
       {4, 5, 6}},
      {"pan note with its twelfth", RG_METAL_PAN, pan(293.66), 0, 293.66, {4, 5, 6}},
      {"pan note with a double octave",
       RG_METAL_PAN,
       {{up(370, -20), 0.15, 1.5}, {up(740, -5), 0.08, 1.0}, {up(1480, -25), 0.04, 0.7}},
       0,
       up(370, -20),
       {4, 5, 7}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    kind(c.kind);
    *rg_app_bell_weight_ptr(&app) = c.weight;
    strike(c.partials);
    const rg_metal& m = app.metal;
    ASSERT_EQ(m.metal_strikes, 1) << app.message;
    EXPECT_EQ(m.metal_complete, 1);
    EXPECT_EQ(m.metal_disagree, 0);
    EXPECT_STREQ(app.message, "");
    EXPECT_NEAR(rg_cents(m.metal_note, c.note), 0.0, 0.05);
    EXPECT_NEAR(rg_cents(m.strikes[0].note, c.note), 0.0, 0.05);
    std::vector<int> filled;
    for (int j = 0; j < RG_PATTERN_SLOTS; ++j)
      if (m.metal_slots[j] > 0) filled.push_back(j);
    EXPECT_EQ(filled, c.filled);
    for (int j : filled) EXPECT_EQ(m.metal_slot_counts[j], 1);
    EXPECT_EQ(app.last_tap_kind, 4);
    EXPECT_GT(app.last_tap_len, 72000);
    EXPECT_EQ(m.spectrum_valid, 1);
    expect_finite();
  }
}

// Across each kind's range, with detuned partials and a noisy room: the
// strike note (the heard pitch for plates) within a hundredth of a cent of
// what the partials make of it.
TEST_F(Metal, AccuracyAcrossEachKindsRange) {
  for (int kind_ : {RG_METAL_PLATE, RG_METAL_TUBE, RG_METAL_CHURCH, RG_METAL_CROTALE, RG_METAL_PAN}) {
    kind(kind_);
    *rg_app_bell_weight_ptr(&app) = kind_ == RG_METAL_TUBE ? 50 : 0;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "kind " << kind_ << " strike " << i);
      const double x = i / 5.0, det = 30.0 * std::sin(1.7 * i);
      std::vector<partial> p;
      double want = 0;
      switch (kind_) {
        case RG_METAL_PLATE: {  // harmonics 2 to 4 of a missing fundamental
          want = 120 * std::exp2(3 * x);
          p = {{2 * want, 0.1, 1.0}, {3 * want, 0.1, 0.9}, {4 * want, 0.1, 0.8}};
          break;
        }
        case RG_METAL_TUBE: {
          const double f4 = 2 * 261.63 * std::exp2(1.5 * x), ladder[] = {49, 81, 121, 169, 225};
          double slots[8] = {};
          for (int k = 3; k <= 7; ++k) {
            slots[k] = k == 4 ? f4 : up(f4 * ladder[k - 3] / 81, det * (k - 4) / 3);
            p.push_back({slots[k], 0.08, 1.2 - 0.1 * k});
          }
          want = rg_metal_weighted_note(slots, RG_METAL_TUBE, 50);
          break;
        }
        case RG_METAL_CHURCH:
          p = church(400 * std::exp2(2.9 * x));
          for (size_t k : {0, 1, 2, 5}) p[k].freq_hz = up(p[k].freq_hz, det / double(k + 1));
          want = p[3].freq_hz / 2;
          break;
        case RG_METAL_CROTALE:
          want = 1046.5 * std::exp2(2 * x);
          p = {{want, 0.15, 1.5}, {up(2 * want, det), 0.08, 1.0}, {up(3.5 * want, det), 0.04, 0.7}};
          break;
        default:
          want = 150 * std::exp2(3.2 * x);
          p = {{want, 0.15, 1.5}, {up(2 * want, det), 0.08, 1.0}, {up(3 * want, det), 0.04, 0.7}};
      }
      for (size_t k = 0; k < p.size(); ++k) p[k].phase = 0.7 * double(k) + i;
      strike(p, 100 + i, -60);
      const rg_metal& m = app.metal;
      const double got = kind_ == RG_METAL_PLATE ? m.metal_heard.best.pitch : m.metal_note;
      ASSERT_GT(got, 0.0) << app.message;
      EXPECT_NEAR(rg_cents(got, want), 0.0, 0.01);
    }
  }
}

TEST_F(Metal, ChurchBellNoteIsHalfTheNominal) {
  // With the fifth and octave above the nominal at exactly 3/2 and 2 times
  // it, any weight keeps the note at half the nominal.
  const double slots[8] = {200, 400, 480, 600, 800, 1200, 1600, 0};
  for (int w : {0, 37, 100}) EXPECT_NEAR(rg_metal_weighted_note(slots, RG_METAL_CHURCH, w), 400.0, 1e-9);
  // A sharp octave pulls the weighted note up, the nominal alone never.
  const double sharp[8] = {0, 0, 0, 0, 800, 0, 1700, 3000};
  EXPECT_NEAR(rg_metal_weighted_note(sharp, RG_METAL_CHURCH, 0), 400.0, 1e-9);
  EXPECT_NEAR(rg_metal_weighted_note(sharp, RG_METAL_CHURCH, 100), std::sqrt(400.0 * 425.0), 1e-9);
  // Slot 7 counts for tubes only; without slot 4 there is no note.
  EXPECT_NEAR(rg_metal_weighted_note(sharp, RG_METAL_TUBE, 100), std::cbrt(400.0 * 425.0 * 600.0), 1e-9);
  const double none[8] = {0, 0, 0, 0, 0, 1200, 1600, 0};
  EXPECT_EQ(rg_metal_weighted_note(none, RG_METAL_TUBE, 50), 0.0);
}

TEST_F(Metal, PlatesShareModesAndHearTheirPitch) {
  kind(RG_METAL_PLATE, 2);
  strike({{220, 0.1, 1.0}, {440, 0.1, 1.0}, {660, 0.1, 1.0}}, 5);
  EXPECT_EQ(app.metal.metal_complete, 0);
  EXPECT_EQ(app.metal.consensus_count, 3);
  strike({{221, 0.1, 1.0}, {441, 0.1, 1.0}, {662, 0.1, 1.0}}, 6);
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.metal_complete, 1) << app.message;
  ASSERT_EQ(m.consensus_count, 3);
  const double pairs[3][2] = {{220, 221}, {440, 441}, {660, 662}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(m.consensus[c].members, 2);
    EXPECT_NEAR(rg_cents(m.consensus[c].freq_hz, std::sqrt(pairs[c][0] * pairs[c][1])), 0.0, 0.05);
    EXPECT_NEAR(m.consensus[c].spread, rg_cents(pairs[c][1], pairs[c][0]) / 2, 0.05);
    EXPECT_GT(m.consensus[c].spread, 1.0);
    EXPECT_LT(m.consensus[c].spread, 5.0);
  }
  EXPECT_EQ(m.metal_note, 0.0);
  EXPECT_EQ(m.metal_slots[4], 0.0);
  // A harmonic series is heard at its lowest member.
  ASSERT_EQ(m.metal_heard.found, 1);
  EXPECT_EQ(m.metal_heard.best.fund, 0);
  EXPECT_NEAR(m.metal_heard.best.pitch, m.consensus[0].freq_hz, 1e-9);
  EXPECT_EQ(m.shown_count, 3);
  expect_finite();
}

TEST_F(Metal, SharedModesSpanNoMoreThanTheAgreementLimit) {
  // A plate's second mode at 0, +45 and +60 cents on three strikes: each
  // lies within 50 cents of the running mean before it, but the three span
  // 60 cents. The first two are one shared mode, the third another.
  kind(RG_METAL_PLATE, 3);
  for (int i = 0; i < 3; ++i) strike({{200, 0.1, 1.0}, {up(500, (i == 0 ? 0 : i == 1 ? 45 : 60)), 0.1, 1.0}}, 50 + i);
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.metal_complete, 1) << app.message;
  ASSERT_EQ(m.consensus_count, 3);
  EXPECT_EQ(m.consensus[0].members, 3);
  EXPECT_EQ(m.consensus[1].members, 2);
  EXPECT_NEAR(rg_cents(m.consensus[1].freq_hz, up(500, 22.5)), 0.0, 0.5);
  EXPECT_EQ(m.consensus[2].members, 1);
  EXPECT_NEAR(rg_cents(m.consensus[2].freq_hz, up(500, 60)), 0.0, 0.5);
}

TEST_F(Metal, PlatesHearAMissingFundamental) {
  kind(RG_METAL_PLATE);
  strike({{400, 0.1, 1.0}, {600, 0.1, 1.0}, {800, 0.1, 1.0}});
  const rg_heard& h = app.metal.metal_heard;
  ASSERT_EQ(h.found, 1);
  EXPECT_EQ(h.best.fund, -1);
  EXPECT_NEAR(rg_cents(h.best.pitch, 200), 0.0, 0.05);
  EXPECT_NEAR(rg_cents(h.alternative.pitch, 400), 0.0, 0.05);
  EXPECT_EQ(h.best.count, 3);
}

TEST_F(Metal, StrikeOffByEightyCentsIsRejected) {
  kind(RG_METAL_PAN, 3);
  strike(pan(330), 1);
  strike(pan(up(330, 80)), 2);
  EXPECT_EQ(app.metal.metal_rejected, 0);  // nothing is judged before the reading is complete
  strike(pan(up(330, 3)), 3);
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.metal_complete, 1);
  EXPECT_EQ(m.metal_disagree, 0);
  EXPECT_EQ(m.metal_rejected, 1);
  EXPECT_EQ(m.strikes[1].rejected, 1);
  EXPECT_EQ(m.strikes[0].rejected + m.strikes[2].rejected, 0);
  EXPECT_STREQ(app.message, "2 of 3 strikes used: 1 rejected \xE2\x80\x94 more than 50 cents from the others");
  EXPECT_NEAR(rg_cents(m.metal_note, up(330, 1.5)), 0.0, 0.05);
  EXPECT_NEAR(m.metal_note_spread, 1.5, 0.05);
  EXPECT_EQ(m.metal_slot_counts[4], 2);
  for (int c = 0; c < m.consensus_count; ++c) EXPECT_EQ(m.consensus[c].members, 2);

  // The fourth strike starts a new reading.
  strike(pan(330), 4);
  EXPECT_EQ(m.metal_strikes, 1);
  EXPECT_EQ(m.metal_complete, 0);
  EXPECT_EQ(m.metal_rejected, 0);
  EXPECT_STREQ(app.message, "");
}

TEST_F(Metal, FiveStrikesThatAllDisagree) {
  kind(RG_METAL_PAN, 5);
  for (int i = 0; i < 5; ++i) strike(pan(up(300, 200 * i)), 10 + i);
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.metal_complete, 1);
  EXPECT_EQ(m.metal_disagree, 1);
  EXPECT_EQ(m.metal_rejected, 0);
  EXPECT_STREQ(app.message, kDisagree);
  EXPECT_EQ(m.metal_note, 0.0);
  EXPECT_EQ(m.consensus_count, 0);
  EXPECT_EQ(m.metal_heard.found, 0);
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) EXPECT_EQ(m.metal_slots[j], 0.0);
  // Each strike still has its own note.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(rg_cents(m.strikes[i].note, up(300, 200 * i)), 0.0, 0.05);
  expect_finite();
}

TEST_F(Metal, StrikeWithoutAPatternSaysWhatIsMissing) {
  // One mode with nothing at its octave, fifth or twelfth: no kind finds its
  // pattern. The reading then has no note because of the red line or a
  // missing partial, not because strikes disagree, with one strike per
  // reading as with three.
  const std::vector<partial> lone = {{1000, 0.15, 1.0}};
  const struct {
    int kind;
    const char* text;
  } kinds[] = {
      {RG_METAL_TUBE, "No tube pattern found \xC2\xB7 lower the red line (Lowest)"},
      {RG_METAL_CHURCH, "No church bell pattern found \xC2\xB7 lower the red line (Lowest)"},
      {RG_METAL_CROTALE, "No crotale pattern found \xC2\xB7 lower the red line (Lowest)"},
      {RG_METAL_PAN, "No pan note pattern found (its octave) \xC2\xB7 lower the red line"},
  };
  const rg_metal& m = app.metal;
  for (const auto& k : kinds) {
    for (int per : {1, 3}) {
      SCOPED_TRACE(std::string(k.text) + " per reading " + std::to_string(per));
      kind(k.kind, per);
      rg_app_metal_clear(&app);
      for (int i = 0; i < per; ++i) {
        EXPECT_EQ(m.metal_complete, 0);
        strike(lone, 20 + i);
      }
      ASSERT_EQ(m.metal_complete, 1);
      EXPECT_EQ(m.metal_unfound, 1);
      EXPECT_EQ(m.metal_disagree, 0);
      EXPECT_EQ(m.metal_rejected, 0);
      EXPECT_EQ(m.metal_note, 0.0);
      EXPECT_STREQ(app.message, k.text);
      EXPECT_STREQ(rg_metal_unfound_text(k.kind), k.text);
    }
  }
  // Plates without a mode on the red line: the red line's own words.
  kind(RG_METAL_PLATE);
  app.settings.metal_floor_db = -10.0f;
  strike({{120, 0.6, 0.0}, {500, 0.05, 1.0}});  // a steady hum louder than the plate's mode
  ASSERT_EQ(m.metal_complete, 1);
  EXPECT_EQ(m.metal_unfound, 1);
  EXPECT_EQ(m.metal_disagree, 0);
  EXPECT_STREQ(app.message, kNoRedLine);
}

TEST_F(Metal, OneNoteInAReadingIsNoReadingForWantOfAPattern) {
  // Of three strikes one has a note: nothing to agree on, and the others
  // lack their pattern. Two notes that disagree are a disagreement.
  const std::vector<partial> lone = {{1000, 0.15, 1.0}};
  const struct {
    const char* name;
    std::vector<std::vector<partial>> strikes;
    int unfound, disagree;
    const char* text;
  } cases[] = {
      {"one note", {lone, pan(330), lone}, 1, 0, "No pan note pattern found (its octave) \xC2\xB7 lower the red line"},
      {"two notes apart", {pan(330), lone, pan(440)}, 0, 1, kDisagree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kind(RG_METAL_PAN, 3);
    rg_app_metal_clear(&app);
    for (size_t i = 0; i < c.strikes.size(); ++i) strike(c.strikes[i], 30 + unsigned(i));
    const rg_metal& m = app.metal;
    ASSERT_EQ(m.metal_complete, 1);
    EXPECT_EQ(m.metal_unfound, c.unfound);
    EXPECT_EQ(m.metal_disagree, c.disagree);
    EXPECT_STREQ(app.message, c.text);
    EXPECT_EQ(m.metal_note, 0.0);
    for (int j = 0; j < RG_PATTERN_SLOTS; ++j) EXPECT_EQ(m.metal_slots[j], 0.0);
  }
}

TEST_F(Metal, RunningValueNeverAveragesAcrossAnOctave) {
  // A pan note read at its fundamental on one strike and at its octave on
  // another: the incomplete reading shows one of them (its largest group,
  // the lower when the groups are equal), never the tritone between.
  kind(RG_METAL_PAN, 5);
  const rg_metal& m = app.metal;
  const double c4 = 261.63;
  const std::vector<partial> high = {{2 * c4, 0.15, 1.5}, {4 * c4, 0.08, 1.0}, {6 * c4, 0.04, 0.7}};
  strike(pan(c4), 1);
  strike(high, 2);
  ASSERT_EQ(m.metal_complete, 0);
  EXPECT_NEAR(rg_cents(m.metal_note, c4), 0.0, 0.1);
  EXPECT_EQ(m.metal_slot_counts[4], 1);
  EXPECT_EQ(m.strikes[0].outside + m.strikes[1].outside, 1);
  EXPECT_EQ(m.strikes[0].rejected + m.strikes[1].rejected, 0);
  strike(high, 3);
  EXPECT_NEAR(rg_cents(m.metal_note, 2 * c4), 0.0, 0.1);
  EXPECT_EQ(m.strikes[0].outside, 1);
  EXPECT_EQ(m.metal_slot_counts[4], 2);
  EXPECT_NEAR(m.metal_note_spread, 0.0, 0.1);
  // The shared modes leave the outside strike out too.
  for (int c = 0; c < m.consensus_count; ++c) EXPECT_EQ(m.consensus[c].members, 2);
  EXPECT_STREQ(app.message, "");
}

TEST_F(Metal, PanNoteIsItsFundamentalBesideAStrongerOctave) {
  // As a sampled steel pan sounds: a short-ringing fundamental well under its
  // octave, and the octave's own harmonics above. Every strike reads the
  // fundamental, none the octave.
  kind(RG_METAL_PAN, 3);
  const double f = 523.25;
  const std::vector<partial> p = {
      {f, 0.3, 0.06}, {2 * f, 1.0, 0.06}, {4 * f, 0.5, 0.035}, {6 * f, 0.3, 0.04}, {8 * f, 0.3, 0.06}};
  for (int i = 0; i < 3; ++i) {
    strike(p, 40 + i);
    EXPECT_NEAR(rg_cents(app.metal.strikes[i].note, f), 0.0, 1.0) << "strike " << i;
  }
  ASSERT_EQ(app.metal.metal_complete, 1);
  EXPECT_NEAR(rg_cents(app.metal.metal_note, f), 0.0, 1.0);
}

TEST_F(Metal, SlotsAverageOnlyWhatAgrees) {
  // Two strikes of one note whose twelfth lies 100 cents apart (both within
  // the slot's tolerance): the note is shared, the twelfth is not averaged.
  kind(RG_METAL_PAN, 2);
  const double f = 300;
  strike({{f, 0.15, 1.5}, {2 * f, 0.08, 1.0}, {3 * f, 0.04, 0.7}}, 1);
  strike({{f, 0.15, 1.5}, {2 * f, 0.08, 1.0}, {up(3 * f, 100), 0.04, 0.7}}, 2);
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.metal_complete, 1);
  EXPECT_EQ(m.metal_slot_counts[4], 2);
  EXPECT_EQ(m.metal_slot_counts[6], 1);
  EXPECT_NEAR(rg_cents(m.metal_slots[6], 3 * f), 0.0, 0.1);
}

TEST_F(Metal, RechooseAfterKindWeightAndFloor) {
  kind(RG_METAL_TUBE);
  strike(tube(880, false));
  const rg_metal& m = app.metal;
  ASSERT_NEAR(rg_cents(m.metal_note, 440), 0.0, 0.05);
  const int serial = app.reading_serial;

  // The weight moves the note at once.
  *rg_app_bell_weight_ptr(&app) = 100;
  rg_app_metal_retube(&app);
  EXPECT_GT(app.reading_serial, serial);
  const double weighted = rg_metal_weighted_note(m.metal_slots, RG_METAL_TUBE, 100);
  EXPECT_GT(rg_cents(weighted, 440), 20.0);
  // The same weighting, summed in another order for the strike's record.
  EXPECT_NEAR(m.metal_note, weighted, weighted * 1e-12);
  EXPECT_NEAR(m.strikes[0].note, weighted, weighted * 1e-12);

  // Another kind reads the same strike its own way: as a pan, the note with
  // modes 5 and 6 near its octave and twelfth (the ladder's 121/81 ≈ 3/2
  // makes mode 5 the twelfth of mode 3; mode 4 has mode 6 near its octave).
  app.settings.metal_kind = RG_METAL_PAN;
  rg_app_metal_rebell(&app);
  EXPECT_GT(m.metal_note, 0.0);
  EXPECT_GT(m.metal_slots[5], 0.0);
  app.settings.metal_kind = RG_METAL_PLATE;
  rg_app_metal_rebell(&app);
  EXPECT_EQ(m.metal_note, 0.0);
  EXPECT_EQ(m.consensus_count, 5);

  // A tube floor above every mode but the strongest leaves no pattern.
  app.settings.metal_kind = RG_METAL_TUBE;
  *rg_app_floor_ptr(&app) = 0.0f;
  rg_app_metal_rechoose(&app);
  EXPECT_EQ(m.metal_note, 0.0);
  EXPECT_EQ(m.metal_unfound, 1);
  EXPECT_EQ(m.shown_count, 1);
  *rg_app_floor_ptr(&app) = -40.0f;
  rg_app_metal_rechoose(&app);
  EXPECT_NEAR(rg_cents(m.metal_note, weighted), 0.0, 1e-6);

  // The mode count limits the shown modes and the strike lists.
  app.settings.metal_modes = 3;
  rg_app_metal_rechoose(&app);
  EXPECT_EQ(m.shown_count, 3);
  EXPECT_EQ(m.strikes[0].list_count, 3);
  app.settings.metal_prefer = 0;  // strongest
  rg_app_metal_rechoose(&app);
  EXPECT_EQ(m.shown_count, 3);
  expect_finite();
}

TEST_F(Metal, TheRedLineOfEachKindGovernsTheModesListed) {
  // A steady hum (not a ringing mode) is the strongest part of the
  // spectrum; the instrument's modes lie more than 15 dB below it.
  const struct {
    int kind;
    std::vector<partial> modes;
  } kinds[] = {{RG_METAL_PLATE, pan(440)},
               {RG_METAL_TUBE, tube(880, true)},
               {RG_METAL_CHURCH, church(800)},
               {RG_METAL_CROTALE, crotale(1046.5)},
               {RG_METAL_PAN, pan(440)}};
  rg_settings& s = app.settings;
  float* floors[] = {&s.metal_floor_db, &s.metal_tube_floor_db, &s.metal_church_floor_db, &s.metal_crot_floor_db,
                     &s.metal_pan_floor_db};
  const rg_metal& m = app.metal;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    kind(k.kind, 2);
    rg_app_metal_clear(&app);
    auto p = k.modes;
    p.push_back({120, 0.6, 0.0});
    // Every other kind's line lies low: only this kind's own one counts.
    for (float* f : floors) *f = -50.0f;
    *rg_app_floor_ptr(&app) = -10.0f;
    strike(p);
    ASSERT_EQ(m.metal_strikes, 1);
    EXPECT_EQ(m.shown_count, 0);
    EXPECT_EQ(m.strikes[0].list_count, 0);
    EXPECT_STREQ(app.message, kNoRedLine);

    // Dragged down, the same strike shows its modes again.
    *rg_app_floor_ptr(&app) = -50.0f;
    rg_app_metal_rechoose(&app);
    EXPECT_EQ(m.shown_count, std::min<int>(5, int(k.modes.size())));
    if (k.kind != RG_METAL_PLATE) {
      EXPECT_GT(m.metal_note, 0.0);
    }
    // Dragged up again before the next strike: that strike reports it.
    *rg_app_floor_ptr(&app) = -10.0f;
    rg_app_metal_rechoose(&app);
    EXPECT_EQ(m.shown_count, 0);
    strike(p, 9);
    EXPECT_EQ(m.metal_complete, 1);
    EXPECT_STREQ(app.message, k.kind == RG_METAL_PLATE ? kNoRedLine : rg_metal_unfound_text(k.kind));
  }
}

TEST_F(Metal, OnsetLevelsUndoTheDecayInTheWindow) {
  // Equal at the strike, one mode dies twenty times faster: in the
  // spectrum's window it lies far lower, at the onset about as loud.
  kind(RG_METAL_PLATE);
  strike({{500, 0.1, 2.0}, {1500, 0.1, 0.1}});
  const rg_metal& m = app.metal;
  ASSERT_EQ(m.modes_a_count, 2);
  EXPECT_EQ(m.raw_db[0], 0.0f);
  EXPECT_LT(m.raw_db[1], -10.0f);
  EXPECT_NEAR(m.onset_db[1] - m.onset_db[0], 0.0, 2.0);
  EXPECT_GT(m.onset_db[0], m.raw_db[0]);
  EXPECT_NEAR(m.strikes[0].a_onset_db[1], m.onset_db[1], 0.0);
}

TEST_F(Metal, ClippedStrikeStillCounts) {
  kind(RG_METAL_PAN);
  std::vector<partial> p = pan(440);
  p[0].amp = 0.6;
  p.push_back({60, 0.9, 0.02});  // the mallet's thump drives it into the rails
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.0;
  shape.noise_db = -80;
  std::vector<float> x = rg_test::make_tap(p, shape);
  for (float& v : x) v = std::fmax(-1.0f, std::fmin(1.0f, v));
  x.resize(x.size() + 24000, 0.0f);
  for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
  ASSERT_EQ(app.metal.metal_strikes, 1);
  EXPECT_TRUE(app.metal.modes_a[0].clipped);
  EXPECT_STREQ(
      app.message,
      "Input overloaded at the strike \xE2\x80\x94 measured the clean ringing after it. Lower the input level");
  EXPECT_NEAR(rg_cents(app.metal.metal_note, 440), 0.0, 0.1);
}

TEST_F(Metal, StrikeThatClipsThroughTheListeningTimeIsOverload) {
  // Driven into the rails for longer than the 1.5 s the view listens: no
  // clean ringing is left to measure, and the cause is the input level.
  kind(RG_METAL_PAN);
  std::vector<partial> p = pan(440);
  for (partial& q : p) q.amp *= 40, q.tau_s = 20;
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.0;
  std::vector<float> x = rg_test::make_tap(p, shape);
  for (float& v : x) v = std::fmax(-1.0f, std::fmin(1.0f, v));
  x.resize(x.size() + 24000, 0.0f);
  for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
  EXPECT_STREQ(app.message, "Input overloaded on that tap \xE2\x80\x94 not counted. Lower the input level");
  EXPECT_EQ(app.metal.metal_strikes, 0);
  EXPECT_EQ(app.metal.last_strike_counted, 0);
}

TEST_F(Metal, ChurchBellHumThatRingsOnIsFound) {
  // A big bell's hum rings for a minute (a time constant of 20 s and more):
  // within the listening time it hardly decays, and it is still the hum.
  kind(RG_METAL_CHURCH);
  for (double tau : {20.0, 40.0, 80.0}) {
    SCOPED_TRACE(tau);
    rg_app_metal_clear(&app);
    auto p = church(up(659.26, 11));
    p[0].tau_s = tau;
    strike(p, 7);
    const rg_metal& m = app.metal;
    ASSERT_EQ(m.metal_complete, 1) << app.message;
    EXPECT_NEAR(rg_cents(m.metal_slots[0], up(659.26, 11) / 4), 0.0, 0.5);
    EXPECT_NEAR(rg_cents(m.metal_note, up(329.63, 11)), 0.0, 0.5);
  }
}

TEST_F(Metal, NoiseIsNotAStrike) {
  kind(RG_METAL_PLATE);
  strike({{500, 0.3, 0.5}});
  ASSERT_EQ(app.metal.metal_strikes, 1);
  const int serial = app.reading_serial;
  std::vector<float> x = rg_test::white_noise(48000, 0.2, 3);
  std::vector<float> quiet(48000, 0.0f);
  x.insert(x.end(), quiet.begin(), quiet.end());
  for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
  EXPECT_STREQ(app.message, "No clear ringing tones (noise?) \xE2\x80\x94 strike not counted");
  EXPECT_EQ(app.metal.metal_strikes, 1);
  EXPECT_EQ(app.metal.shown_count, 0);
  EXPECT_EQ(app.metal.last_strike_counted, 0);
  EXPECT_GT(app.reading_serial, serial);
}

struct MetalJob : Metal {
  std::vector<float> x;
  rg_job job{};
  // A job made directly: 4800 samples of pre-roll, then `after` samples of a tone.
  void make(int after) {
    x = rg_test::make_tap({{2000, 0.3, 0.3}}, {48000, 0.1, after / 48000.0, -80});
    job.kind = RG_JOB_METAL;
    job.serial = app.job_serial;
    job.samples = x.data();
    job.count = int(x.size());
    job.rate = 48000;
    job.onset_index = 4800;
    rg_analysis_defaults(&job.params);
    job.params.onset = 4800;
    job.params.min_hz = 40;
    job.params.max_hz = 16000;
    job.params.max_span_ms = 3000;
    job.params.candidates = 16;
    rg_work_run(&job);
  }
};

TEST_F(MetalJob, ShortCaptureGivesModesButNoSpectrum) {
  kind(RG_METAL_PLATE);
  make(1000);
  EXPECT_GE(job.metal_a_count, 1);
  EXPECT_NEAR(job.metal_a[0].freq_hz, 2000, 1.0);
  EXPECT_EQ(job.spectrum_valid, 0);
  rg_app_work_done(&app, &job);
  ASSERT_EQ(app.metal.metal_strikes, 1);
  EXPECT_EQ(app.metal.spectrum_valid, 0);
  EXPECT_EQ(app.metal.raw_db[0], 0.0f);  // no spectrum: every level is 0 dB
  EXPECT_EQ(app.metal.shown_count, 1);

  make(1024);
  EXPECT_EQ(job.spectrum_valid, 1);
  EXPECT_NEAR(job.spectrum_window_s, 1024 / 48000.0, 1e-12);
}

TEST_F(MetalJob, StaleOrMisplacedJobsAreDropped) {
  kind(RG_METAL_PLATE);
  make(48000);
  ASSERT_GE(job.metal_a_count, 1);
  rg_app_set_fs(&app, 44100);  // made before a change of rate
  rg_app_work_done(&app, &job);
  EXPECT_EQ(app.metal.metal_strikes, 0);
  rg_app_set_fs(&app, 48000);
  make(48000);
  rg_app_metal_clear(&app);  // a job in flight when the reading is cleared
  rg_app_work_done(&app, &job);
  EXPECT_EQ(app.metal.metal_strikes, 0);
  make(48000);
  app.settings.view = RG_VIEW_SINGLE;
  rg_app_work_done(&app, &job);
  EXPECT_EQ(app.metal.metal_strikes, 0);
  app.settings.view = RG_VIEW_METALS;
  rg_app_work_done(&app, &job);
  EXPECT_EQ(app.metal.metal_strikes, 1);
  // Unknown kinds do nothing.
  rg_job other{};
  other.kind = 9;
  rg_work_run(&other);
  rg_app_work_done(&app, &other);
  EXPECT_EQ(app.metal.metal_strikes, 1);
}

TEST_F(Metal, ClearStartsAfresh) {
  kind(RG_METAL_PAN, 3);
  strike(pan(330));
  strike(pan(330), 7);
  const int jobs = app.job_serial, serial = app.reading_serial;
  rg_app_metal_clear(&app);
  const rg_metal& m = app.metal;
  EXPECT_EQ(app.job_serial, jobs + 1);
  EXPECT_GT(app.reading_serial, serial);
  EXPECT_EQ(m.metal_strikes, 0);
  EXPECT_EQ(m.metal_note, 0.0);
  EXPECT_EQ(m.consensus_count, 0);
  EXPECT_EQ(m.metal_heard.found, 0);
  EXPECT_EQ(m.metal_slot_counts[4], 0);
  strike(pan(330), 8);
  EXPECT_EQ(m.metal_strikes, 1);
}

TEST_F(Metal, FloorWeightAndLineFollowTheKind) {
  rg_settings& s = app.settings;
  const struct {
    int kind;
    float* floor;
    int32_t* weight;
  } cases[] = {{RG_METAL_PLATE, &s.metal_floor_db, &s.metal_tube_weight},
               {RG_METAL_TUBE, &s.metal_tube_floor_db, &s.metal_tube_weight},
               {RG_METAL_CHURCH, &s.metal_church_floor_db, &s.metal_church_weight},
               {RG_METAL_CROTALE, &s.metal_crot_floor_db, &s.metal_tube_weight},
               {RG_METAL_PAN, &s.metal_pan_floor_db, &s.metal_tube_weight}};
  for (const auto& c : cases) {
    s.metal_kind = c.kind;
    EXPECT_EQ(rg_app_floor_ptr(&app), c.floor);
    EXPECT_EQ(rg_app_bell_weight_ptr(&app), c.weight);
    s.metal_prefer = 0;
    EXPECT_EQ(rg_app_metal_line(&app), c.kind == RG_METAL_PLATE ? 0 : 1);
    s.metal_prefer = 1;
    EXPECT_EQ(rg_app_metal_line(&app), 1);
  }
  // Each kind listens for its own time.
  s.metal_listen_ms = 500;
  s.metal_bell_listen_ms = 3000;
  kind(RG_METAL_PLATE);
  EXPECT_EQ(app.detector.capture_limit, 24000 + app.detector.preroll);
  kind(RG_METAL_CHURCH);
  EXPECT_EQ(app.detector.capture_limit, 144000 + app.detector.preroll);
}

}  // namespace
