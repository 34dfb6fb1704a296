// The program in test mode against a real PulseAudio server that the test
// starts itself: user mode, a private runtime folder, one null sink whose
// monitor is the chosen input. The sink goes away and comes back, the
// server stops and starts again, the server hangs and wakes up: each time
// the program keeps running, says what happened, listens again (a tap
// played into the sink after the recovery is read) and ends its run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/sound_server.h"

namespace {

using rg_test::wait_child;

constexpr const char* kListening = "Listening on Monitor of RgSink (48000 Hz)";
constexpr const char* kMissing = "your Monitor of RgSink is missing";
constexpr const char* kBack = "Monitor of RgSink is back \xE2\x80\x94 listening on it again";
constexpr const char* kLeftBehind = "Monitor of RgSink did not close in time \xE2\x80\x94 left it behind";
constexpr int kRunLimitS = 50;  // a run of 4000 passes (at least 16 s) that takes longer has been held up
constexpr double kTapHz = 330.0;

// A struck tone every 1.5 s, 4.5 s long, as 16-bit mono at 48000 Hz.
std::string struck_taps() {
  std::string raw;
  for (int n = 0; n < 48000 * 9 / 2; ++n) {
    const double t = n / 48000.0;
    const double v = 0.5 * std::sin(2 * M_PI * kTapHz * t) * std::exp(-4.0 * std::fmod(t, 1.5));
    const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
    raw.push_back(static_cast<char>(s & 0xff));
    raw.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return raw;
}

class SoundServer : public rg_test::SoundServer {
 protected:
  void SetUp() override {
    rg_test::SoundServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    rg_test::write_file(dir.file("taps.raw"), struck_taps());
  }

  // After a recovery: a tap played into the sink is read, and the run ends
  // by itself, on time and cleanly.
  void listens_again_and_ends() {
    const pid_t player = spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                                "--device=rg_sink", dir.file("taps.raw")});
    ASSERT_GT(player, 0);
    ends(kRunLimitS * 1000 - run_ms());
    wait_child(player, 10000);
    if (HasFatalFailure()) return;
    double hz = 0;
    std::sscanf(lines.back().c_str(), "Ringora test: reading %lf Hz", &hz);
    EXPECT_NEAR(hz, kTapHz, 0.5) << "no reading of the tap played after the recovery\n" << seen();
  }
};

TEST_F(SoundServer, InputUnloadedAndLoadedAgain) {
  start_program();
  ASSERT_TRUE(expect(kListening)) << seen();
  ASSERT_EQ(run({"pactl", "unload-module", "module-null-sink"}), 0);
  ASSERT_TRUE(expect(kMissing)) << "no word of the lost input\n" << seen();
  ASSERT_EQ(run({"pactl", "load-module", "module-null-sink", sink}), 0);
  ASSERT_TRUE(expect(kBack)) << "not listening again\n" << seen();
  listens_again_and_ends();
}

TEST_F(SoundServer, ServerStoppedAndStartedAgain) {
  start_program();
  ASSERT_TRUE(expect(kListening)) << seen();
  stop_server();
  ASSERT_TRUE(expect(kMissing)) << "no word of the lost input\n" << seen();
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(expect(kBack)) << "not listening again after the server came back\n" << seen();
  listens_again_and_ends();
}

TEST_F(SoundServer, AHangingServerIsLeftBehindUntilItAnswers) {
  start_program();
  ASSERT_TRUE(expect(kListening)) << seen();
  kill(server, SIGSTOP);
  ASSERT_TRUE(expect(kLeftBehind)) << "the input was not left behind\n" << seen();
  ASSERT_TRUE(expect(kMissing)) << seen();
  kill(server, SIGCONT);
  ASSERT_TRUE(expect(kBack)) << "not listening again after the server woke up\n" << seen();
  listens_again_and_ends();
}

}  // namespace
