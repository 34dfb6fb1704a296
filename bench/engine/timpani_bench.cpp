// The Timpani view's cost per second of input: 10 s with a strike every
// 2 s (each measured, followed and sustained) in blocks of 480 at 48 kHz.
// "realtime" is how many times faster than the sound itself it runs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/timpani.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"

namespace {

constexpr double kFs = 48000.0;

std::vector<float> ten_seconds_of_strikes() {
  std::vector<float> x = rg_test::white_noise(int(10 * kFs), 3e-4, 2);
  const double notes[] = {98.0, 130.8, 146.8, 196.0, 110.0};
  for (int k = 0; k < 5; ++k) {
    rg_test::timpani_shape s;
    s.f0_hz = notes[k];
    s.glide_cents = 30.0;
    s.tau_s = 0.6;  // each ring dies before the next strike
    rg_test::add_timpani(x, int((0.3 + 2.0 * k) * kFs), s, kFs);
  }
  return x;
}

struct Engine {
  std::unique_ptr<rg_app> app = std::make_unique<rg_app>();
  Engine() {
    rg_app_init(app.get(), kFs);
    app->settings.view = RG_VIEW_TIMPANI;
    rg_app_apply_settings(app.get());
    rg_app_timp_clear(app.get());
  }
  ~Engine() { rg_app_free(app.get()); }
};

template <class Feed>
void run(benchmark::State& state, Feed feed) {
  Engine e;
  const std::vector<float> x = ten_seconds_of_strikes();
  int readings = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i + 480 <= x.size(); i += 480) feed(e.app.get(), &x[i], 480);
    readings = e.app->timp.timp_have_reading;
    benchmark::DoNotOptimize(e.app->timp.strike_reading_hz);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
  state.counters["realtime"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["reading"] = readings;
}

// The whole pipeline in the view: gain, clipping, the detector and the
// timpani engine.
void BM_timp_app_audio_10s(benchmark::State& state) { run(state, rg_app_audio); }
BENCHMARK(BM_timp_app_audio_10s)->Unit(benchmark::kMillisecond);

// The view's own per-sample processing alone.
void BM_timp_samples_10s(benchmark::State& state) {
  run(state, [](rg_app* app, const float* x, int n) { rg_app_timp_audio(app, x, n); });
}
BENCHMARK(BM_timp_samples_10s)->Unit(benchmark::kMillisecond);

}  // namespace
