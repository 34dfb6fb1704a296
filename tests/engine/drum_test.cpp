#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/drum.h"
#include "engine/pipeline.h"
#include "engine/readings.h"
#include "tests/support/drum_walk.h"
#include "tests/support/signals.h"

namespace {

double up(double f, double cents) { return f * std::exp2(cents / 1200.0); }

const double kD3 = 440.0 * std::exp2(-19.0 / 12.0);  // 146.83 Hz
const double kX = 240.0;                             // the batter lugs' tone

struct Drum : ::testing::Test {
  std::unique_ptr<rg_app> owned = std::make_unique<rg_app>();
  rg_app* app = owned.get();
  void SetUp() override {
    ASSERT_TRUE(rg_app_init(app, 48000.0));
    app->settings.view = RG_VIEW_DRUM;
    rg_app_apply_settings(app);
    rg_app_drum_advance(app);  // entering the view
  }
  void TearDown() override { rg_app_free(app); }

  rg_drum& d() { return app->drum; }
  int phase() { return rg_app_drum_phase(app); }
  int head() { return app->settings.drum_head; }
  std::string message() { return app->message; }
  // One tap through the tap readings, ringing for decay_ms (one tap per
  // reading, so every counted tap is a reading of f).
  void reading(double f, float decay_ms = 300.0f) {
    rg_analysis r{};
    r.valid = 1;
    r.freq_hz = f;
    r.fit_quality = 0.99f;
    r.decay_ms = decay_ms;
    rg_app_tap_analysed(app, &r, nullptr, 0, 0);
  }
  // Reads the lugs the workflow asks for, in order, each at hz(lug).
  template <class F>
  void tap_round(std::vector<int> expected_lugs, F hz) {
    for (int k : expected_lugs) {
      ASSERT_EQ(d().sel_lug, k);
      reading(hz(k));
    }
  }
  void expect_band(double lo, double hi, const char* what) {
    float l = -1, h = -1;
    rg_app_drum_lug_band(app, &l, &h);
    EXPECT_FLOAT_EQ(l, float(lo)) << what;
    EXPECT_FLOAT_EQ(h, float(hi)) << what;
  }
  // The drum state is left as it was, but for the record of which lug the
  // last tap was taken for.
  void expect_unchanged(rg_drum before, const char* what) {
    before.tap_lug = d().tap_lug;
    before.tap_head = d().tap_head;
    before.tap_target_hz = d().tap_target_hz;
    std::memcpy(before.lug_band_hz, d().lug_band_hz, sizeof before.lug_band_hz);
    EXPECT_EQ(std::memcmp(&before, &d(), sizeof before), 0) << what;
  }
};

// The edge cases of the workflow, in the order a drum meets them: a first
// centre hit, a head switched mid-round, lugs re-read out of order, a lug
// 12 c high and its re-taps (one of exactly 5 c), the resonant head off its
// level, the aim of a drum 4 c sharp, the note steps, a lug turned after
// the last centre hit, the note off and back, a single-headed drum, Clear.
TEST_F(Drum, AWalkThroughADrum) {
  const double w350 = std::exp2(3.5 / 12), w500 = std::exp2(5.0 / 12);
  {
    SCOPED_TRACE("after clearing");
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(d().centre_mode, 1);
    EXPECT_EQ(d().sel_lug, 0);
    EXPECT_EQ(head(), 0);
    EXPECT_EQ(d().note_rounds, -1);
    expect_band(0, 0, "centre mode: no band");
    rg_app_drum_on_centre(app);
    EXPECT_EQ(message(), "Back to the lugs");
    expect_band(0, 0, "no lug and no centre hit: no band");
    rg_app_drum_on_centre(app);
    EXPECT_EQ(message(), "Hit the middle of the batter head: the next reading is the drum's note");
  }
  {
    SCOPED_TRACE("a first centre hit of 150 Hz");
    reading(150);
    EXPECT_NEAR(d().drum_note_hz, kD3, 1e-9);
    EXPECT_EQ(message(),
              "The drum gives D3 +37 c now: its note is set to the nearest note - change it at the top right");
    EXPECT_EQ(phase(), 1);
    EXPECT_EQ(d().sel_lug, 0);
    EXPECT_EQ(d().centre_mode, 0);
    expect_band(1.15 * 150, 2.5 * 150, "batter, no lugs: from the centre hit");
  }
  {
    SCOPED_TRACE("a head switched mid-round");
    reading(kX);
    EXPECT_EQ(rg_app_drum_on_head(app, 1), 1);
    EXPECT_EQ(message(), "Resonant (bottom) head: its own lugs and target");
    EXPECT_EQ(head(), 1);
    expect_band(1.15 * 150, 2.9 * 150, "resonant, one batter lug: from the centre hit");
    reading(up(kX, -8));  // stored on the chosen head; the next advance returns to the batter
    EXPECT_DOUBLE_EQ(d().lug_hz[1][0], up(kX, -8));
    EXPECT_EQ(head(), 0);
    EXPECT_EQ(d().sel_lug, 1);
  }
  {
    SCOPED_TRACE("lugs 0, 1 and 3 read: the next is 2");
    reading(kX);
    rg_app_drum_select(app, 3);
    reading(kX);
    EXPECT_EQ(d().sel_lug, 2);
    EXPECT_EQ(rg_app_drum_next(app), 2);
    expect_band(kX / w350, kX * w350, "batter lugs read: their median ±350 c");
  }
  {
    SCOPED_TRACE("lugs re-read out of order never open a round");
    rg_app_drum_select(app, 0);
    reading(up(kX, 40));
    rg_app_drum_select(app, 1);
    reading(kX);
    rg_app_drum_select(app, 0);
    reading(kX);
    EXPECT_EQ(d().head_round[0], 0);
    EXPECT_EQ(d().moved_lug, -1);
    EXPECT_EQ(d().sel_lug, 2);
  }
  {
    SCOPED_TRACE("a centre hit exactly on the note; seven lugs alike and one 12 c above");
    rg_app_drum_on_centre(app);
    reading(kD3);
    EXPECT_EQ(message(), "The drum gives D3 0 c (+0 cents from its note)");
    EXPECT_EQ(phase(), 1);
    tap_round({2, 4, 5, 6}, [](int) { return kX; });
    reading(up(kX, 12));
    EXPECT_EQ(phase(), 2);
    EXPECT_NEAR(rg_app_drum_dev(app, 0, 7), 10.5, 1e-9);
    EXPECT_NEAR(rg_app_drum_dev(app, 0, 0), -1.5, 1e-9);
    EXPECT_EQ(d().sel_lug, 7);
    EXPECT_EQ(d().recheck_lug[0], 7);
  }
  {
    SCOPED_TRACE("the tuning key on a lug, and a knock");
    const rg_drum before = d();
    reading(up(rg_app_drum_avg(app, 0), 1801));
    EXPECT_EQ(message().rfind("Ignored a sound at ", 0), 0u);
    EXPECT_NE(message().find(" - far above lug 8's head (the tuning key?)"), std::string::npos) << message();
    expect_unchanged(before, "the key");
    reading(up(kX, 4), 24.9f);
    EXPECT_EQ(message(), "Ignored a knock (it died in 25 ms; a lug tap rings longer) - the tuning key?");
    expect_unchanged(before, "a knock");
  }
  {
    SCOPED_TRACE("the high lug re-tapped 8 c lower opens a new round");
    reading(up(kX, 4), 25.0f);  // a tap ringing exactly 25 ms is a lug's
    EXPECT_EQ(d().moved_lug, 7);
    EXPECT_NEAR(d().moved_c, -8, 1e-9);
    EXPECT_EQ(d().head_round[0], 1);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(rg_app_drum_fresh(app, 0, k), 0) << k;
    EXPECT_EQ(rg_app_drum_fresh(app, 0, 7), 1);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(d().sel_lug, 0);
    EXPECT_EQ(d().recheck_lug[0], -1);
  }
  {
    SCOPED_TRACE("re-taps of exactly 5 c and of 1 c open no round");
    rg_app_drum_select(app, 7);
    reading(up(kX, -1));
    EXPECT_NEAR(d().moved_c, -5, 1e-9);
    rg_app_drum_select(app, 7);
    reading(kX);
    EXPECT_NEAR(d().moved_c, 1, 1e-9);
    EXPECT_EQ(d().head_round[0], 1);
  }
  {
    SCOPED_TRACE("the round tapped again, then the resonant head");
    tap_round({0, 1, 2, 3, 4, 5, 6}, [](int) { return kX; });
    EXPECT_EQ(phase(), 3);
    EXPECT_EQ(head(), 1);
    EXPECT_EQ(d().sel_lug, 1);  // its lug 0 was read on the switch
    expect_band(kX / w500, kX * w500, "resonant, one reading: the batter's median ±500 c");
  }
  {
    SCOPED_TRACE("5th up and the interval steps");
    EXPECT_EQ(rg_app_drum_on_preset(app, 1), 1);
    EXPECT_EQ(message(), "Resonant lugs: a fifth above the batter's (snares, bass drums)");
    EXPECT_DOUBLE_EQ(rg_app_drum_target(app, 1), 1.5 * kX);
    EXPECT_EQ(rg_app_drum_reso_interval(app), 7);
    expect_band(1.5 * kX / w500, 1.5 * kX * w500, "5th up: 1.5 × the batter's median");
    EXPECT_EQ(rg_app_drum_on_reso(app, 1), 1);
    EXPECT_EQ(message(), "Resonant lugs: +8 semitones from the batter's");
    EXPECT_NEAR(rg_app_drum_target(app, 1), kX * std::exp2(8.0 / 12), 1e-9);
    for (int i = 0; i < 20; ++i) rg_app_drum_on_reso(app, 1);
    EXPECT_EQ(rg_app_drum_reso_interval(app), 24);
    for (int i = 0; i < 40; ++i) rg_app_drum_on_reso(app, -1);
    EXPECT_EQ(rg_app_drum_reso_interval(app), -12);
    EXPECT_EQ(message(), "Resonant lugs: -12 semitones from the batter's");
    rg_app_drum_on_preset(app, 0);
    EXPECT_EQ(message(), "Resonant lugs: the same as the batter's (most resonance)");
    EXPECT_EQ(app->settings.drum_reso_set, 0);
    EXPECT_DOUBLE_EQ(rg_app_drum_target(app, 1), kX);
    EXPECT_EQ(phase(), 3);
  }
  const double reso[8] = {-8, -4, -7, -5, -6, -6, -6, -6};  // cents from the batter's average
  {
    SCOPED_TRACE("the resonant lugs even, but 6 c below their level");
    rg_app_drum_on_green(app, 5);
    tap_round({1, 2, 3}, [&](int k) { return up(kX, reso[k]); });
    expect_band(up(kX, -6) / w350, up(kX, -6) * w350, "median of 4: the geometric mean of the middle two");
    tap_round({4, 5, 6}, [&](int k) { return up(kX, reso[k]); });
    EXPECT_EQ(d().head_off_c[1], 0);
    reading(up(kX, reso[7]));
    EXPECT_NEAR(d().head_off_c[1], -6, 1e-9);
    EXPECT_EQ(d().head_round[1], 1);
    EXPECT_EQ(d().round_floor[1], 1);
    EXPECT_EQ(rg_app_drum_round_left(app, 1), 8);
    EXPECT_EQ(phase(), 4);
    EXPECT_EQ(head(), 1);
  }
  {
    SCOPED_TRACE("every resonant lug turned up 6 c and tapped round");
    tap_round({0, 1, 2, 3, 4, 5, 6}, [&](int k) { return up(kX, reso[k] + 6); });
    EXPECT_NEAR(d().head_off_c[1], -6, 1e-9);  // until the round is done
    reading(up(kX, reso[7] + 6));
    EXPECT_EQ(d().head_off_c[1], 0);
    EXPECT_EQ(phase(), 5);
    EXPECT_EQ(d().centre_mode, 1);
    EXPECT_EQ(head(), 0);
  }
  {
    SCOPED_TRACE("the key at the centre; the aim of a drum 4 c sharp");
    const rg_drum before = d();
    reading(up(kD3, 3601));
    EXPECT_NE(message().find(" - far above the drum's note (the tuning key?)"), std::string::npos) << message();
    expect_unchanged(before, "the key");
    rg_app_drum_on_green(app, 10);
    reading(up(kD3, 4));
    EXPECT_EQ(message(), "The drum gives D3 +4 c (+4 cents from its note)");
    EXPECT_DOUBLE_EQ(rg_app_drum_bias(app), -5);
    EXPECT_NEAR(rg_app_drum_dev(app, 0, 3), 5, 1e-9);  // on the average, still even
    EXPECT_EQ(rg_app_drum_even(app, 0, 3), 1);
    EXPECT_EQ(phase(), 6);
    EXPECT_EQ(d().note_rounds, 2);
  }
  {
    SCOPED_TRACE("note steps around D3");
    auto midi_of = [&] { return 12 * std::log2(d().drum_note_hz / 440.0) + 69; };
    rg_app_drum_on_note(app, -1, 0);
    EXPECT_EQ(message(), "The drum's note changed: the lug targets follow - back to the lugs");
    EXPECT_NEAR(midi_of(), 49, 1e-9);  // C♯3
    rg_app_drum_on_note(app, 1, 0);
    EXPECT_NEAR(midi_of(), 50, 1e-9);
    for (int i = 0; i < 6; ++i) rg_app_drum_on_note(app, 0, 5);
    EXPECT_NEAR(midi_of(), 50.3, 1e-9);
    rg_app_drum_on_note(app, -1, 0);
    EXPECT_NEAR(midi_of(), 50, 1e-9);
    for (int i = 0; i < 6; ++i) rg_app_drum_on_note(app, 0, 5);
    rg_app_drum_on_note(app, 1, 0);
    EXPECT_NEAR(midi_of(), 51, 1e-9);  // D♯3
    rg_app_drum_on_note(app, -1, 0);
    EXPECT_NEAR(midi_of(), 50, 1e-9);
    EXPECT_EQ(phase(), 6);
  }
  {
    SCOPED_TRACE("a lug turned after the last centre hit sends the phase to 5");
    rg_app_drum_select(app, 2);
    reading(kX);
    EXPECT_EQ(phase(), 6);
    rg_app_drum_select(app, 2);
    reading(up(kX, -8));
    EXPECT_EQ(d().head_round[0], 2);
    EXPECT_EQ(phase(), 2);
    tap_round({0, 1, 3, 4, 5, 6, 7}, [](int) { return kX; });
    EXPECT_EQ(phase(), 5);
    EXPECT_EQ(d().centre_mode, 1);
  }
  double batter[8], resonant[8];
  for (int k = 0; k < 8; ++k) batter[k] = d().lug_hz[0][k], resonant[k] = d().lug_hz[1][k];
  {
    SCOPED_TRACE("the note off, every lug turned, the note back: a new round on both heads");
    reading(up(kD3, 15));
    EXPECT_EQ(d().note_off, 1);
    EXPECT_NEAR(d().note_off_c, 15, 1e-9);
    EXPECT_EQ(phase(), 5);
    reading(up(kD3, 2));
    EXPECT_EQ(d().note_off, 0);
    EXPECT_EQ(d().note_off_c, 0);
    EXPECT_EQ(d().head_round[0], 3);
    EXPECT_EQ(d().round_floor[0], 3);
    EXPECT_EQ(d().head_round[1], 2);
    EXPECT_EQ(d().round_floor[1], 2);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(rg_app_drum_round_left(app, 0), 8);
    EXPECT_EQ(rg_app_drum_round_left(app, 1), 8);
    tap_round({0, 1, 2, 3, 4, 5, 6, 7}, [&](int k) { return up(batter[k], -13); });
    EXPECT_EQ(phase(), 4);
    tap_round({0, 1, 2, 3, 4, 5, 6, 7}, [&](int k) { return up(resonant[k], -13); });
    EXPECT_EQ(phase(), 6);
  }
  {
    SCOPED_TRACE("a single-headed drum");
    rg_app_drum_on_preset(app, 2);
    EXPECT_EQ(message(), "Single-headed drum: no resonant head");
    EXPECT_EQ(phase(), 6);
    EXPECT_EQ(head(), 1);  // done keeps the head last tuned
    EXPECT_EQ(rg_app_drum_on_head(app, 0), 1);
    EXPECT_EQ(message(), "Batter (top) head: its own lugs and target");
    EXPECT_EQ(rg_app_drum_on_head(app, 1), 0);
    EXPECT_EQ(message(), "Single-headed: there is no resonant head (choose Same or 5th up for one)");
    EXPECT_EQ(head(), 0);
    EXPECT_EQ(rg_app_drum_on_reso(app, 1), 0);
    EXPECT_EQ(message(), "Single-headed (None): choose Same or 5th up for a resonant head first");
    EXPECT_DOUBLE_EQ(rg_app_drum_target(app, 1), 0);
    rg_app_drum_on_centre(app);
    reading(up(kD3, 20));
    EXPECT_EQ(phase(), 5);
    reading(up(kD3, 1));
    EXPECT_EQ(d().head_round[0], 4);
    EXPECT_EQ(d().head_round[1], 2);  // the batter head only
    EXPECT_EQ(d().round_floor[1], 2);
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(d().sel_lug, k);
      reading(d().lug_hz[0][k]);
      EXPECT_NE(phase(), 3);
      EXPECT_NE(phase(), 4);
    }
    EXPECT_EQ(phase(), 6);
  }
  {
    SCOPED_TRACE("Clear: the next drum");
    rg_app_drum_on_clear(app);
    EXPECT_EQ(message(), "Cleared \xE2\x80\x94 the next drum");
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(d().centre_mode, 1);
    EXPECT_EQ(d().note_rounds, -1);
    EXPECT_EQ(rg_app_drum_measured(app, 0) + rg_app_drum_measured(app, 1), 0);
    EXPECT_EQ(app->reading.taps_collected, 0);
  }
}

// Choices the workflow refuses, and lugs beyond the count.
TEST_F(Drum, ControlsOutOfRange) {
  rg_app_drum_on_note(app, 1, 0);
  EXPECT_EQ(message(), "Hit the middle of the drum first: its note starts from what it gives now");
  EXPECT_EQ(d().drum_note_hz, 0);
  reading(kD3);
  for (int k = 0; k < 8; ++k) reading(kX);
  EXPECT_EQ(phase(), 3);  // the batter even: on to the resonant head

  const int serial = app->message_serial;
  rg_app_drum_on_centre(app);  // only on the batter head
  EXPECT_EQ(app->message_serial, serial);
  EXPECT_EQ(d().centre_mode, 0);

  const int sel = d().sel_lug;
  rg_app_drum_select(app, -1);
  rg_app_drum_select(app, 8);
  EXPECT_EQ(d().sel_lug, sel);

  EXPECT_EQ(rg_app_drum_on_lugs(app, -1), 1);
  EXPECT_EQ(app->settings.drum_lugs, 7);
  EXPECT_EQ(rg_app_drum_measured(app, 0), 7);  // lug 8's reading stays, not counted
  EXPECT_DOUBLE_EQ(d().lug_hz[0][7], kX);
  app->settings.drum_lugs = 4;
  EXPECT_EQ(rg_app_drum_on_lugs(app, -1), 0);
  EXPECT_EQ(app->settings.drum_lugs, 4);
  app->settings.drum_lugs = 16;
  EXPECT_EQ(rg_app_drum_on_lugs(app, 1), 0);
  EXPECT_EQ(app->settings.drum_lugs, 16);

  // A lug out of range when its reading comes is read as lug 1.
  app->settings.drum_lugs = 8;
  d().sel_lug = 11;
  reading(up(kX, -3));
  EXPECT_EQ(d().last_lug, 0);
  EXPECT_DOUBLE_EQ(d().lug_hz[1][0], up(kX, -3));
}

TEST_F(Drum, RatioAndTheTapsTarget) {
  double ratio = -1;
  EXPECT_EQ(rg_app_drum_ratio(app, &ratio), 0);
  EXPECT_EQ(ratio, 0);
  reading(150);
  EXPECT_EQ(d().tap_lug, -1);
  EXPECT_DOUBLE_EQ(d().tap_target_hz, 0);  // the note was not set before this hit
  reading(240);
  EXPECT_EQ(d().tap_lug, 0);
  EXPECT_EQ(d().tap_head, 0);
  reading(250);
  EXPECT_DOUBLE_EQ(d().tap_target_hz, 240);  // the batter's average when the tap was taken
  EXPECT_EQ(rg_app_drum_ratio(app, &ratio), 1);
  EXPECT_NEAR(ratio, std::sqrt(240.0 * 250.0) / 150, 1e-12);
  // Outside the view there is no band.
  app->settings.view = RG_VIEW_SINGLE;
  float lo = -1, hi = -1;
  rg_app_drum_lug_band(app, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

// --- the low-pass before the detector -----------------------------------------------

// What a 4th-order Butterworth made by the bilinear transform passes at f.
double butterworth_db(double f, double rate) {
  const double r = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * 2000 / rate);
  return -10 * std::log10(1 + std::pow(r, 8));
}

double gain_db(double f, double rate) {
  rg_drum_filter filter{};
  const int n = int(rate);  // one second: the filter settles in a few ms
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(std::sin(2 * std::numbers::pi * f * i / rate));
  rg_drum_lowpass(&filter, x.data(), n, rate);
  double peak = 0;
  for (int i = n / 2; i < n; ++i) peak = std::max(peak, double(std::fabs(x[size_t(i)])));
  return 20 * std::log10(peak);
}

TEST(DrumLowPass, AFourthOrderButterworthAt2kHz) {
  struct Case {
    double hz, rate;
  };
  const Case cases[] = {
      {240, 48000},   // lug tones pass
      {1000, 48000},  // flat below the corner
      {2000, 48000},  // the corner, 3 dB down
      {8000, 48000},  // two octaves up, some 50 dB down
      {2000, 44100},  // made again for another rate
      {8000, 44100},
  };
  EXPECT_NEAR(butterworth_db(2000, 48000), -3.01, 0.01);
  for (const Case& c : cases)
    EXPECT_NEAR(gain_db(c.hz, c.rate), butterworth_db(c.hz, c.rate), 0.05) << c.hz << " Hz at " << c.rate;
}

TEST(DrumLowPass, ASampleThatIsNoNumberDoesNotStopIt) {
  rg_drum_filter filter{};
  std::vector<float> x(4800);
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2 * std::numbers::pi * 240 * double(i) / 48000));
  x[100] = std::nanf("");
  rg_drum_lowpass(&filter, x.data(), int(x.size()), 48000);
  EXPECT_EQ(x[100], 0.0f);
  double peak = 0;
  for (size_t i = 2400; i < x.size(); ++i) {
    ASSERT_TRUE(std::isfinite(x[i])) << i;
    peak = std::max(peak, double(std::fabs(x[i])));
  }
  EXPECT_NEAR(peak, 1.0, 0.01);
}

TEST_F(Drum, TheLowPassRunsInTheViewOnly) {
  std::vector<float> block(480, 0.0f);
  rg_app_audio(app, block.data(), 480);
  EXPECT_EQ(app->drum_filter.rate, 48000.0);
  app->settings.view = RG_VIEW_SINGLE;
  rg_app_apply_settings(app);
  rg_app_audio(app, block.data(), 480);
  EXPECT_EQ(app->drum_filter.rate, 0.0);  // forgotten: it starts clean on return
}

// --- a scripted drum through rg_app_audio -------------------------------------------

// Before any lug is read, the batter's lug tones are looked for from 1.15 to
// 2.5 times the centre hit: a snare at 330 Hz whose lug tones lie at 2.1
// times had all 8 taps ignored when the band ended at 1.95. Drums give 1.5
// to 2.5; a tone past the band is refused with the band's ends and what it is
// drawn from.
TEST_F(Drum, LugTonesFromOneAndAHalfToTwoAndAHalfTimesTheCentreAreTaken) {
  const double centre = 330.0;
  const struct {
    double ratio;
    int taken;
  } cases[] = {{1.5, 8}, {1.8, 8}, {2.1, 8}, {2.45, 8}, {2.7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " x the centre");
    rg_app_drum_clear(app);
    rg_app_drum_advance(app);
    auto feed = [&](const std::vector<rg_test::partial>& p, uint32_t seed) {
      rg_test::tap_shape shape;
      shape.preroll_s = 0.3;
      shape.sound_s = 2.2;
      shape.noise_db = -75;
      shape.seed = seed;
      const std::vector<float> x = rg_test::make_tap(p, shape);
      for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(app, &x[i], 480);
    };
    const double lug = c.ratio * centre;
    feed({{centre, 0.35, 0.5}, {lug, 0.05, 0.3}}, 1);
    ASSERT_NEAR(d().centre_hit_hz, centre, 0.5);
    for (int k = 0; k < 8; ++k) feed({{lug, 0.25, 0.35}, {centre, 0.06, 0.5}, {1.5 * lug, 0.04, 0.2}}, 2 + k);
    EXPECT_EQ(rg_app_drum_measured(app, 0), c.taken);
    if (c.taken) {
      EXPECT_NEAR(d().lug_hz[0][0], lug, 0.01 * lug);
    } else {
      EXPECT_EQ(message(),
                "Ignored: no lug tone from F\xE2\x99\xAF"
                "4 +44 c to G\xE2\x99\xAF"
                "5 \xE2\x88\x92"
                "12 c (1.15\xE2\x80\x93"
                "2.5 \xC3\x97 the centre hit)");
    }
  }
}

// A drum of eight lugs a head, up to 20 c uneven, its resonant lugs 80 c
// above the batter's, tapped as the view guides from the first centre hit to
// done; the taps the view refuses on the way change nothing.
TEST_F(Drum, AScriptedDrumIsTunedThroughTheAudio) {
  rg_test::drum_walk walk(app, rg_test::make_drum(8, 240, up(240, 80), 20));
  walk.knock();
  EXPECT_EQ(message().rfind("Ignored a knock (it died in ", 0), 0u) << message();
  EXPECT_EQ(phase(), 0);
  std::vector<int> phases{phase()};
  while (walk.step()) {
    if (walk.steps() == 2) {
      const rg_drum before = d();
      walk.rod();
      EXPECT_EQ(message().rfind("Ignored: no lug tone from ", 0), 0u) << message();
      EXPECT_NE(message().find(" \xC3\x97 the centre hit)"), std::string::npos) << message();
      EXPECT_EQ(message().find("\xE2\x80\x93 to \xE2\x80\x93"), std::string::npos) << "the band: " << message();
      expect_unchanged(before, "a rod");
    }
    if (phase() != phases.back()) phases.push_back(phase());
  }
  ASSERT_EQ(phase(), 6) << "after " << walk.steps() << " taps, " << message();
  // Every phase in its turn; a return from 5 to 2 (the note off, a new round) is allowed.
  std::vector<int> first;
  for (int p : phases)
    if (std::find(first.begin(), first.end(), p) == first.end()) first.push_back(p);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // Done means: the note within the tolerance and every lug even.
  const int green = app->settings.drum_green_c;
  EXPECT_LE(std::fabs(rg_cents(d().centre_hit_hz, d().drum_note_hz)), green);
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 8; ++k) EXPECT_LE(std::fabs(rg_app_drum_dev(app, h, k)), green) << h << " " << k;
  // The readings are the drum's own tones, to a small part of a cent.
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(rg_cents(d().lug_hz[h][k], walk.drum().lug_hz[h][k]), 0, 0.5);
  EXPECT_NEAR(rg_cents(d().centre_hit_hz, walk.drum().centre_hz()), 0, 0.5);
}

}  // namespace
