// The reference tone's cost on the output's audio thread: one 10 ms block
// (480 samples at 48000 Hz) of the bright timbre at A4, its 31 partials,
// as the callback fills it while a note holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/app.h"
#include "engine/tone.h"

namespace {

void BM_tone_fill(benchmark::State& state) {
  auto app = std::make_unique<rg_app>();
  rg_app_init(app.get(), 48000.0);
  app->settings.ref_tone = RG_TONE_BRIGHT;
  app->settings.out_volume = 100;
  rg_app_apply_settings(app.get());
  rg_app_tone_play(app.get(), 1);
  std::vector<float> out(480);
  rg_app_tone_fill(app.get(), out.data(), 480, 48000.0);  // the normalisation, once per note
  for (auto _ : state) {
    rg_app_tone_fill(app.get(), out.data(), 480, 48000.0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 480);
  rg_app_free(app.get());
}
BENCHMARK(BM_tone_fill)->Unit(benchmark::kMicrosecond);

}  // namespace
