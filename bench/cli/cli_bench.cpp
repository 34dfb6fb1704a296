// The offline command on a recording: a minute of bar taps, read and
// measured as `ringora-analyze take.wav` reads them (every tap's early value
// and its full analysis), its events written to /dev/null.
#include <benchmark/benchmark.h>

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

}  // namespace
