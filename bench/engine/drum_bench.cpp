// Drum head tune's cost: a lug tap through rg_app_audio (the 2 kHz low-pass,
// the detector, the analysis with its lug-band search and the workflow), the
// low-pass alone on one block, and the workflow's advance on two heads of 16
// lugs, which the screen's controls and every reading run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/app.h"
#include "engine/drum.h"
#include "engine/pipeline.h"
#include "engine/readings.h"
#include "tests/support/signals.h"

namespace {

// One reading of f handed to the tap readings, as an analysed tap.
void reading(rg_app& app, double f) {
  rg_analysis r{};
  r.valid = 1;
  r.freq_hz = f;
  r.fit_quality = 0.99f;
  r.decay_ms = 300;
  rg_app_tap_analysed(&app, &r, nullptr, 0, 0);
}

// A drum with its note and its batter lugs read, the next lug asked for.
void mapped_drum(rg_app& app, int lugs) {
  rg_app_init(&app, 48000.0);
  app.settings.view = RG_VIEW_DRUM;
  app.settings.drum_lugs = lugs;
  rg_app_apply_settings(&app);
  rg_app_drum_advance(&app);
  reading(app, 150);
  for (int k = 0; k < lugs; ++k) reading(app, 240 * std::exp2((k % 3 - 1) * 4 / 1200.0));
}

void BM_drum_lug_tap(benchmark::State& state) {
  static rg_app app;
  mapped_drum(app, 8);
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.2;
  shape.noise_db = -75;
  const std::vector<float> tap = rg_test::make_tap({{240, 0.25, 0.35}, {150, 0.06, 0.5}}, shape);
  for (auto _ : state) {
    const int serial = app.reading_serial;
    for (size_t i = 0; i + 480 <= tap.size(); i += 480) rg_app_audio(&app, &tap[i], 480);
    if (app.reading_serial == serial) state.SkipWithError("the tap was not measured");
  }
  state.SetItemsProcessed(state.iterations());
  rg_app_free(&app);
}
BENCHMARK(BM_drum_lug_tap)->Unit(benchmark::kMillisecond);

void BM_drum_lowpass_block(benchmark::State& state) {
  rg_drum_filter f{};
  std::vector<float> x = rg_test::white_noise(480, 0.1, 3);
  for (auto _ : state) {
    rg_drum_lowpass(&f, x.data(), 480, 48000.0);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_drum_lowpass_block);

void BM_drum_advance_16_lugs(benchmark::State& state) {
  static rg_app app;
  mapped_drum(app, 16);
  for (int k = 0; k < 16; ++k) reading(app, 250 * std::exp2((k % 5 - 2) * 3 / 1200.0));
  for (auto _ : state) {
    rg_app_drum_advance(&app);
    benchmark::DoNotOptimize(app.drum.sel_lug);
  }
  rg_app_free(&app);
}
BENCHMARK(BM_drum_advance_16_lugs);

}  // namespace
