// The program in test mode against a real PulseAudio server that the test
// starts itself: user mode, a private runtime folder, one null sink whose
// monitor is the chosen input. The sink goes away and comes back, the
// server stops and starts again, the server hangs and wakes up: each time
// the program keeps running, says what happened, listens again (a tap
// played into the sink after the recovery is read) and ends its run.
#include <gtest/gtest.h>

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

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr const char* kSink = "sink_name=rg_sink rate=48000 channels=1 sink_properties=device.description=RgSink";
constexpr const char* kListening = "Listening on Monitor of RgSink (48000 Hz)";
constexpr const char* kMissing = "your Monitor of RgSink is missing";
constexpr const char* kBack = "Monitor of RgSink is back \xE2\x80\x94 listening on it again";
constexpr const char* kLeftBehind = "Monitor of RgSink did not close in time \xE2\x80\x94 left it behind";
constexpr const char* kPasses = "4000";  // at least 16 s: room for a loss, a return and a tap
constexpr int kEventMs = 10000;          // a device check runs every 2 s
constexpr int kRunLimitS = 50;           // a run of 4000 passes that takes longer has been held up
constexpr double kTapHz = 330.0;

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    std::string file = all.substr(at, end - at) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Waits for a child to end, at most ms; its wait status, or −1.
int wait_child(pid_t pid, int ms) {
  const auto end = clock_type::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 || clock_type::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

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

class SoundServer : public ::testing::Test {
 protected:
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
    rg_test::write_file(d + "/home/Ringora.ini", "input_name=Monitor of RgSink\n");
    rg_test::write_file(d + "/taps.raw", struck_taps());
    // Everything this test starts talks to its own server only.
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
                                 "RG_HOME=" + d + "/home", std::string("RG_TEST_FRAMES=") + kPasses})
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

  // Sets NAME=value in the environment of what the test starts next.
  void set_env(const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    for (std::string& e : env)
      if (e.rfind(name, 0) == 0) {
        e = assignment;
        return;
      }
    env.push_back(assignment);
  }

  pid_t spawn(const std::vector<std::string>& args, int err_fd = -1, int out_fd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
      posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    else
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (err_fd >= 0)
      posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    else
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  // A tool run to its end; its exit code, or −1.
  int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    if (pid <= 0) return -1;
    const int status = wait_child(pid, 10000);
    if (status < 0) {
      kill(pid, SIGKILL);
      wait_child(pid, 1000);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A tool run to its end with its standard output in a file; its exit code, or −1.
  int run_to(const std::vector<std::string>& args, const std::string& out_file) {
    const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    const pid_t pid = spawn(args, -1, fd);
    close(fd);
    if (pid <= 0) return -1;
    const int status = wait_child(pid, 30000);
    if (status < 0) {
      kill(pid, SIGKILL);
      wait_child(pid, 1000);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits up to 10 s for the server to list a stream of the kind
  // ("sink-inputs": playing, "source-outputs": recording).
  bool has_a_stream(const std::string& kind) {
    const std::string listed = dir.file(kind + ".txt");
    for (int i = 0; i < 500; ++i) {
      if (run_to({"pactl", "list", "short", kind}, listed) == 0 && !rg_test::read_file(listed).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string server_log() { return "server log:\n" + rg_test::read_file(dir.file("pulse.log")); }

  bool start_server() {
    server = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                    "--realtime=no", "--high-priority=no", "--log-target=file:" + dir.file("pulse.log"), "-L",
                    "module-native-protocol-unix", "-L", std::string("module-null-sink ") + kSink});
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

  std::string seen() const {
    std::string all = "the program wrote:\n";
    for (const std::string& l : lines)
      if (l.rfind("ALSA lib", 0) != 0) all += "  " + l + "\n";  // ALSA's own complaints while the server is away
    return all;
  }

  // Reads the program's standard error until a line holds `needle`; false
  // when ms pass first or the program ends.
  bool expect(const std::string& needle, int ms = kEventMs) {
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

  // The run ends by itself, on time and cleanly.
  void ends_cleanly() {
    const int left_ms =
        kRunLimitS * 1000 -
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started).count());
    ASSERT_TRUE(expect("Ringora test: reading", left_ms)) << "the test run did not end within " << kRunLimitS << " s\n"
                                                          << seen();
    const int status = wait_child(program, 10000);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "the program did not exit after its last pass\n" << seen();
    program = -1;
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen();
  }

  // After a recovery: a tap played into the sink is read, and the run ends
  // by itself, on time and cleanly.
  void listens_again_and_ends() {
    const pid_t player = spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                                "--device=rg_sink", dir.file("taps.raw")});
    ASSERT_GT(player, 0);
    ends_cleanly();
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
  ASSERT_EQ(run({"pactl", "load-module", "module-null-sink", kSink}), 0);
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

// The samples of a 32-bit float WAV file (its "data" chunk); empty when it has none.
std::vector<float> wav_floats(const std::string& text) {
  std::vector<float> x;
  size_t at = 12;
  while (at + 8 <= text.size()) {
    uint32_t len = 0;
    std::memcpy(&len, text.data() + at + 4, 4);
    if (text.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(len, text.size() - at - 8) / 4;
      x.resize(n);
      std::memcpy(x.data(), text.data() + at + 8, n * 4);
      return x;
    }
    at += 8 + len + (len & 1);
  }
  return x;
}

// The program plays A4 for about 2 s into the sink, as a user pressing Play
// would; the sink's monitor, recorded meanwhile, is read back by
// ringora-analyze as one bounded tone of 440 Hz.
TEST_F(SoundServer, AReferenceNotePlaysIntoTheSinkAndReadsBack) {
  if (!on_path("parecord")) GTEST_SKIP() << "parecord is not installed (Debian: pulseaudio-utils)";
  set_env("RG_TEST_TONE=A4");
  set_env("RG_TEST_FRAMES=520");  // about 2.2 s of passes, the tone from the first of them
  const std::string rec = dir.file("tone.wav");
  // A short record latency: what the recorder holds when it is stopped is lost.
  const pid_t recorder = spawn({"parecord", "--device=rg_sink.monitor", "--rate=48000", "--channels=1",
                                "--format=float32le", "--file-format=wav", "--latency-msec=20", rec});
  ASSERT_GT(recorder, 0);
  // The recorder takes what the sink plays once its stream is connected.
  ASSERT_TRUE(has_a_stream("source-outputs")) << "the recorder did not connect";
  // A null sink that never played renders its first second or two at once,
  // more than a recorder of short latency holds: a little silence first.
  rg_test::write_file(dir.file("silence.raw"), std::string(19200, '\0'));
  ASSERT_EQ(run({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--device=rg_sink",
                 "--latency-msec=20", dir.file("silence.raw")}),
            0);
  start_program();
  ASSERT_NO_FATAL_FAILURE(ends_cleanly());
  // What the sink played last reaches the file within its latency: half a
  // second more of recording holds it.
  auto size_of = [&] {
    struct stat st {};
    return stat(rec.c_str(), &st) == 0 ? st.st_size : off_t(0);
  };
  const off_t at_end = size_of();
  for (int i = 0; i < 100 && size_of() < at_end + 48000 * 4 / 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(recorder, SIGINT);
  ASSERT_GE(wait_child(recorder, 5000), 0);

  const std::vector<float> x = wav_floats(rg_test::read_file(rec));
  size_t first = x.size(), last = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 0.01f) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, x.size()) << "nothing was played into the sink";
  const double seconds = (last - first) / 48000.0;
  EXPECT_GT(seconds, 1.5) << seen();
  EXPECT_LT(seconds, 3.0);

  const std::string json = dir.file("analyze.json");
  ASSERT_EQ(run_to({RINGORA_ANALYZE, "--json", rec}, json), 0);
  const std::string out = rg_test::read_file(json);
  const size_t tap = out.find("\"event\":\"tap\"");
  ASSERT_NE(tap, std::string::npos) << out;
  const size_t at = out.find("\"freq_hz\":", tap);
  ASSERT_NE(at, std::string::npos) << out;
  const double hz = std::strtod(out.c_str() + at + 10, nullptr);
  EXPECT_LT(std::fabs(1200 * std::log2(hz / 440.0)), 0.01) << out;
  EXPECT_NE(out.find("\"event\":\"reading\""), std::string::npos) << out;
}

// The sink goes away while the tone plays: the program says it cannot play,
// keeps running, plays again once the sink is back and ends its run.
TEST_F(SoundServer, AnOutputLostWhileATonePlaysIsReportedAndComesBack) {
  set_env("RG_TEST_TONE=A4");
  start_program();
  ASSERT_TRUE(expect(kListening)) << seen();
  ASSERT_TRUE(has_a_stream("sink-inputs")) << "the tone is not playing\n" << seen();
  ASSERT_EQ(run({"pactl", "unload-module", "module-null-sink"}), 0);
  ASSERT_TRUE(expect("Could not open System default output")) << "no word of the lost output\n" << seen();
  ASSERT_EQ(run({"pactl", "load-module", "module-null-sink", kSink}), 0);
  ASSERT_TRUE(expect("Playing on System default output")) << "not playing again\n" << seen();
  ends_cleanly();
}

}  // namespace
