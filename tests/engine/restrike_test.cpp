// Struck metal struck again while it still rings: a maker strikes a tubular
// bell or a church bell long before it has rung out. The new strike must be
// taken over the ring and read as the instrument's note, the earlier ring
// under it taken for what it is, not for noise.
#include <gtest/gtest.h>

#include <cmath>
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

// Instruments that ring for seconds, as the real ones do.
std::vector<split_partial> church(double nominal) {
  return {{nominal / 4, 0.08, 6.0},        {nominal / 2, 0.08, 4.5}, {nominal * 0.6, 0.08, 3.5},
          {nominal * 0.75, 0.04, 3.0},     {nominal, 0.12, 3.0},     {nominal * 1.5, 0.04, 2.0},
          {up(nominal * 2, 20), 0.04, 1.8}};
}
std::vector<split_partial> tube(double f4) {
  std::vector<split_partial> p;
  const double ladder[] = {49, 81, 121, 169, 225};
  for (int k = 3; k <= 7; ++k) p.push_back({f4 * ladder[k - 3] / 81, 0.08, 4.0 - 0.4 * k});
  return p;
}
std::vector<split_partial> crotale(double note) {
  return {{note, 0.15, 4.0}, {note * 2, 0.08, 2.5}, {note * 3.5, 0.04, 1.8}};
}
std::vector<split_partial> pan(double note) {
  return {{note, 0.15, 3.0}, {note * 2, 0.08, 2.0}, {note * 3, 0.04, 1.5}};
}

struct Restrikes : rg_test::MetalApp {
  // A strike `gap_s` after an earlier one of the same instrument whose ring,
  // in every partial, is `down_db` under the new strike when it comes; both
  // from the sine phase, with the mallet's contact. Returns the strikes the
  // view took.
  int strike_into_ring(const std::vector<split_partial>& p, double gap_s, double down_db) {
    std::vector<split_partial> ring = p;
    for (split_partial& r : ring) r.amp *= std::pow(10.0, -down_db / 20.0) * std::exp(gap_s / r.tau_s);
    rg_test::strike_shape first;
    first.random_phase = false;
    first.sound_s = gap_s + 2.0;
    std::vector<float> x = rg_test::split_strike(ring, first);
    rg_test::strike_shape second = first;
    second.preroll_s = first.preroll_s + gap_s;
    second.sound_s = 2.0;
    second.noise_db = -300.0;
    const std::vector<float> y = rg_test::split_strike(p, second);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) x[i] += y[i];
    const unsigned before = app.tap_serial;
    for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
    return int(app.tap_serial - before);
  }
};

struct KindCase {
  const char* name;
  int kind;
  std::vector<split_partial> (*make)();
  double note;
};

struct RestrikeKinds : Restrikes, ::testing::WithParamInterface<KindCase> {};

// Each kind struck into its own ring 6, 12 and 18 dB under the new strike, at
// gaps that put the ring's partials at all manner of phases against the new
// ones: within the listening time (the strike ends the capture of the last)
// and after it (the detector takes it over the tail). Both strikes are
// taken, and the second reads the instrument's note: the partials that rang
// before the onset are measured, not thrown away as noise.
TEST_P(RestrikeKinds, ReadTheNewStrikeOverTheRing) {
  const KindCase& c = GetParam();
  kind(c.kind);
  for (double down : {18.0, 12.0, 6.0}) {
    for (double gap : {1.0, 1.3, 1.6, 1.9, 2.2}) {
      rg_app_metal_clear(&app);
      const int taken = strike_into_ring(c.make(), gap, down);
      const double note = app.metal.metal_note;
      EXPECT_EQ(taken, 2) << c.name << " " << down << " dB down, " << gap << " s";
      EXPECT_TRUE(note > 0 && std::fabs(rg_cents(note, c.note)) < 25)
          << c.name << " " << down << " dB down, " << gap << " s: " << note;
    }
  }
}

// A strike no louder than the ring it comes into cannot be told from the
// ring's own partials: it is not taken, and the view says so in its own
// word for the instrument, where it would otherwise pass in silence.
TEST_P(RestrikeKinds, AStrikeAsSoftAsTheRingSaysSo) {
  const KindCase& c = GetParam();
  kind(c.kind);
  const std::string word = rg_metal_struck_word(c.kind);
  const std::string said = "Strike not taken: too soft to tell from the " + word +
                           " still ringing \xE2\x80\x94 strike harder or let it fade";
  for (double gap : {1.0, 1.3, 2.2}) {
    rg_app_metal_clear(&app);
    rg_app_message(&app, "");
    EXPECT_EQ(strike_into_ring(c.make(), gap, 0.0), 1) << c.name << " " << gap << " s";
    EXPECT_EQ(said, app.message) << c.name << " " << gap << " s";
  }
}

const double kE4 = up(329.6276, 11);
INSTANTIATE_TEST_SUITE_P(Kinds, RestrikeKinds,
                         ::testing::Values(KindCase{"church", RG_METAL_CHURCH, [] { return church(2 * kE4); }, kE4},
                                           KindCase{"tube", RG_METAL_TUBE, [] { return tube(880); }, 440},
                                           KindCase{"crotale", RG_METAL_CROTALE, [] { return crotale(1046.5); },
                                                    1046.5},
                                           KindCase{"pan", RG_METAL_PAN, [] { return pan(261.63); }, 261.63}),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

}  // namespace
