#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/audio.h"
#include "engine/app.h"
#include "engine/tone.h"

namespace {

// The audio layer over miniaudio's null backend: a real capture device
// that delivers silence, so no sound card is needed.
struct Audio : ::testing::Test {
  rg_app app;
  std::unique_ptr<rg_audio> a = std::make_unique<rg_audio>();
  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    rg_audio_start(a.get(), &app, true, nullptr);
    ASSERT_TRUE(a->context_up);
    ASSERT_GE(a->inputs.count, 2);
  }
  void TearDown() override {
    rg_audio_stop(a.get());
    rg_app_free(&app);
  }
  // Adds a device entry of this name that opens the null device.
  void add_input(const char* name) {
    rg_device_entry& e = a->inputs.entry[a->inputs.count++];
    e = a->inputs.entry[1];
    e.is_default = 0;
    std::snprintf(e.text, sizeof e.text, "%s", name);
  }
};

TEST_F(Audio, StartUpListensOnTheDefault) {
  rg_audio_choose_input(a.get(), 1);
  EXPECT_TRUE(a->input_open);
  std::string zero = a->inputs.entry[0].text;
  EXPECT_EQ(zero.rfind("System default input", 0), 0u);
  EXPECT_EQ(std::string(app.message), "Listening on " + zero + " (48000 Hz)");
  EXPECT_EQ(app.fs, 48000.0);
}

TEST_F(Audio, MissingInputWarnsAndReturningInputIsWelcomedBack) {
  std::strcpy(app.settings.input_name, "Studio Mic");
  rg_audio_choose_input(a.get(), 1);
  EXPECT_TRUE(a->missing);
  EXPECT_TRUE(a->warning_shown);
  std::string used = a->inputs.entry[a->input_index].text;
  EXPECT_EQ(std::string(app.message), "Using " + used + " \xE2\x80\x94 your Studio Mic is missing");
  EXPECT_STREQ(a->warning, app.message);
  // A check that began just before the warning was timed does not post it again.
  const int serial = app.message_serial;
  rg_audio_check(a.get(), a->warning_ms - 5);
  EXPECT_EQ(app.message_serial, serial);

  add_input("Studio Mic");
  rg_audio_choose_input(a.get(), 0);
  EXPECT_FALSE(a->missing);
  EXPECT_FALSE(a->warning_shown);
  EXPECT_STREQ(a->warning, "");
  EXPECT_STREQ(app.message, "Studio Mic is back \xE2\x80\x94 listening on it again");
  EXPECT_EQ(a->input_index, a->inputs.count - 1);
}

TEST_F(Audio, ChangedSystemDefaultIsNamed) {
  rg_audio_choose_input(a.get(), 1);
  // The system default now names another device: entry 0 changes its text.
  std::snprintf(a->inputs.entry[0].text, RG_DEVICE_TEXT, "System default input \xE2\x80\x93 Desk Mic");
  rg_audio_choose_input(a.get(), 0);
  EXPECT_STREQ(app.message, "The system's default input changed \xE2\x80\x94 now listening on Desk Mic");
}

TEST_F(Audio, InputSelectStoresTheChoice) {
  add_input("Desk Mic");
  int i = a->inputs.count - 1;
  app.reading.taps_collected = 2;
  rg_audio_input_select(a.get(), i);
  EXPECT_STREQ(app.settings.input_name, "Desk Mic");
  EXPECT_STREQ(app.message, "Listening on Desk Mic (48000 Hz)");
  EXPECT_EQ(app.reading.taps_collected, 0);
  rg_audio_input_select(a.get(), 0);
  EXPECT_STREQ(app.settings.input_name, "System default input");
}

TEST_F(Audio, OutputSelectOpensAndNames) {
  ASSERT_GE(a->outputs.count, 1);
  rg_audio_output_select(a.get(), 0);
  EXPECT_TRUE(a->output_open);
  EXPECT_STREQ(app.settings.output_name, "System default output");
  EXPECT_EQ(std::string(app.message), std::string("Playing on ") + a->outputs.entry[0].text);
  // The output's callback writes the level on its own thread: the test's
  // write and read go through the same atomic access the engine uses.
  std::atomic_ref<float>(app.tone.out_level_db).store(-3, std::memory_order_relaxed);
  rg_audio_close_output(a.get());
  EXPECT_FALSE(a->output_open);
  EXPECT_FLOAT_EQ(rg_app_tone_level_db(&app), -100);
  EXPECT_EQ(rg_audio_output_index_of(a.get(), "no such output"), 0);
}

TEST_F(Audio, ClockWarningHysteresisAndRepetition) {
  rg_audio_choose_input(a.get(), 1);
  std::string dev = a->device_name;
  struct Step {
    double cents;
    bool warned;
    int state;
  };
  const Step steps[] = {
      {9.9, false, 1}, {10.01, true, 2}, {9.0, true, 1}, {8.0, true, 1}, {7.99, false, 1}, {-10.5, true, 2},
  };
  for (const Step& s : steps) {
    rg_audio_clock_step(a.get(), s.cents, 0.0, 1000);
    EXPECT_EQ(a->clock_warned, s.warned) << s.cents;
    EXPECT_EQ(a->warning_shown, s.warned) << s.cents;
    EXPECT_EQ(app.clock_state, s.state) << s.cents;
  }
  EXPECT_EQ(std::string(a->warning), dev + ": clock 10 c slow \xE2\x80\x94 too far out to correct; use another input");

  // The warning comes back every 20 s while it stands.
  rg_app_message(&app, "something else");
  rg_audio_check(a.get(), 1000 + 20000);
  EXPECT_STREQ(app.message, "something else");
  rg_audio_check(a.get(), 1000 + 20001);
  EXPECT_STREQ(app.message, a->warning);
}

TEST_F(Audio, ACorrectionNeedsAnEstimateClearOfItsUncertainty) {
  rg_audio_choose_input(a.get(), 1);
  struct Row {
    double cents, uncertainty, applied;
  };
  const Row rows[] = {{0.05, 0.03, 0.0}, {0.3, 0.05, 0.3}, {0.3, 0.2, 0.0}, {-9.0, 1.0, -9.0}, {-9.01, 1.0, -9.0}};
  for (const Row& r : rows) {
    rg_audio_clock_step(a.get(), r.cents, r.uncertainty, 1000);
    EXPECT_EQ(app.clock_state, 1) << r.cents << " ± " << r.uncertainty;
    EXPECT_NEAR(app.clock_cents, r.applied, 1e-9) << r.cents << " ± " << r.uncertainty;
  }
}

TEST_F(Audio, ANewDeviceMeasuresItsOwnClock) {
  // What a device 15 c fast left behind: far more than an estimate needs.
  for (int i = 0; i < 7000; ++i)
    rg_clock_add(&a->clock, 1000 + static_cast<uint64_t>(i * 0.01 * std::exp2(-15.0 / 1200.0) * 1e9), 1e9, 480, 48000);
  ASSERT_EQ(rg_clock_estimate(&a->clock.result, 48000, nullptr, nullptr), 1);
  ASSERT_EQ(rg_audio_open_input(a.get(), 1), 1);
  double d = 0;
  EXPECT_EQ(rg_audio_clock_estimate(a.get(), &d), 0) << d;
  rg_audio_check(a.get(), 1000);
  EXPECT_EQ(app.clock_state, 0);
  EXPECT_FALSE(a->clock_warned);
}

// Takes blocks from the ring until `want` came, for at most about a second:
// the null device delivers 10 ms periods in real time.
int drain_some(rg_audio* a, int want) {
  int blocks = 0;
  for (int i = 0; i < 200 && blocks < want; ++i) {
    blocks += rg_audio_drain(a);
    usleep(5000);
  }
  return blocks;
}

TEST_F(Audio, ARemadeContextListsAgainWhileTheOpenInputKeepsItsOwn) {
  rg_audio_choose_input(a.get(), 1);
  ASSERT_TRUE(a->input_open);
  const int listed = a->inputs.count;
  ASSERT_EQ(rg_audio_remake_context(a.get()), 1);
  EXPECT_TRUE(a->context_up);
  EXPECT_EQ(rg_audio_refresh_lists(a.get()), 1);
  EXPECT_EQ(a->inputs.count, listed);
  // The input made on the context given up still delivers, and closes cleanly.
  EXPECT_GE(drain_some(a.get(), 3), 3);
  rg_audio_close_input(a.get());
  EXPECT_FALSE(a->input_open);
  EXPECT_EQ(rg_audio_open_input(a.get(), 0), 1);
}

TEST_F(Audio, TheToneOutputPlaysInItsViewAndClosesOnceFaded) {
  app.settings.out_volume = 100;
  rg_audio_tone_output(a.get(), true, 10000);
  ASSERT_TRUE(a->output_open);
  rg_app_tone_play(&app, 1);
  // The null device asks for 10 ms blocks in real time: the tone reaches it.
  for (int i = 0; i < 200 && !(rg_app_tone_level_db(&app) > -0.93f); ++i) usleep(5000);
  EXPECT_NEAR(rg_app_tone_level_db(&app), 20 * std::log10(0.9), 0.05);
  // Out of its view the output stays while the tone fades, then closes.
  rg_audio_tone_output(a.get(), false, 10010);
  EXPECT_TRUE(a->output_open) << "closed while the tone still sounded";
  rg_app_tone_silence(&app);
  for (int i = 0; i < 200 && a->output_open; ++i) {
    usleep(5000);
    rg_audio_tone_output(a.get(), false, 10020);
  }
  EXPECT_FALSE(a->output_open);
  EXPECT_EQ(rg_app_tone_sounding(&app), 0);
  EXPECT_FLOAT_EQ(rg_app_tone_level_db(&app), -100);
}

TEST_F(Audio, AnOutputThatWillNotOpenIsReportedEveryThreeSeconds) {
  const std::string words =
      std::string("Could not open ") + a->outputs.entry[0].text + " \xE2\x80\x94 choose another output at the top left";
  a->server_stuck = true;  // no device opens while the server gives no answer
  int serial = app.message_serial;
  rg_audio_tone_output(a.get(), true, 5000);
  EXPECT_FALSE(a->output_open);
  EXPECT_EQ(app.message, words);
  EXPECT_EQ(app.message_serial, serial + 1);
  rg_audio_tone_output(a.get(), true, 7000);
  rg_audio_tone_output(a.get(), true, 8000);
  EXPECT_EQ(app.message_serial, serial + 1) << "reported again within 3 s";
  rg_audio_tone_output(a.get(), true, 8001);
  EXPECT_EQ(app.message_serial, serial + 2);
  // Once it opens, the message that it could not is answered.
  a->server_stuck = false;
  rg_audio_tone_output(a.get(), true, 8002);
  EXPECT_TRUE(a->output_open);
  EXPECT_EQ(app.message, std::string("Playing on ") + a->outputs.entry[0].text);
  // An output opened in its view without trouble is not announced.
  rg_audio_close_output(a.get());
  serial = app.message_serial;
  rg_audio_tone_output(a.get(), true, 9000);
  EXPECT_TRUE(a->output_open);
  EXPECT_EQ(app.message_serial, serial);
}

TEST_F(Audio, CaptureReachesTheEngineThroughTheRing) {
  a->test_hz = 440;
  rg_audio_choose_input(a.get(), 1);
  EXPECT_GE(drain_some(a.get(), 3), 3);
  EXPECT_GT(a->test_t, 0.0);
}

}  // namespace
