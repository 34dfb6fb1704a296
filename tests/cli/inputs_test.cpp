// The analysis command given inputs that are not files, or longer than
// their format can hold: each is refused at once with the reason, never
// waited on or read without end. The command is run as a program, and one
// that does not end within the time given is ended and fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

struct Inputs : ::testing::Test {
  rg_test::temp_dir tmp;
  std::string fifo, big, folder, wav;
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    fifo = tmp.file("tap.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    folder = tmp.file("taps.wav");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A gigabyte that takes no room on the disk: a hole.
    big = tmp.file("big.ini");
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
    wav = tmp.file("quiet.wav");
    std::vector<float> quiet(4800, 0.f);
    ASSERT_EQ(rg_wav_write_float(wav.c_str(), quiet.data(), int(quiet.size()), 48000.0), 1);
  }

  struct Run {
    int status = -1;  // exit status; -1 when it had to be ended
    std::string err;
  };
  Run analyze(std::vector<std::string> args) {
    args.insert(args.begin(), RG_ANALYZE);
    const std::string err_file = tmp.file("err");
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run r;
    const pid_t pid = rg_test::spawn(args, {}, err);
    close(err);
    if (pid <= 0) return r;
    const int status = rg_test::wait_child(pid, 20000);
    if (status == -1) {
      kill(pid, SIGKILL);
      rg_test::wait_child(pid, 5000);
    } else if (WIFEXITED(status)) {
      r.status = WEXITSTATUS(status);
    }
    r.err = rg_test::read_file(err_file);
    return r;
  }
};

TEST_F(Inputs, WhatIsNoFileOrTooLongIsRefusedAtOnce) {
  struct input_case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const input_case cases[] = {
      {"a FIFO as a recording", {fifo}, 1, fifo + ": not a regular file"},
      {"a folder as a recording", {folder}, 1, folder + ": not a regular file"},
      {"a device as the stretch table",
       {"--stretch", "/dev/zero", wav},
       2,
       "cannot read the stretch table /dev/zero: "},
      {"a device as the settings", {"--settings", "/dev/zero", wav}, 2, "cannot read the settings file /dev/zero: "},
      {"a FIFO as the settings", {"--settings", fifo, wav}, 2, "cannot read the settings file " + fifo + ": "},
      {"a gigabyte as the settings",
       {"--settings", big, wav},
       2,
       "cannot read the settings file " + big + ": File too large"},
      {"a gigabyte as the stretch table",
       {"--stretch", big, wav},
       2,
       "cannot read the stretch table " + big + ": File too large"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = analyze(c.args);
    ASSERT_NE(r.status, -1) << "the command did not end: " << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // A recording that is a file still reads.
  const Run r = analyze({wav});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
