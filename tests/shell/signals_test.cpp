// The built program in test mode, on a run far longer than the test, ended
// by the signals that end a session: SIGTERM (a logout, `kill`), SIGINT
// (Control-C) and SIGHUP (the terminal or ssh session closed). Each ends it
// as quitting does: promptly, exit status 0, the settings written. A signal
// the program was started with ignored (nohup) stays ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using rg_test::clock_type;

class Signals : public ::testing::Test {
 protected:
  rg_test::temp_dir dir;
  pid_t program = -1;
  int err = -1;
  std::string written;  // what it wrote on standard error so far

  void TearDown() override {
    if (program > 0) {
      kill(program, SIGKILL);
      rg_test::wait_child(program, 5000);
    }
    if (err >= 0) close(err);
  }

  std::string settings_file() const { return dir.path() + "/home/Ringora.ini"; }

  // Starts a run of a million passes (over an hour) in Resonator tune on
  // the test tone (a reading every 1.5 s), with `ignored` ignored as nohup
  // leaves SIGHUP, the other signals as a terminal leaves them; returns once
  // it listens, in its main loop.
  void start(int ignored = 0) {
    const std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",    "HOME=" + dir.path(), "RG_HOME=" + dir.path() + "/home",
        "SDL_VIDEODRIVER=dummy", "RG_AUDIO_NULL=1",    "RG_TEST_FRAMES=1000000",
        "RG_TEST_VIEW=2",        "RG_TEST_INPUT=440"};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Dispositions are inherited: this process's, for the time of the start.
    struct sigaction keep[3], act{};
    const int sigs[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) {
      act.sa_handler = sigs[i] == ignored ? SIG_IGN : SIG_DFL;
      sigaction(sigs[i], &act, &keep[i]);
    }
    program = rg_test::spawn({RINGORA}, env, fds[1]);
    for (int i = 0; i < 3; ++i) sigaction(sigs[i], &keep[i], nullptr);
    close(fds[1]);
    err = fds[0];
    ASSERT_GT(program, 0);
    ASSERT_TRUE(reads("Ringora test: message \"Listening on", 20000)) << written;
  }

  // Reads standard error until it holds `needle`; false when ms pass or it ends first.
  bool reads(const std::string& needle, int ms) {
    const auto end = clock_type::now() + std::chrono::milliseconds(ms);
    while (written.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
      pollfd p{err, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) < 0) return false;
      char buf[4096];
      const ssize_t n = read(err, buf, sizeof buf);
      if (n == 0) return false;
      if (n > 0) written.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // The program's exit status once it ended within ms, else -1.
  int ended_within(int ms) {
    const int status = rg_test::wait_child(program, ms);
    if (status < 0) return -1;
    program = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST_F(Signals, EachEndsTheProgramAsQuittingDoes) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::remove(settings_file().c_str());
    written.clear();
    start();
    if (HasFatalFailure()) return;
    ASSERT_NE(access(settings_file().c_str(), F_OK), 0) << "the settings were written before the end";
    kill(program, sig);
    EXPECT_EQ(ended_within(3000), 0) << written;
    EXPECT_NE(rg_test::read_file(settings_file()).find("\nview=resonator\n"), std::string::npos)
        << "the settings were not written at the end";
    close(err);
    err = -1;
    if (program > 0) return;  // still running: TearDown ends it
  }
}

TEST_F(Signals, OneStartedIgnoredStaysIgnored) {
  start(SIGHUP);
  if (HasFatalFailure()) return;
  kill(program, SIGHUP);
  EXPECT_TRUE(reads("Ringora test: result", 10000)) << "it did not run on after SIGHUP\n" << written;
  kill(program, SIGTERM);
  EXPECT_EQ(ended_within(3000), 0) << written;
}

}  // namespace
