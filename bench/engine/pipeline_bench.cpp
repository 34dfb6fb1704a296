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

}  // namespace
