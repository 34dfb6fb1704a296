// A real PulseAudio server for a test, and the built program run against it
// in test mode. The server runs in user mode in a private runtime folder with
// one null sink (whose monitor the program's settings choose as the input),
// and is stopped at the end by its own pid. Everything the test starts talks
// to this server only. The including test program defines RINGORA (the
// program's path) and RG_LSAN_SUPPRESSIONS (the leak checker's list for the
// sound libraries).
//
//   class Capture : public rg_test::SoundServer {};
//   TEST_F(Capture, ...) { start_program(); ASSERT_TRUE(expect("Listening on")); ... }
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

extern char** environ;

namespace rg_test {

// What a process holds, read from /proc ("self" or a pid): its open
// descriptors, and its mapped size in MB.
inline int descriptors(const std::string& process) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + process + "/fd").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return process == "self" ? n - 1 : n;  // not the one reading the folder
}

inline double mapped_mb(const std::string& process) {
  long pages = 0;
  if (std::FILE* f = std::fopen(("/proc/" + process + "/statm").c_str(), "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

// Three struck tones of hz 1.5 s apart, 4.5 s of 16-bit mono at 48000 Hz,
// for pacat to play into the sink.
inline std::string struck_taps(double hz) {
  std::string raw;
  for (int n = 0; n < 48000 * 9 / 2; ++n) {
    const double t = n / 48000.0;
    const double v = 0.5 * std::sin(2 * M_PI * hz * t) * std::exp(-4.0 * std::fmod(t, 1.5));
    const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
    raw.push_back(static_cast<char>(s & 0xff));
    raw.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return raw;
}

class SoundServer : public ::testing::Test {
 protected:
  // What a test may set in its constructor, before SetUp.
  std::string sink = "sink_name=rg_sink rate=48000 channels=1 sink_properties=device.description=RgSink";
  std::string input_name = "Monitor of RgSink";
  std::string settings;  // further lines of the program's settings file
  std::string passes = "4000";
  std::vector<std::string> more_modules;  // further modules loaded at the server's start

  rg_test::temp_dir dir;
  std::vector<std::string> env;
  pid_t server = -1;
  pid_t program = -1;
  int program_err = -1;  // the program's standard error
  std::string partial;
  std::vector<std::string> lines;  // what it wrote so far
  clock_type::time_point started;

  void SetUp() override {
    if (!on_path("pulseaudio") || !on_path("pactl") || !on_path("pacat"))
      GTEST_SKIP() << "pulseaudio is not installed (Debian: pulseaudio pulseaudio-utils): "
                      "the tests against a real sound server are skipped";
    ASSERT_FALSE(dir.path().empty());
    const std::string d = dir.path();
    mkdir((d + "/run").c_str(), 0700);
    mkdir((d + "/home").c_str(), 0755);
    rg_test::write_file(d + "/client.conf", "autospawn = no\n");  // a test's pactl must never start a server
    rg_test::write_file(d + "/home/Ringora.ini", "input_name=" + input_name + "\n" + settings);
    const char* dropped[] = {"RG_", "PULSE_", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_", "HOME=", "SDL_", "LSAN_OPTIONS="};
    for (char** e = environ; *e; ++e) {
      bool keep = true;
      for (const char* p : dropped)
        if (std::strncmp(*e, p, std::strlen(p)) == 0) keep = false;
      if (keep) env.push_back(*e);
    }
    for (const std::string& v : {"HOME=" + d, "XDG_RUNTIME_DIR=" + d + "/run", "XDG_CONFIG_HOME=" + d + "/config",
                                 "PULSE_RUNTIME_PATH=" + d + "/run/pulse", "PULSE_STATE_PATH=" + d + "/state",
                                 "PULSE_CLIENTCONFIG=" + d + "/client.conf", std::string("SDL_VIDEODRIVER=dummy"),
                                 "RG_HOME=" + d + "/home", "RG_TEST_FRAMES=" + passes})
      env.push_back(v);
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env.push_back(std::string("LSAN_OPTIONS=") + (lsan && lsan[0] ? std::string(lsan) + ":" : "") +
                  "suppressions=" + RG_LSAN_SUPPRESSIONS);
    ASSERT_TRUE(start_server()) << server_log();
  }

  void TearDown() override {
    if (program > 0) {
      kill(program, SIGKILL);
      wait_child(program, 5000);
    }
    if (program_err >= 0) close(program_err);
    stop_server();
  }

  pid_t spawn(const std::vector<std::string>& args, int err_fd = -1) { return rg_test::spawn(args, env, err_fd); }

  // Points this very process at the test's server, for a test that runs the
  // shell's audio layer in place of the program.
  void use_server_here() {
    for (const char* v : {"PULSE_SERVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
    for (const std::string& e : env)
      for (const char* name : {"HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "PULSE_RUNTIME_PATH=",
                               "PULSE_STATE_PATH=", "PULSE_CLIENTCONFIG="})
        if (e.rfind(name, 0) == 0)
          setenv(std::string(name, std::strlen(name) - 1).c_str(), e.c_str() + std::strlen(name), 1);
  }

  // A tool run to its end; its exit code, or −1.
  int run(const std::vector<std::string>& args, int ms = 10000) {
    const pid_t pid = spawn(args);
    if (pid <= 0) return -1;
    const int status = wait_child(pid, ms);
    if (status < 0) {
      kill(pid, SIGKILL);
      wait_child(pid, 1000);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string server_log() { return "server log:\n" + rg_test::read_file(dir.file("pulse.log")); }

  bool start_server() {
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--system=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--log-target=file:" + dir.file("pulse.log"),
                                     "-L",
                                     "module-native-protocol-unix",
                                     "-L",
                                     "module-null-sink " + sink};
    for (const std::string& m : more_modules) {
      args.push_back("-L");
      args.push_back(m);
    }
    server = spawn(args);
    if (server <= 0) return false;
    // Ready once it answers; a server that ended will not.
    const auto end = clock_type::now() + std::chrono::seconds(15);
    while (clock_type::now() < end) {
      if (run({"pactl", "info"}) == 0) return true;
      int status;
      if (waitpid(server, &status, WNOHANG) == server) {
        server = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void stop_server() {
    if (server <= 0) return;
    kill(server, SIGCONT);
    kill(server, SIGTERM);
    if (wait_child(server, 10000) < 0) {
      kill(server, SIGKILL);
      wait_child(server, 5000);
    }
    server = -1;
  }

  void start_program() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    program = spawn({RINGORA}, fds[1]);
    close(fds[1]);
    program_err = fds[0];
    fcntl(program_err, F_SETFL, O_NONBLOCK);
    started = clock_type::now();
    ASSERT_GT(program, 0) << "could not start " << RINGORA;
  }

  // The milliseconds since the program started.
  int run_ms() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started).count());
  }

  std::string seen() const {
    std::string all = "the program wrote:\n";
    for (const std::string& l : lines)
      if (l.rfind("ALSA lib", 0) != 0) all += "  " + l + "\n";  // ALSA's own complaints while the server is away
    return all;
  }

  // Reads the program's standard error until a line holds `needle`; false
  // when ms pass first or the program ends.
  bool expect(const std::string& needle, int ms = 10000) {
    const auto end = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl;
      while ((nl = partial.find('\n')) != std::string::npos) {
        lines.push_back(partial.substr(0, nl));
        partial.erase(0, nl + 1);
        if (lines.back().find(needle) != std::string::npos) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
      if (left <= 0) return false;
      pollfd p{program_err, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(program_err, buf, sizeof buf);
      if (n == 0) return false;  // it ended
      if (n > 0) partial.append(buf, static_cast<size_t>(n));
    }
  }

  // Waits for the run's last line and the program's clean exit.
  void ends(int ms) {
    ASSERT_TRUE(expect("Ringora test: reading", ms)) << "the test run did not end in time\n" << seen();
    const int status = wait_child(program, 10000);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "the program did not exit after its last pass\n" << seen();
    program = -1;
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen();
  }
};

}  // namespace rg_test
