// The engine's cost per second of input: 10 s of taps through rg_app_audio
// in blocks of 480, as the main loop feeds it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"

namespace {

std::vector<float> ten_seconds_of_taps(double rate) {
  std::vector<float> x(static_cast<size_t>(10 * rate));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = i / rate;
    double since = std::fmod(t, 1.5);
    x[i] = static_cast<float>(0.5 * std::exp(-4 * since) * std::sin(2 * M_PI * 440 * t));
  }
  return x;
}

void BM_app_audio_10s(benchmark::State& state) {
  static rg_app app;
  rg_app_init(&app, 48000.0);
  app.settings.view = RG_VIEW_SINGLE;
  rg_app_apply_settings(&app);
  const std::vector<float> x = ten_seconds_of_taps(48000.0);
  for (auto _ : state) {
    for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
    benchmark::DoNotOptimize(app.level_db);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
  rg_app_free(&app);
}
BENCHMARK(BM_app_audio_10s)->Unit(benchmark::kMillisecond);

// The block of input in which a tap's early value is made: the 0.5 s window
// of a 440 Hz tap (τ 0.5 s) analysed while the tap still rings, with the
// block's own pipeline work. This is what the early value adds to one pass
// of the main loop. Argument: the view (0 Single tone, 1 Multi-tone, 2
// Resonator tune, where this long ring has a Q no air has: the air is looked
// for apart from it, the costliest tap of that view).
void BM_early_analysis(benchmark::State& state) {
  static rg_app app;
  constexpr double rate = 48000.0;
  const int onset = 4800;  // 0.1 s of quiet first
  std::vector<float> x(size_t(onset + rate), 0.0f);
  for (size_t i = size_t(onset); i < x.size(); ++i) {
    const double t = double(i - size_t(onset)) / rate;
    x[i] = static_cast<float>(0.5 * std::exp(-t / 0.5) * std::sin(2 * M_PI * 440 * t));
  }
  // The block that holds the sample half a second after the onset.
  const size_t due = size_t(onset + 0.5 * rate) / 480 * 480;
  for (auto _ : state) {
    state.PauseTiming();
    rg_app_init(&app, rate);
    app.settings.view = static_cast<int>(state.range(0));
    rg_app_apply_settings(&app);
    for (size_t i = 0; i < due; i += 480) rg_app_audio(&app, &x[i], 480);
    const int before = app.early_serial;
    state.ResumeTiming();
    rg_app_audio(&app, &x[due], 480);
    state.PauseTiming();
    if (app.early_serial == before || !app.early.shown) state.SkipWithError("no early value in the block");
    rg_app_free(&app);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_early_analysis)
    ->Arg(RG_VIEW_SINGLE)
    ->Arg(RG_VIEW_MULTI)
    ->Arg(RG_VIEW_RESONATOR)
    ->Unit(benchmark::kMillisecond);

}  // namespace
