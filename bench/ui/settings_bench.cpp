// Speed of opening the settings panel: the sync of every control, bringing
// it to the front and the render of the whole panel, with one section open
// (the Bar tune section, the tallest). Closing it again is not counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/screen_state.h"
#include "ui/ui.h"

namespace {

void BM_settings_open(benchmark::State& state) {
  std::vector<uint32_t> fb(1024 * 634);
  auto app = std::make_unique<rg_app>();
  if (!rg_app_init(app.get(), 48000.0)) return state.SkipWithError("no engine");
  rg_app_apply_settings(app.get());
  std::unique_ptr<kit::Display> disp = kit::Display::create(fb.data(), 1024, 634);
  if (!disp) return state.SkipWithError("no display");
  rg_ui_create(disp.get(), app.get(), nullptr);
  rg_ui_settings_show(UI_SECTION_BAR);
  for (int i = 0; i < 20; ++i) {  // the section's scroll settles
    disp->tick(disp->now() + 33);
    rg_ui_update();
    disp->timer_handler();
  }
  disp->render();
  for (auto _ : state) {
    state.PauseTiming();
    rg_ui_settings_toggle();  // closed, and the screen under it drawn
    disp->render();
    state.ResumeTiming();
    rg_ui_settings_toggle();
    disp->render();
  }
  rg_ui_create(nullptr, nullptr, nullptr);
  disp.reset();
  rg_app_free(app.get());
}
BENCHMARK(BM_settings_open)->Unit(benchmark::kMillisecond);

}  // namespace
