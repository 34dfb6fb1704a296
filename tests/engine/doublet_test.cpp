// Split partials through the whole engine: struck-metal instruments whose
// partials ring as close pairs (an out-of-round casting, a crotale or pan
// note not quite symmetric), struck again and again with new phases. The
// pair beats; the reading must stay on the instrument's note, and the view
// must get both components of a split it could resolve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "tests/support/metal_app.h"
#include "tests/support/split_signals.h"

using rg_test::split_partial;

namespace {

double up(double f, double c) { return f * std::exp2(c / 1200.0); }

// A church bell whose strike note is E4 + 11 c: hum, prime, tierce, quint,
// nominal, superquint and octave nominal; `split` applies to the hum and the
// prime (the partials an out-of-round casting splits most audibly), or to
// every partial. `ring` scales every ringing time.
std::vector<split_partial> church(double split, bool all, double ring = 1.0) {
  const double nominal = 2.0 * up(329.6276, 11);
  std::vector<split_partial> p = {{nominal / 4, 0.08, 2.0},        {nominal / 2, 0.08, 1.5}, {nominal * 0.6, 0.08, 1.2},
                                  {nominal * 0.75, 0.04, 1.0},     {nominal, 0.12, 1.0},     {nominal * 1.5, 0.04, 0.7},
                                  {up(nominal * 2, 20), 0.04, 0.6}};
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (all || k < 2) p[k].split_hz = split;
    p[k].tau_s *= ring;
  }
  return p;
}
// A tubular bell on the free-bar ladder, mode 4 at f4, every mode split.
std::vector<split_partial> tube(double f4, double split) {
  std::vector<split_partial> p;
  const double ladder[] = {49, 81, 121, 169, 225};
  for (int k = 3; k <= 7; ++k) p.push_back({f4 * ladder[k - 3] / 81, 0.08, 1.2 - 0.1 * k, split});
  return p;
}
std::vector<split_partial> crotale(double note, double split, double ring = 1.0) {
  return {{note, 0.15, 1.5 * ring, split}, {note * 2, 0.08, 1.0 * ring, split}, {note * 3.5, 0.04, 0.7 * ring, split}};
}
std::vector<split_partial> pan(double note, double split, double ring = 1.0) {
  return {{note, 0.15, 1.5 * ring, split}, {note * 2, 0.08, 1.0 * ring, split}, {note * 3, 0.04, 0.7 * ring, split}};
}

struct Doublets : rg_test::MetalApp {
  // One strike as the main loop hands it over, then quiet for the detector
  // to re-arm.
  void strike(const std::vector<split_partial>& p, std::uint32_t seed) {
    rg_test::strike_shape shape;
    shape.seed = seed;
    std::vector<float> x = rg_test::split_strike(p, shape);
    x.resize(x.size() + 24000, 0.0f);
    for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
  }
};

// The job hands the pair on: the prime of a church bell split by 1 Hz is
// one mode of the strike, at its stronger component, carrying the weaker one,
// and the pattern's prime is that stronger component.
TEST_F(Doublets, TheStrikeCarriesThePairToThePattern) {
  kind(RG_METAL_CHURCH);
  const std::vector<split_partial> bell = church(1.0, false);
  const double prime = bell[1].freq_hz;
  strike(bell, 7);
  const rg_metal& m = app.metal;
  int near = 0;
  const rg_analysis* pair = nullptr;
  for (int k = 0; k < m.modes_a_count; ++k) {
    if (std::fabs(rg_cents(m.modes_a[k].freq_hz, prime)) < 50) {
      ++near;
      pair = &m.modes_a[k];
    }
  }
  ASSERT_EQ(near, 1);
  EXPECT_EQ(pair->close_state, RG_CLOSE_FOUND);
  EXPECT_NEAR(rg_cents(pair->freq_hz, prime), 0.0, 0.01);
  EXPECT_NEAR(pair->close_hz, prime + 1.0, 0.01);
  EXPECT_NEAR(pair->close_db, -4.0, 0.3);
  EXPECT_NEAR(rg_cents(m.metal_slots[1], prime), 0.0, 0.01);  // slot 1: the prime
}

struct KindCase {
  const char* name;
  int kind;
  std::vector<split_partial> (*make)(double split);
  double note;
  std::vector<double> splits = {0.3, 0.5, 1.0, 5.0};
};

constexpr int kStrikes = 12;

struct DoubletKinds : Doublets, ::testing::WithParamInterface<KindCase> {};

// Each split, twelve strikes with new phases and noise: at least 11 read the
// instrument's note (within a quarter of a semitone, so an octave or a lost
// partial is caught and not a few cents of wobble), and none reads another
// note: a strike may find no pattern, never one an octave off. The splits:
// one the listening time cannot resolve, one it barely can, a usual one and
// a wide one. Instruments that ring three times as long keep a pair that
// beats slower than the listening time from being drowned by the decay:
// its amplitude swells or sinks through the whole of it.
TEST_P(DoubletKinds, ReadTheirNoteWhateverTheSplit) {
  const KindCase& c = GetParam();
  kind(c.kind);
  for (double split : c.splits) {
    int right = 0, wrong = 0;
    std::string misread;
    for (int s = 0; s < kStrikes; ++s) {
      strike(c.make(split), std::uint32_t(100 + s));
      const double note = app.metal.metal_note;
      if (note > 0 && std::fabs(rg_cents(note, c.note)) < 25) {
        ++right;
      } else {
        wrong += note > 0;
        char b[40];
        std::snprintf(b, sizeof b, " %.1f", note);
        misread += b;
      }
    }
    EXPECT_GE(right, kStrikes - 1) << c.name << ", split " << split << " Hz; misread:" << misread;
    EXPECT_EQ(wrong, 0) << c.name << ", split " << split << " Hz; misread:" << misread;
  }
}

const double kE4 = up(329.6276, 11);
// The long-ringing instruments at the splits that beat slower than the
// listening time.
const std::vector<double> kSlowSplits = {0.3, 0.5};
INSTANTIATE_TEST_SUITE_P(
    Kinds, DoubletKinds,
    ::testing::Values(
        KindCase{"church_hum_prime", RG_METAL_CHURCH, [](double s) { return church(s, false); }, kE4},
        KindCase{"church_all", RG_METAL_CHURCH, [](double s) { return church(s, true); }, kE4},
        KindCase{"tube", RG_METAL_TUBE, [](double s) { return tube(880, s); }, 440},
        KindCase{"crotale", RG_METAL_CROTALE, [](double s) { return crotale(1046.5, s); }, 1046.5},
        KindCase{"pan", RG_METAL_PAN, [](double s) { return pan(261.63, s); }, 261.63},
        KindCase{"church_long", RG_METAL_CHURCH, [](double s) { return church(s, true, 3.0); }, kE4, kSlowSplits},
        KindCase{"crotale_long", RG_METAL_CROTALE, [](double s) { return crotale(1046.5, s, 3.0); }, 1046.5,
                 kSlowSplits},
        KindCase{"pan_long", RG_METAL_PAN, [](double s) { return pan(261.63, s, 3.0); }, 261.63, kSlowSplits}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

}  // namespace
