// The cost of following a held note: one hop's analysis of the last half
// second, and ten seconds of a held note through rg_app_audio in Sustained
// tune with its hundred hops and analyses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"

namespace {

constexpr double kRate = 48000.0;

// A bowed note: A4 with two overtones, a slight vibrato, a little noise.
std::vector<float> held_note(double seconds) {
  auto hz = [](double t) { return 440.0 * std::exp2(5.0 * std::sin(2 * M_PI * 5.0 * t) / 1200.0); };
  std::vector<float> x = rg_test::held_tone(kRate, seconds, hz, [](double) { return 0.07; });
  std::vector<float> h2 = rg_test::held_tone(
      kRate, seconds, [&](double t) { return 2 * hz(t); }, [](double) { return 0.025; });
  std::vector<float> noise = rg_test::white_noise(static_cast<int>(x.size()), 0.001, 3);
  for (size_t i = 0; i < x.size(); ++i) x[i] += h2[i] + noise[i];
  return x;
}

// The engine as the program runs it once the view is chosen.
void enter_view(rg_app& app) {
  rg_app_init(&app, kRate);
  app.settings.view = RG_VIEW_SUSTAINED;
  rg_app_apply_settings(&app);
  rg_app_live_clear(&app);
}

void BM_sustained_hop(benchmark::State& state) {
  static rg_app app;
  enter_view(app);
  const std::vector<float> x = held_note(0.5);
  rg_job job{};
  job.kind = RG_JOB_SINGLE;
  job.samples = x.data();
  job.count = static_cast<int>(x.size());
  job.rate = kRate;
  job.params = app.params;
  job.params.onset = 0;
  job.params.prefer_ringing = 0;
  job.params.held_note = 1;
  for (auto _ : state) {
    rg_work_run(&job);
    benchmark::DoNotOptimize(job.result);
  }
  if (!job.result.valid) state.SkipWithError("the held note was not read");
  rg_app_free(&app);
}
BENCHMARK(BM_sustained_hop)->Unit(benchmark::kMillisecond);

void BM_sustained_10s(benchmark::State& state) {
  static rg_app app;
  enter_view(app);
  const std::vector<float> x = held_note(10.0);
  for (auto _ : state) {
    rg_app_live_clear(&app);
    for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
    benchmark::DoNotOptimize(app.live.shown_hz);
  }
  if (app.live.tone != 1) state.SkipWithError("the held note was not followed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
  rg_app_free(&app);
}
BENCHMARK(BM_sustained_10s)->Unit(benchmark::kMillisecond);

}  // namespace
