// Taps through the whole engine: synthetic sound in blocks of 480, as the
// main loop hands it over, to readings and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"

namespace {

struct Taps : ::testing::Test {
  rg_app app;
  void SetUp() override { ASSERT_EQ(rg_app_init(&app, 48000.0), 1); }
  void TearDown() override { rg_app_free(&app); }
  void feed(const std::vector<float>& x) {
    for (size_t i = 0; i < x.size(); i += 480) {
      int n = static_cast<int>(std::min<size_t>(480, x.size() - i));
      rg_app_audio(&app, &x[i], n);
    }
  }
  // A struck tone followed by silence long enough for the tap to end.
  static std::vector<float> strike(std::vector<rg_test::partial> p, double seconds = 2.0, std::uint32_t seed = 3) {
    return rg_test::struck_then_silence(p, seconds, seed);
  }
};

TEST_F(Taps, SingleToneReadingOfThreeTaps) {
  app.settings.taps_per_reading = 3;
  rg_app_apply_settings(&app);
  const double f = 523.2511306011972 * std::exp2(3.0 / 1200.0);  // C5 +3 c
  for (int i = 0; i < 3; ++i) feed(strike({{f, 0.5, 0.5}}, 2.0, 10 + i));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, f), 0.0, 0.01);
  EXPECT_EQ(app.reading.reading_note.midi, 72);
  EXPECT_NEAR(app.reading.reading_note.cents, 3.0, 0.01);
  EXPECT_LT(app.reading.spread, 0.01);
  EXPECT_EQ(app.last_tap_kind, 0);
  EXPECT_GT(app.last_tap_len, 4800);
}

TEST_F(Taps, ClockCorrectionMovesTheReading) {
  const double f = 440.0;
  rg_app_set_clock(&app, 1, 5.0);  // the device runs 5 c fast
  feed(strike({{f, 0.5, 0.5}}));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, f), 5.0, 0.01);
}

TEST_F(Taps, LongSoundIsNotATap) {
  // 4.2 s above the threshold with a limit of 4 s.
  auto x = strike({{440, 0.5, 0}}, 4.2);
  feed(x);
  EXPECT_STREQ(app.message, "Sound too long to be a tap (machine noise?) \xE2\x80\x94 not counted");
  EXPECT_EQ(app.reading.taps_collected, 0);

  // Long-sustaining bars: captured for 1.5 s and analysed.
  app.settings.bar_long_sustain = 1;
  rg_app_apply_settings(&app);
  feed(x);
  EXPECT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440), 0.0, 0.05);
}

TEST_F(Taps, ResonatorUsesItsOwnLimit) {
  app.settings.view = RG_VIEW_RESONATOR;
  rg_app_apply_settings(&app);
  app.reso_long_sound_ms = 1000;
  auto x = strike({{300, 0.5, 0}}, 1.3);
  feed(x);
  EXPECT_STREQ(app.message, "Sound too long to be a tap (machine noise?) \xE2\x80\x94 not counted");
}

TEST_F(Taps, MultiToneBarGivesItsModes) {
  app.settings.view = RG_VIEW_MULTI;
  app.settings.multi_select = 2;
  rg_app_apply_settings(&app);
  app.multi_select = 2;
  const double f = 349.2282314330039;  // F4
  feed(strike({{f, 0.5, 0.8}, {f * 3.93, 0.25, 0.3}, {f * 9.2, 0.12, 0.12}}));
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  ASSERT_EQ(app.reading.mode_count, 3);
  EXPECT_NEAR(rg_cents(app.reading.modes[0].hz, f), 0.0, 0.05);
  EXPECT_NEAR(rg_cents(app.reading.modes[1].hz, f * 3.93), 0.0, 0.05);
  EXPECT_NEAR(rg_cents(app.reading.modes[2].hz, f * 9.2), 0.0, 0.05);
  EXPECT_EQ(app.last_mode_count, 3);
}

TEST_F(Taps, ViewsWithoutTapsIgnoreThem) {
  for (int view : {RG_VIEW_SUSTAINED, RG_VIEW_TIMPANI}) {
    app.settings.view = view;
    rg_app_apply_settings(&app);
    feed(strike({{440, 0.5, 0.5}}));
    EXPECT_EQ(app.reading.taps_collected, 0) << view;
    EXPECT_EQ(app.last_result.valid, 0) << view;
  }
}

}  // namespace

namespace {

TEST_F(Taps, ReadingsOfSeveralTaps) {
  struct Case {
    const char* what;
    std::vector<double> cents;
    bool reading;
    double expect_cents;  // of the reading from 440 Hz
    const char* message;
  };
  const Case cases[] = {
      {"outlier rejected",
       {0, 10, 80},
       true,
       5.0,
       "2 of 3 taps used: 1 rejected \xE2\x80\x94 more than 50 cents from the others"},
      {"two taps 60 c apart",
       {0, 60},
       false,
       0,
       "The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again"},
      {"two pairs 200 c apart",
       {0, 5, 200, 205},
       false,
       0,
       "The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again"},
  };
  for (const Case& c : cases) {
    app.settings.taps_per_reading = static_cast<int>(c.cents.size());
    rg_app_apply_settings(&app);
    rg_app_reset_block(&app);
    for (size_t i = 0; i < c.cents.size(); ++i)
      feed(strike({{440.0 * std::exp2(c.cents[i] / 1200.0), 0.5, 0.5}}, 2.0, 20 + static_cast<int>(i)));
    ASSERT_EQ(app.reading.complete, 1) << c.what;
    EXPECT_STREQ(app.message, c.message) << c.what;
    if (c.reading) {
      EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440.0), c.expect_cents, 0.01) << c.what;
    } else {
      EXPECT_EQ(app.reading.reading_hz, 0.0) << c.what;
      EXPECT_EQ(app.reading.no_reading, 1) << c.what;
    }
  }
}

TEST_F(Taps, ClippedStrikeIsMeasuredAfterTheClipping) {
  auto x = strike({{440, 1.6, 0.5}}, 2.0);  // the first part of the ring is over full scale
  for (float& v : x) v = std::fmax(-1.0f, std::fmin(1.0f, v));
  feed(x);
  EXPECT_EQ(app.last_result.clipped, 1);
  ASSERT_EQ(app.reading.complete, 1) << app.message;
  EXPECT_NEAR(rg_cents(app.reading.reading_hz, 440.0), 0.0, 0.02);
  EXPECT_STREQ(
      app.message,
      "Input overloaded at the strike \xE2\x80\x94 measured the clean ringing after it. Lower the input level");
}

}  // namespace

namespace {

// A converter's DC offset, present from the first sample: below the
// threshold (0.004, -48 dBFS, under -45 dB) it kept the detector from ever
// re-arming, above it (0.02) it opened a capture that never ended. Taken out
// before the detector, it changes neither how many taps are found nor what
// they read.
TEST_F(Taps, DcOffsetNeitherDeafensNorTriggersNorMovesTheTone) {
  auto three_taps = [](double offset, bool clip_last) {
    std::vector<float> x;
    for (int i = 0; i < 3; ++i) {
      const bool clip = clip_last && i == 2;
      std::vector<float> t = strike({{82.4, clip ? 1.6 : 0.5, 0.4, 0.4}}, 2.0, 40 + i);
      if (clip)
        for (float& v : t) v = std::fmax(-0.6f, std::fmin(0.6f, v));
      x.insert(x.end(), t.begin(), t.end());
    }
    for (float& v : x) v += static_cast<float>(offset);
    return x;
  };
  struct taps_seen {
    std::vector<double> hz;
    int clipped = 0;
  };
  auto run = [&](double offset, bool clip_last) {
    taps_seen seen;
    rg_app_free(&app);
    EXPECT_EQ(rg_app_init(&app, 48000.0), 1);
    const std::vector<float> x = three_taps(offset, clip_last);
    for (size_t i = 0; i < x.size(); i += 480) {
      const int serial = app.reading_serial;
      rg_app_audio(&app, &x[i], static_cast<int>(std::min<size_t>(480, x.size() - i)));
      if (app.reading_serial != serial) {
        seen.hz.push_back(app.last_result.freq_hz);
        seen.clipped += app.last_result.clipped;
      }
    }
    return seen;
  };
  const taps_seen clean = run(0.0, false);
  ASSERT_EQ(clean.hz.size(), 3u);
  for (double offset : {0.004, -0.004, 0.02}) {
    const taps_seen seen = run(offset, false);
    ASSERT_EQ(seen.hz.size(), 3u) << offset;
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(std::fabs(rg_cents(seen.hz[i], clean.hz[i])), 0.001) << offset << " tap " << i;
    EXPECT_EQ(seen.clipped, 0) << offset;
  }
  // A run held at the rail stays a clipped run for the analysis, offset or not.
  EXPECT_EQ(run(0.004, true).clipped, 1);
}

// The high-pass's own response to a strike's first step reaches into a low
// tone's band: at a 5 Hz corner it moved a 75 Hz tap by 0.002 cent. The
// engine's reading of a tap and the analysis of the very same capture
// without the filter agree within 0.001 cent.
TEST_F(Taps, DcHighPassMovesATapByLessThanAThousandthOfACent) {
  for (double f : {55.0, 75.0, 110.0, 440.0, 3000.0}) {
    rg_app_free(&app);
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    const std::vector<float> x = strike({{f, 0.5, 0.5, 0.4}}, 2.0, 50);
    const int serial = app.reading_serial;
    for (size_t i = 0; i < x.size() && app.reading_serial == serial; i += 480) {
      rg_app_audio(&app, &x[i], static_cast<int>(std::min<size_t>(480, x.size() - i)));
    }
    ASSERT_EQ(app.last_result.valid, 1) << f;
    // The capture's first sample in the input, and the same samples unfiltered.
    const int64_t first = app.last_tap_onset - app.detector.preroll;
    ASSERT_GE(first, 0);
    rg_analysis_params p = app.params;
    rg_analysis raw;
    rg_analyze(&x[size_t(first)], app.last_tap_len, &p, &raw, 48000.0);
    ASSERT_EQ(raw.valid, 1) << f;
    EXPECT_LT(std::fabs(rg_cents(app.last_result.freq_hz, raw.freq_hz)), 0.001) << f << " Hz";
  }
}

}  // namespace

namespace {

// Every tap the engine analyses, with the messages posted, fed in blocks of 480.
struct analysed {
  std::vector<rg_analysis> taps;
  std::vector<std::string> messages;
};
void collect_message(void* user, const char* text) { static_cast<analysed*>(user)->messages.push_back(text); }

analysed feed_all(rg_app& app, const std::vector<float>& x) {
  analysed a;
  app.message_hook = collect_message;
  app.message_user = &a;
  for (size_t i = 0; i < x.size(); i += 480) {
    const int serial = app.reading_serial;
    rg_app_audio(&app, &x[i], static_cast<int>(std::min<size_t>(480, x.size() - i)));
    if (app.reading_serial != serial) a.taps.push_back(app.last_result);
  }
  app.message_hook = nullptr;
  return a;
}

// A tap while the last one's tail still sits between half the threshold and
// the threshold was lost without a word, and its own tail lost the next:
// taps 4.5 s apart on a bar ringing 0.8 s, at 44100 Hz and -45 dB, gave 1 of
// 3. Every one is taken now.
TEST_F(Taps, TapsOnTheLastTapsTailAreTaken) {
  rg_app_set_fs(&app, 44100.0);
  std::vector<float> x = rg_test::white_noise(static_cast<int>(15.0 * 44100.0), 1e-4, 5);
  for (int k = 0; k < 3; ++k)
    rg_test::add_partials(x, {{440.0, 0.7, 0.8, 0.3}}, 44100.0, int((0.5 + 4.5 * k) * 44100.0));
  const analysed a = feed_all(app, x);
  ASSERT_EQ(a.taps.size(), 3u);
  for (const rg_analysis& r : a.taps) {
    EXPECT_EQ(r.valid, 1);
    EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 440.0)), 0.01);
  }
}

// A restrike while the bar rings loud was one capture with the first tap:
// 110 Hz ringing 0.3 s, struck again 0.9 s later at half the strength, read
// a ringing time 268 % long; at full strength the tap failed as too short.
// The first tap ends before the restrike and the restrike is a tap of its own.
TEST_F(Taps, RestrikeIsATapOfItsOwn) {
  for (double strength : {0.5, 1.0}) {
    std::vector<float> x = rg_test::white_noise(static_cast<int>(4.0 * 48000.0), 1e-4, 6);
    rg_test::add_partials(x, {{110.0, 0.5, 0.3}}, 48000.0, int(0.3 * 48000.0));
    rg_test::add_partials(x, {{110.0, 0.5 * strength, 0.3, 1.0}}, 48000.0, int(1.2 * 48000.0));
    const analysed a = feed_all(app, x);
    ASSERT_EQ(a.taps.size(), 2u) << strength;
    for (const rg_analysis& r : a.taps) {
      ASSERT_EQ(r.valid, 1) << strength;
      EXPECT_LT(std::fabs(rg_cents(r.freq_hz, 110.0)), 0.01) << strength;
      EXPECT_NEAR(r.decay_ms, 300.0f, 3.0f) << strength;
    }
  }
}

// A rise over the ring that may be a soft tap or the ring itself is not taken,
// and the message line says so in the words of the view: its tap is a tube's
// in Resonator tune.
TEST_F(Taps, ATapTooSoftToTellFromTheRingIsReported) {
  const struct {
    rg_view view;
    const char* text;
  } cases[] = {
      {RG_VIEW_SINGLE,
       "Tap not taken: too soft to tell from the bar still ringing \xE2\x80\x94 tap harder or let it fade"},
      {RG_VIEW_RESONATOR,
       "Tap not taken: too soft to tell from the tube still ringing \xE2\x80\x94 tap harder or let it fade"},
  };
  for (const auto& c : cases) {
    app.settings.view = c.view;
    rg_app_apply_settings(&app);
    std::vector<float> x = rg_test::white_noise(static_cast<int>(6.0 * 48000.0), 1e-4, 7);
    rg_test::add_partials(x, {{440.0, 0.02, 2.0}}, 48000.0, int(0.1 * 48000.0));
    rg_test::add_partials(x, {{440.0, 0.9 * 0.02 * std::exp(-1.9 / 2.0), 2.0}}, 48000.0, int(2.0 * 48000.0));
    const analysed a = feed_all(app, x);
    EXPECT_EQ(a.taps.size(), 1u) << c.view;
    ASSERT_FALSE(a.messages.empty()) << c.view;
    EXPECT_EQ(a.messages.front(), c.text);
  }
}

// In a room whose noise sits near -60 dBFS rms, a mallet's 2 ms contact rises
// through the band the detector cannot tell from a ring just before the
// strike it takes: 2 of 5 such taps were told "too soft" while they were
// measured. Only the taps are heard now.
TEST_F(Taps, AMalletsContactInANoisyRoomIsNoTapNotTaken) {
  const double rate = 48000.0, period = 2.5;
  const int contact = static_cast<int>(0.002 * rate);
  for (rg_view view : {RG_VIEW_SINGLE, RG_VIEW_RESONATOR}) {
    app.settings.view = view;
    rg_app_apply_settings(&app);
    std::vector<float> x = rg_test::white_noise(static_cast<int>((5 * period + 1.0) * rate), 1e-3, 11);
    for (int k = 0; k < 5; ++k) {
      const int at = static_cast<int>((0.5 + period * k) * rate);
      std::vector<float> tap(static_cast<size_t>(2.0 * rate), 0.0f);
      rg_test::add_partials(tap, {{523.25, 0.3, 0.15 + 0.02 * k, 0.3 * k}}, rate);
      for (int i = 0; i < contact; ++i)
        tap[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / contact));
      for (size_t i = 0; i < tap.size(); ++i) x[at + i] += tap[i];
    }
    const analysed a = feed_all(app, x);
    EXPECT_EQ(a.taps.size(), 5u) << view;
    for (const std::string& m : a.messages) EXPECT_EQ(m.find("too soft"), std::string::npos) << view << ": " << m;
  }
}

}  // namespace
