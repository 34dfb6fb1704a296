// The program in test mode against a real PulseAudio server that the test
// starts itself: user mode, a private runtime folder, one null sink whose
// monitor is the chosen input. The sink goes away and comes back, the
// server stops and starts again, the server hangs and wakes up: each time
// the program keeps running, says what happened, listens again (a tap
// played into the sink after the recovery is read) and ends its run.
// The shell's audio layer in this very process, its device checks driven
// with their clock, shows what a long absence of the server costs: no
// descriptor or mapping held per attempt, fewer attempts as it goes on, the
// warning every 20 s, and listening again once the server is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/audio.h"
#include "engine/app.h"
#include "tests/support/sound_server.h"

namespace {

using rg_test::wait_child;

constexpr const char* kListening = "Listening on Monitor of RgSink (48000 Hz)";
constexpr const char* kMissing = "your Monitor of RgSink is missing";
constexpr const char* kBack = "Monitor of RgSink is back \xE2\x80\x94 listening on it again";
constexpr const char* kLeftBehind = "Monitor of RgSink did not close in time \xE2\x80\x94 left it behind";
constexpr int kRunLimitS = 50;  // a run of 4000 passes (at least 16 s) that takes longer has been held up
constexpr double kTapHz = 330.0;

class SoundServer : public rg_test::SoundServer {
 protected:
  void SetUp() override {
    rg_test::SoundServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    rg_test::write_file(dir.file("taps.raw"), rg_test::struck_taps(kTapHz));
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

// The mapped size may grow a little without a leak: the C library reserves
// 64 MB of address space for each further malloc arena that threads (the
// sound server's, the helpers') come to use. A connection left behind
// maps 64 MB per attempt, many times this over the attempts below.
// ThreadSanitizer maps shadow memory for every thread and allocation as they
// come (tens of megabytes over these attempts, none of them ours to free):
// there the descriptors alone tell a connection left behind.
#if defined(__SANITIZE_THREAD__)
constexpr double kMappedSlackMb = 1e12;
#else
constexpr double kMappedSlackMb = 4 * 64;
#endif

struct Posted {
  uint32_t ms;
  std::string text;
};
std::vector<Posted> posted;  // every message the audio layer posted, on the checks' clock
rg_app* posting_app = nullptr;
const uint32_t* posting_now = nullptr;
void note_message() { posted.push_back({*posting_now, posting_app->message}); }

class AudioHere : public rg_test::SoundServer {
 protected:
  rg_app app;
  std::unique_ptr<rg_audio> a = std::make_unique<rg_audio>();
  uint32_t now = 100000;  // the checks' clock, in ms
  bool started_audio = false;

  void SetUp() override {
    rg_test::SoundServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_server_here();
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    std::snprintf(app.settings.input_name, sizeof app.settings.input_name, "%s", input_name.c_str());
    posted.clear();
    posting_app = &app;
    posting_now = &now;
    a->message_posted = note_message;
    rg_audio_start(a.get(), &app, false, nullptr);
    started_audio = true;
    rg_audio_choose_input(a.get(), 1);
    ASSERT_TRUE(a->input_open) << app.message;
    ASSERT_STREQ(app.message, kListening);
  }

  void TearDown() override {
    if (started_audio) {
      rg_audio_stop(a.get());
      rg_app_free(&app);
    }
    posting_app = nullptr;
    rg_test::SoundServer::TearDown();
  }

  // Device checks at the main loop's pace of one per 2 s by their clock
  // (a little real time between them, for the devices to run), until the
  // input is open or closed as asked; false when `checks` did not do it.
  bool checks_until(bool open, int checks) {
    for (int i = 0; i < checks; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      now += 2000;
      rg_audio_check(a.get(), now);
      if (a->input_open == open) return true;
    }
    return false;
  }

  std::vector<uint32_t> times_posted(const std::string& needle) const {
    std::vector<uint32_t> at;
    for (const Posted& p : posted)
      if (p.text.find(needle) != std::string::npos) at.push_back(p.ms);
    return at;
  }
};

TEST_F(AudioHere, AnAwayServerCostsNothingPerAttemptAndIsFoundAgain) {
  // Once away and back, so that everything made only once is made.
  stop_server();
  ASSERT_TRUE(checks_until(false, 10)) << app.message;
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(checks_until(true, 20)) << app.message;
  const int fds = rg_test::descriptors("self");
  const double mb = rg_test::mapped_mb("self");

  // Away for many attempts: each check 30 s after the last makes a context.
  stop_server();
  for (int i = 0; i < 40; ++i) {
    now += 30000;
    rg_audio_check(a.get(), now);
    ASSERT_FALSE(a->input_open);
  }
  EXPECT_LE(rg_test::descriptors("self"), fds + 2) << "descriptors held after 40 attempts";
  EXPECT_LT(rg_test::mapped_mb("self"), mb + kMappedSlackMb) << "memory mapped after 40 attempts";
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(checks_until(true, 20)) << "not listening again after the server came back";
  EXPECT_EQ(posted.back().text, kBack);

  // Stopped and started again and again.
  for (int round = 0; round < 15; ++round) {
    stop_server();
    ASSERT_TRUE(checks_until(false, 10)) << "round " << round;
    ASSERT_TRUE(start_server()) << server_log();
    ASSERT_TRUE(checks_until(true, 20)) << "round " << round << ": not listening again";
  }
  EXPECT_LE(rg_test::descriptors("self"), fds + 2) << "descriptors held after 15 restarts";
  EXPECT_LT(rg_test::mapped_mb("self"), mb + kMappedSlackMb) << "memory mapped after 15 restarts";
}

TEST_F(AudioHere, WhileTheServerIsAwayItIsTriedLessOftenAndTheWarningComesEvery20s) {
  stop_server();
  ASSERT_TRUE(checks_until(false, 10));
  posted.clear();
  std::vector<uint32_t> remakes = {a->remade_ms};
  for (int i = 0; i < 60; ++i) {  // two minutes of checks
    now += 2000;
    rg_audio_check(a.get(), now);
    if (remakes.empty() || remakes.back() != a->remade_ms) remakes.push_back(a->remade_ms);
  }
  // Every 20 s, as the next check after that finds it due.
  const std::vector<uint32_t> warned = times_posted(kMissing);
  ASSERT_GE(warned.size(), 5u) << "the missing input's warning in two minutes";
  uint32_t shortest = UINT32_MAX, longest = 0;
  for (size_t i = 1; i < warned.size(); ++i) {
    shortest = std::min(shortest, warned[i] - warned[i - 1]);
    longest = std::max(longest, warned[i] - warned[i - 1]);
  }
  EXPECT_GT(shortest, 20000u);
  EXPECT_LE(longest, 22000u);
  // 2, 4, 8, 16 s apart, then every 30 s.
  // The waits between attempts double from the check's 2 s up to 30 s.
  std::vector<uint32_t> gaps, doubling;
  for (size_t i = 1; i < remakes.size(); ++i) gaps.push_back(remakes[i] - remakes[i - 1]);
  ASSERT_GE(gaps.size(), 4u);
  for (uint32_t g = gaps[0]; doubling.size() < gaps.size(); g = std::min(2 * g, 30000u)) doubling.push_back(g);
  EXPECT_LE(gaps[0], 4000u);
  EXPECT_EQ(gaps, doubling);
  EXPECT_EQ(gaps.back(), 30000u);

  // Long away, the server is found within the longest wait; a server lost
  // again after that is tried at the quick pace from the start.
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(checks_until(true, 16)) << "not listening again within 32 s";
  stop_server();
  ASSERT_TRUE(checks_until(false, 10));
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(checks_until(true, 2)) << "the wait was not begun afresh";
}

}  // namespace
