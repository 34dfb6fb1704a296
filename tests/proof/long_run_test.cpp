// Long runs: the program in test mode in every view at once, in parallel,
// each struck by the synthetic tone (null audio backend) for many passes
// (20000 here, RG_LONG_PASSES to change it; scripts/long_run.sh runs
// 200000). Each view's resident memory must stay flat after its first
// passes, its messages must not come faster than the taps that cause them,
// and its results must stay where they started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using rg_test::clock_type;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;  // built like the program, with the address sanitizer
#else
constexpr bool kSanitized = false;
#endif

struct View {
  const char* name;
  const char* settings;  // the settings file's lines
  const char* input;     // RG_TEST_INPUT: the test tone's partials
  const char* result;    // the test line of each result
  size_t least = 3;      // results the run must give at the least
};

// One row per view; the struck-metal kinds strike their own instruments.
const View kViews[] = {
    {"single", "view=single\n", "440", "result"},
    {"multi", "view=multi\n", "440,1760,3960", "result"},
    {"sustained", "view=sustained\n", "440", "live"},
    {"plates", "view=metals\nmetal_kind=0\n", "400,600,800", "strike"},
    {"tubular", "view=metals\nmetal_kind=1\n", "800,484.0,1195.1,1669.1,2222.2", "strike"},
    {"church", "view=metals\nmetal_kind=2\n", "800,200,400,480,600,1200,1618.6", "strike"},
    {"crotales", "view=metals\nmetal_kind=3\n", "1046.5,2093,3662.75", "strike"},
    {"pan", "view=metals\nmetal_kind=4\n", "293.66,587.33,881", "strike"},
    // The drum's lug band follows its centre note, so only the centre hit of
    // the test tone gives a result; the later strikes are ignored with a message.
    {"drum", "view=drum\n", "400", "result", 1},
};

long rss_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct ViewRun {
  const View* view;
  pid_t pid = -1;
  int err = -1;
  std::string partial;
  std::vector<std::string> lines;
  std::vector<std::pair<double, long>> rss;  // (seconds, KiB)
  double ended_s = 0;
  int status = -1;
};

TEST(LongRun, EveryViewAtOnceStaysFlatQuietAndSteady) {
  const char* env_passes = std::getenv("RG_LONG_PASSES");
  const long passes = env_passes && std::atol(env_passes) > 0 ? std::atol(env_passes) : 20000;
  rg_test::temp_dir dir;
  std::vector<ViewRun> runs;
  const auto t0 = clock_type::now();
  auto now_s = [&] { return std::chrono::duration<double>(clock_type::now() - t0).count(); };
  for (const View& v : kViews) {
    const std::string home = dir.file(v.name);
    mkdir(home.c_str(), 0755);
    rg_test::write_file(home + "/Ringora.ini", v.settings);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "SDL_VIDEODRIVER=dummy",
                                    "RG_AUDIO_NULL=1",
                                    "HOME=" + home,
                                    "RG_HOME=" + home,
                                    "RG_TEST_FRAMES=" + std::to_string(passes),
                                    std::string("RG_TEST_INPUT=") + v.input};
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + lsan);
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ViewRun r;
    r.view = &v;
    r.pid = rg_test::spawn({RINGORA}, env, fds[1]);
    close(fds[1]);
    r.err = fds[0];
    fcntl(r.err, F_SETFL, O_NONBLOCK);
    ASSERT_GT(r.pid, 0);
    runs.push_back(std::move(r));
  }
  // Follow them all: their lines as they come, their memory once a second.
  double next_sample = 0;
  const double limit_s = passes * 0.05 + 60;  // 4 ms a pass and its work; far beyond it something hangs
  for (;;) {
    int alive = 0;
    std::vector<pollfd> p;
    for (ViewRun& r : runs)
      if (r.err >= 0) p.push_back({r.err, POLLIN, 0});
    poll(p.data(), p.size(), 200);
    for (ViewRun& r : runs) {
      if (r.err < 0) continue;
      char buf[8192];
      ssize_t n;
      while ((n = read(r.err, buf, sizeof buf)) > 0) r.partial.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = r.partial.find('\n')) != std::string::npos) {
        r.lines.push_back(r.partial.substr(0, nl));
        r.partial.erase(0, nl + 1);
      }
      if (n == 0) {
        close(r.err);
        r.err = -1;
        r.ended_s = now_s();
        r.status = rg_test::wait_child(r.pid, 10000);
        continue;
      }
      ++alive;
    }
    if (now_s() >= next_sample) {
      for (ViewRun& r : runs)
        if (r.err >= 0) r.rss.emplace_back(now_s(), rss_kib(r.pid));
      next_sample += 1.0;
    }
    if (alive == 0) break;
    if (now_s() > limit_s) {
      for (ViewRun& r : runs)
        if (r.err >= 0) kill(r.pid, SIGKILL);
      FAIL() << "the runs did not end within " << limit_s << " s";
    }
  }

  std::printf("%-10s %6s %8s %8s %8s %8s %8s %10s\n", "view", "passes", "seconds", "rss0 KiB", "rss KiB", "rss end",
              "messages", "spread c");
  for (ViewRun& r : runs) {
    const std::string name = r.view->name;
    EXPECT_TRUE(r.status >= 0 && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << name << " did not end cleanly";
    ASSERT_GE(r.rss.size(), 5u) << name;
    // Flat after the first passes: from a fifth of the run on, it grows by no
    // more than 1 MiB (a leak of 6 bytes a pass shows at 200000 passes, of 60 at 20000).
    const long settled = r.rss[r.rss.size() / 5].second;
    long top = 0;
    for (size_t i = r.rss.size() / 5; i < r.rss.size(); ++i) top = std::max(top, r.rss[i].second);
    // Under the address sanitizer freed memory waits in its quarantine and
    // the resident size grows by design; its leak check at exit stands in.
    if (!kSanitized) {
      EXPECT_LE(top - settled, 1024) << name << ": resident memory grew from " << settled << " to " << top << " KiB";
    }
    // Quiet: the tone strikes every 1.5 s; no view says more than a few
    // things per strike.
    int messages = 0;
    for (const std::string& l : r.lines)
      if (l.rfind("Ringora test: message ", 0) == 0) ++messages;
    const double strikes = r.ended_s / 1.5 + 2;
    EXPECT_LE(messages, 3 * strikes) << name << ": " << messages << " messages in " << r.ended_s << " s";
    // Steady: every result within 0.1 c of the median of them all.
    std::vector<double> hz;
    const std::string head = std::string("Ringora test: ") + r.view->result + " ";
    for (const std::string& l : r.lines)
      if (l.rfind(head, 0) == 0) hz.push_back(std::atof(l.c_str() + head.size()));
    ASSERT_GE(hz.size(), r.view->least) << name << ": too few results";
    std::vector<double> sorted = hz;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    double spread = 0;
    for (double f : hz) spread = std::max(spread, std::fabs(1200 * std::log2(f / median)));
    EXPECT_LE(spread, 0.1) << name << ": results wander by " << spread << " c around " << median << " Hz";
    std::printf("%-10s %6ld %8.1f %8ld %8ld %8ld %8d %10.4f  (%zu results, median %.4f Hz)\n", name.c_str(), passes,
                r.ended_s, r.rss.front().second, settled, r.rss.back().second, messages, spread, hz.size(), median);
  }
}

}  // namespace
