// Speed of the screen's per-pass work: one rg_ui_update and the kit's timers
// as the main loop runs them, on an unchanged screen and with the level
// moving; a full readout rebuild and render of the Single tone view and
// of a church bell's reading in the struck-metal view and of a three-tap
// reading in Resonator tune; and the Sustained tune view's redraw at one hop
// of a held note, and Timpani tune's at one step of its ring follower.
// Each iteration is one pass 33 ms after the last, so the kit's pointer read
// and render timers run in every one of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/app.h"
#include "engine/metal.h"
#include "engine/readings.h"
#include "engine/timpani.h"
#include "kit/kit.h"
#include "ui/screen_state.h"
#include "ui/ui.h"

namespace {

struct Screen {
  std::vector<uint32_t> fb = std::vector<uint32_t>(1024 * 634);
  std::unique_ptr<kit::Display> disp;
  std::unique_ptr<rg_app> app = std::make_unique<rg_app>();
  bool ok = false;

  explicit Screen(int view = RG_VIEW_SINGLE, int metal_kind = RG_METAL_PLATE) {
    if (!rg_app_init(app.get(), 48000.0)) return;
    app->settings.view = view;
    app->settings.metal_kind = metal_kind;
    rg_app_apply_settings(app.get());
    disp = kit::Display::create(fb.data(), 1024, 634);
    if (!disp) return;
    rg_ui_create(disp.get(), app.get(), nullptr);
    for (int i = 0; i < 20; ++i) pass();  // settled: everything drawn once
    ok = true;
  }
  ~Screen() {
    rg_ui_create(nullptr, nullptr, nullptr);
    disp.reset();
    rg_app_free(app.get());
  }
  void pass() {
    disp->tick(disp->now() + 33);
    rg_ui_update();
    disp->timer_handler();
  }
};

void BM_ui_update_idle(benchmark::State& state) {
  Screen s;
  if (!s.ok) return state.SkipWithError("no screen");
  for (auto _ : state) s.pass();
}
BENCHMARK(BM_ui_update_idle);

void BM_ui_update_meter(benchmark::State& state) {
  Screen s;
  if (!s.ok) return state.SkipWithError("no screen");
  float level = -60.f;
  for (auto _ : state) {
    level = level >= -10.f ? -60.f : level + 1.7f;
    s.app->level_db = level;
    s.pass();
  }
}
BENCHMARK(BM_ui_update_meter);

void BM_ui_rebuild_single(benchmark::State& state) {
  Screen s;
  if (!s.ok) return state.SkipWithError("no screen");
  for (auto _ : state) {
    ui_get().views_current = false;
    s.disp->invalidate_all();
    s.pass();
  }
}
BENCHMARK(BM_ui_rebuild_single);

// A church bell's strike as the job hands it over: seven partials and a
// spectrum with a peak at each.
void church_strike(rg_app* app) {
  const double f[] = {200, 400, 480, 600, 800, 1200, 1618.6};
  rg_analysis modes[7] = {};
  float spectrum[RG_SPECTRUM_POINTS];
  for (float& v : spectrum) v = -60.f;
  for (int i = 0; i < 7; ++i) {
    modes[i].valid = 1;
    modes[i].freq_hz = f[i];
    modes[i].decay_ms = 900;
    modes[i].fit_quality = 1;
    spectrum[int(100 * std::log2(f[i] / 30) + 0.5)] = i == 4 ? 0.f : -6.f;
  }
  rg_app_metal_strike(app, modes, 7, modes + 2, 5, spectrum, 1, 65536 / 48000.0);
}

void BM_ui_rebuild_metal(benchmark::State& state) {
  Screen s(RG_VIEW_METALS, RG_METAL_CHURCH);
  if (!s.ok) return state.SkipWithError("no screen");
  church_strike(s.app.get());
  s.pass();
  for (auto _ : state) {
    ui_get().views_current = false;
    s.disp->invalidate_all();
    s.pass();
  }
}
BENCHMARK(BM_ui_rebuild_metal);

void BM_ui_rebuild_resonator(benchmark::State& state) {
  Screen s(RG_VIEW_RESONATOR);
  if (!s.ok) return state.SkipWithError("no screen");
  s.app->settings.reso_per_reading = 3;
  rg_app_apply_settings(s.app.get());
  for (double hz : {523.2, 523.5, 522.9}) {
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = a.coarse_hz = hz;
    a.decay_ms = 30;
    a.fit_quality = 0.99f;
    rg_app_tap_analysed(s.app.get(), &a, nullptr, 0, 0);
  }
  s.pass();
  for (auto _ : state) {
    ui_get().views_current = false;
    s.disp->invalidate_all();
    s.pass();
  }
}
BENCHMARK(BM_ui_rebuild_resonator);

void BM_ui_sustained_hop(benchmark::State& state) {
  Screen s;
  if (!s.ok) return state.SkipWithError("no screen");
  ui_switch_view(ui_get(), RG_VIEW_SUSTAINED);
  rg_live& l = s.app->live;
  l.had_note = l.tone = 1;
  l.state = RG_LIVE_TONE;
  for (double& h : l.history) h = 440.0;
  for (int i = 0; i < 20; ++i) s.pass();
  int hop = 0;
  for (auto _ : state) {
    // What a hop changes: a new value in the history, the shown value and
    // its spread, the change counter.
    const double hz = 440.0 * std::exp2(3.0 * std::sin(0.7 * ++hop) / 1200.0);
    for (int i = 0; i + 1 < RG_LIVE_HISTORY; ++i) l.history[i] = l.history[i + 1];
    l.history[RG_LIVE_HISTORY - 1] = l.latest_hz = l.shown_hz = hz;
    l.spread = 0.5 + 0.01 * (hop % 10);
    ++l.serial;
    s.pass();
  }
}
BENCHMARK(BM_ui_sustained_hop);

// The Timpani tune view redrawn at one follow step of a ring (ten a second):
// a new followed frequency and its curve point.
void BM_ui_timpani_follow(benchmark::State& state) {
  Screen s;
  if (!s.ok) return state.SkipWithError("no screen");
  ui_switch_view(ui_get(), RG_VIEW_TIMPANI);
  rg_timp& t = s.app->timp;
  t.timp_have_reading = 1;
  t.timp_display = RG_TIMP_SHOW_READING;
  t.timp_state = RG_TIMP_FOLLOWING;
  t.strike_reading_hz = t.middle_hz = t.followed_hz = 146.83;
  t.timp_reading.attack_hz = t.timp_reading.principal_hz = 146.9;
  t.timp_reading.partners = 3;
  t.timp_shares[0] = 0.09, t.timp_shares[1] = 0.91;
  for (int j = 0; j < 30; ++j) t.timp_curve[j] = 146.83f;
  for (int i = 0; i < 20; ++i) s.pass();
  int step = 0;
  for (auto _ : state) {
    const int k = 30 + ++step % 30;
    t.followed_hz = 146.83 * std::exp2(2.0 * std::sin(0.7 * step) / 1200.0);
    t.timp_curve[k] = static_cast<float>(t.followed_hz);
    ++t.timp_serial;
    s.pass();
  }
}
BENCHMARK(BM_ui_timpani_follow);

}  // namespace
