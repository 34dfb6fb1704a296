// Struck metal: one analysis job of a 1.5 s strike (both mode sets and the
// spectrum), a strike's early value at half a second, and re-judging a reading of five stored strikes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/app.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"
#include "tests/support/split_signals.h"

namespace {

// A church bell of seven partials, struck as the detector captures it:
// 100 ms of pre-roll, then 1.5 s of sound. With a split, every partial rings
// as a pair that many hertz apart, the second component 4 dB down and
// ringing 0.8 times as long, as a cast bell rings: every mode then goes
// through the two-tone fit.
std::vector<float> bell_strike(double nominal, std::uint32_t seed, double split_hz = 0.0) {
  rg_test::strike_shape shape;
  shape.preroll_s = 0.1;
  shape.sound_s = 1.5;
  shape.noise_db = -70;
  shape.contact_ms = 0.0;
  shape.random_phase = false;
  shape.seed = seed;
  return rg_test::split_strike({{nominal / 4, 0.08, 2.0, split_hz},
                                {nominal / 2, 0.08, 1.5, split_hz},
                                {nominal * 0.6, 0.08, 1.2, split_hz},
                                {nominal * 0.75, 0.04, 1.0, split_hz},
                                {nominal, 0.12, 1.0, split_hz},
                                {nominal * 1.5, 0.04, 0.7, split_hz},
                                {nominal * 2.0 * std::exp2(20 / 1200.0), 0.04, 0.6, split_hz}},
                               shape);
}

// One metal job with the parameters the pipeline gives it.
void run_metal_job(benchmark::State& state, const std::vector<float>& x) {
  static rg_app app;
  rg_app_init(&app, 48000.0);
  rg_job job{};
  job.kind = RG_JOB_METAL;
  job.samples = x.data();
  job.count = static_cast<int>(x.size());
  job.rate = 48000.0;
  job.onset_index = app.detector.preroll;
  job.params = rg_app_metal_job_params(&app);
  for (auto _ : state) {
    rg_work_run(&job);
    benchmark::DoNotOptimize(job.metal_a_count);
  }
  state.counters["modes"] = job.metal_a_count;
  int pairs = 0;
  for (int k = 0; k < job.metal_a_count; ++k) pairs += job.metal_a[k].close_state == RG_CLOSE_FOUND;
  state.counters["pairs"] = pairs;
  rg_app_free(&app);
}

void BM_metal_strike(benchmark::State& state) { run_metal_job(state, bell_strike(800, 1)); }
BENCHMARK(BM_metal_strike)->Unit(benchmark::kMillisecond);

void BM_metal_strike_split(benchmark::State& state) { run_metal_job(state, bell_strike(800, 1, 1.3)); }
BENCHMARK(BM_metal_strike_split)->Unit(benchmark::kMillisecond);

// A strike's early value: the metal job over its first half second and the
// note judged on a copy of the engine, as the block that makes it runs them.
void BM_metal_early(benchmark::State& state) {
  static rg_app app;
  rg_app_init(&app, 48000.0);
  app.settings.view = RG_VIEW_METALS;
  app.settings.metal_kind = RG_METAL_CHURCH;
  rg_app_apply_settings(&app);
  std::vector<float> x = bell_strike(800, 1);
  for (size_t k = 0; k + 480 <= x.size() && !app.early.made; k += 480) rg_app_audio(&app, &x[k], 480);
  for (auto _ : state) {
    rg_app_metal_early(&app);
    benchmark::DoNotOptimize(app.early.note_hz);
  }
  state.counters["samples"] = app.detector.capture_len;
  rg_app_free(&app);
}
BENCHMARK(BM_metal_early)->Unit(benchmark::kMillisecond);

void BM_metal_rechoose(benchmark::State& state) {
  static rg_app app;
  rg_app_init(&app, 48000.0);
  app.settings.view = RG_VIEW_METALS;
  app.settings.metal_kind = RG_METAL_CHURCH;
  app.settings.metal_per_reading = 5;
  rg_app_apply_settings(&app);
  std::vector<float> gap(4800, 0.0f);
  for (int i = 0; i < 5; ++i) {
    // The five strikes lie at -2, -1, 0, 1 and 2 cents from 800 Hz, about 799.1 to 800.9 Hz, each
    // with its own noise seed.
    std::vector<float> x = bell_strike(800 * std::exp2((i - 2) / 1200.0), 10 + i);
    x.insert(x.end(), gap.begin(), gap.end());
    for (size_t k = 0; k + 480 <= x.size(); k += 480) rg_app_audio(&app, &x[k], 480);
  }
  // The strikes are already stored here, so the loop times the re-judging without any audio work.
  for (auto _ : state) {
    rg_app_metal_rechoose(&app);
    benchmark::DoNotOptimize(app.metal.metal_note);
  }
  state.counters["strikes"] = app.metal.metal_strikes;
  rg_app_free(&app);
}
BENCHMARK(BM_metal_rechoose)->Unit(benchmark::kMicrosecond);

}  // namespace
