// The offline command on a recording: a minute of bar taps, read and
// measured as `ringora-analyze take.wav` reads them (every tap's early value
// and its full analysis), its events written to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tools/ringora-analyze/cli.h"

namespace {

// 60 s of 40 taps 1.5 s apart, four bar notes in turn, each with two
// overtones; the fundamental's time constant 0.25 s.
std::string minute_of_taps(const std::string& dir) {
  const double notes[] = {440.0, 523.25, 392.0, 659.26};
  std::vector<float> x;
  for (int t = 0; t < 40; ++t) {
    const double f = notes[t % 4];
    rg_test::tap_shape shape;
    shape.preroll_s = 0.2;
    shape.sound_s = 1.3;
    shape.noise_db = -80.0;
    shape.seed = static_cast<unsigned>(t + 1);
    const std::vector<float> tap =
        rg_test::make_tap({{f, 0.5, 0.25}, {f * 3.93, 0.2, 0.125}, {f * 9.1, 0.1, 0.075}}, shape);
    x.insert(x.end(), tap.begin(), tap.end());
  }
  const std::string path = dir + "/minute.wav";
  rg_wav_write_float(path.c_str(), x.data(), static_cast<int>(x.size()), 48000.0);
  return path;
}

void run(benchmark::State& state, std::vector<std::string> args) {
  rg_test::temp_dir dir;
  args.insert(args.begin(), "ringora-analyze");
  args.push_back(minute_of_taps(dir.path()));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::fopen("/dev/null", "w");
  if (!out) {
    state.SkipWithError("no /dev/null");
    return;
  }
  for (auto _ : state) {
    const int status = rg_cli_main(static_cast<int>(argv.size()), argv.data(), out, out);
    if (status != 0) state.SkipWithError("the command failed");
  }
  std::fclose(out);
  // Goal: 500 times real time, 120 ms for the minute.
  state.counters["x_real_time"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_analyze_minute_of_taps(benchmark::State& state) { run(state, {}); }
BENCHMARK(BM_analyze_minute_of_taps)->Unit(benchmark::kMillisecond);

void BM_analyze_minute_of_taps_multi(benchmark::State& state) { run(state, {"--view", "multi"}); }
BENCHMARK(BM_analyze_minute_of_taps_multi)->Unit(benchmark::kMillisecond);

// The command's memory on a long recording: the program itself, run on
// `minutes` of taps (the minute above, repeated), its largest resident set
// from the kernel. Read a block at a time, the figure stays the same for 1
// and for 30 minutes; a reader that held the file took 11.8 MB more a
// minute.
void BM_analyze_long_recording_memory(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  rg_test::temp_dir dir;
  const std::string minute = rg_test::read_file(minute_of_taps(dir.path()));
  // The float WAV's header is 58 bytes; its data size field at 54.
  const std::string head = minute.substr(0, 58), body = minute.substr(58);
  const std::string path = dir.path() + "/long.wav";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the recording");
      return;
    }
    // Written with the streamed form's unknown data size, which the
    // command reads to the end of the file.
    std::string h = head;
    h.replace(54, 4, std::string(4, '\xFF'));
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    for (int m = 0; ok && m < minutes; ++m) ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    if (std::fclose(f) != 0 || !ok) {
      state.SkipWithError("cannot write the recording");
      return;
    }
  }
  std::string prog = RINGORA_ANALYZE;
  std::vector<char*> argv{prog.data(), const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  long max_kb = 0;
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot run the command");
      break;
    }
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
    max_kb = std::max(max_kb, use.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&fa);
  state.counters["max_rss_MB"] = static_cast<double>(max_kb) / 1024.0;
  state.counters["x_real_time"] =
      benchmark::Counter(60.0 * minutes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_analyze_long_recording_memory)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
