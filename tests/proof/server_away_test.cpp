// The built program through a sound server that goes away, as on a user's
// machine: stopped for most of a minute, then stopped and started again
// and again. What the program holds (its open descriptors in /proc/PID/fd,
// its mapped size in /proc/PID/statm) does not grow with the attempts it
// makes meanwhile; the missing input's warning comes every 20 s, not at
// every attempt; after each return it listens again, and at the end it
// reads a tap played into the sink and ends on SIGTERM as on quit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/sound_server.h"

namespace {

using rg_test::clock_type;

constexpr const char* kListening = "Listening on Monitor of RgSink (48000 Hz)";
constexpr const char* kMissing = "your Monitor of RgSink is missing";
constexpr const char* kBack = "Monitor of RgSink is back \xE2\x80\x94 listening on it again";
constexpr double kTapHz = 330.0;

// The mapped size may grow a little without a leak: the C library reserves
// 64 MB of address space for each further malloc arena that threads (the
// sound server's, the helpers') come to use. A connection left behind
// holds a descriptor and maps 64 MB per attempt: the descriptors are the
// exact measure, the size the coarse one.
constexpr double kMappedSlackMb = 4 * 64;

class ServerAway : public rg_test::SoundServer {
 protected:
  ServerAway() { passes = "1000000"; }  // ended by the test

  double seconds_since(clock_type::time_point t) const {
    return std::chrono::duration<double>(clock_type::now() - t).count();
  }
};

TEST_F(ServerAway, LongAndOftenAwayCostsNothingAndTheProgramListensAgain) {
  start_program();
  ASSERT_TRUE(expect(kListening)) << seen();
  // Once away and back, so that what is made only once is made.
  stop_server();
  ASSERT_TRUE(expect(kMissing)) << seen();
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(expect(kBack)) << seen();
  const std::string pid = std::to_string(program);
  const int fds = rg_test::descriptors(pid);  // listening
  const double mb = rg_test::mapped_mb(pid);

  // Away for three showings of the warning: 20 s apart, and attempts to
  // reach the server meanwhile.
  stop_server();
  ASSERT_TRUE(expect(kMissing)) << seen();
  const auto first = clock_type::now();
  const int fds_away = rg_test::descriptors(pid);
  const double mb_away = rg_test::mapped_mb(pid);
  ASSERT_TRUE(expect(kMissing, 30000)) << "the warning was not repeated\n" << seen();
  EXPECT_GE(seconds_since(first), 19.5) << "the warning was repeated within 20 s";
  ASSERT_TRUE(expect(kMissing, 30000)) << seen();
  EXPECT_GE(seconds_since(first), 39.5);
  EXPECT_LE(rg_test::descriptors(pid), fds_away + 2) << "descriptors held after a long absence";
  EXPECT_LT(rg_test::mapped_mb(pid), mb_away + kMappedSlackMb) << "memory mapped after a long absence";
  ASSERT_TRUE(start_server()) << server_log();
  ASSERT_TRUE(expect(kBack, 40000)) << "not listening again after a long absence\n" << seen();

  // Stopped and started again and again.
  for (int round = 0; round < 8; ++round) {
    stop_server();
    ASSERT_TRUE(expect(kMissing)) << "round " << round << "\n" << seen();
    ASSERT_TRUE(start_server()) << server_log();
    ASSERT_TRUE(expect(kBack)) << "round " << round << ": not listening again\n" << seen();
  }
  EXPECT_LE(rg_test::descriptors(pid), fds + 2) << "descriptors held after 8 restarts";
  EXPECT_LT(rg_test::mapped_mb(pid), mb + kMappedSlackMb) << "memory mapped after 8 restarts";

  // It hears: a reading of the taps played into the sink.
  rg_test::write_file(dir.file("taps.raw"), rg_test::struck_taps(kTapHz));
  const pid_t player = spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                              "--device=rg_sink", dir.file("taps.raw")});
  ASSERT_GT(player, 0);
  ASSERT_TRUE(expect("Ringora test: result", 15000)) << "no reading of the taps\n" << seen();
  double hz = 0;
  std::sscanf(lines.back().c_str(), "Ringora test: result %lf Hz", &hz);
  EXPECT_NEAR(hz, kTapHz, 0.5) << seen();
  rg_test::wait_child(player, 10000);

  kill(program, SIGTERM);
  const int status = rg_test::wait_child(program, 5000);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "it did not end on SIGTERM\n" << seen();
  program = -1;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
