// Speed of the measuring core on the captures the engine hands it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/detector.h"
#include "analysis/fft.h"
#include "analysis/modes.h"
#include "analysis/tone_fit.h"
#include "tests/support/params.h"
#include "tests/support/signals.h"

namespace {

// The Single tone view's parameters at 48 kHz.
rg_analysis_params single_tone_params() {
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  // This is a sample index: 4800 / 48000 Hz = 0.1 s, the quiet that make_tap puts before the tap
  // with the default shape. A signal with another pre-roll needs another onset.
  p.onset = 4800;
  p.skip_contact = 1;
  return p;
}

std::vector<float> tap_4s(double f) {
  rg_test::tap_shape shape;
  shape.noise_db = -66.0;
  return rg_test::make_tap({{f, 0.5, 0.5, 0.3}}, shape);  // 0.1 s + 4.0 s
}

// The signal and parameters are made before the loop, so only rg_analyze is timed. The argument is
// the tap's frequency in Hz.
void BM_analyze_tap_4s(benchmark::State& state) {
  const std::vector<float> x = tap_4s(double(state.range(0)));
  const rg_analysis_params p = single_tone_params();
  rg_analysis r;
  for (auto _ : state) {
    rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_analyze_tap_4s)->Arg(440)->Arg(55)->Arg(4000)->Unit(benchmark::kMillisecond);

// A 30 ms ring at 440 Hz as the detector hands it over: 0.1 s of pre-roll,
// the ring, and the quiet that ends the tap (0.45 s in all).
void BM_analyze_tap_short(benchmark::State& state) {
  rg_test::tap_shape shape;
  shape.noise_db = -66.0;
  shape.sound_s = 0.45;
  const std::vector<float> x = rg_test::make_tap({{440.0, 0.5, 0.03, 0.3}}, shape);
  const rg_analysis_params p = single_tone_params();
  rg_analysis r;
  for (auto _ : state) {
    rg_analyze(x.data(), int(x.size()), &p, &r, 48000.0);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_analyze_tap_short)->Unit(benchmark::kMillisecond);

void BM_fit_tone(benchmark::State& state) {
  const std::vector<float> x = tap_4s(440.0);
  const rg_analysis_params p = single_tone_params();
  rg_analysis r;
  double e = 0;
  for (auto _ : state) {
    // The last argument lies 0.3 Hz, about 1.2 cents, above the 440 Hz of the signal, so the call
    // is not handed the exact pitch. The 4800 repeats p.onset and has to move with it.
    rg_fit_tone(x.data(), int(x.size()), &p, 4800, &r, &e, 48000.0, 440.3);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_fit_tone)->Unit(benchmark::kMicrosecond);

void BM_analyze_modes_16(benchmark::State& state) {
  // A struck metal plate: 3 s of sound with a dozen inharmonic modes.
  std::vector<rg_test::partial> modes;
  const double ratios[] = {1.0, 1.58, 2.14, 2.76, 3.43, 4.12, 4.9, 5.62, 6.51, 7.3, 8.45, 9.8};
  for (int i = 0; i < 12; ++i) modes.push_back({180.0 * ratios[i], 0.08, 2.0 / (1.0 + 0.4 * i), 0.37 * i});
  rg_test::tap_shape shape;
  shape.sound_s = 3.0;
  shape.noise_db = -70.0;
  const std::vector<float> x = rg_test::make_tap(modes, shape);
  rg_analysis_params p = rg_test::metal_params(4800);
  p.check_close = 0;
  p.split_partials = 0;
  rg_analysis out[16];
  for (auto _ : state) {
    const int n = rg_analyze_modes(x.data(), int(x.size()), &p, out, 16, 48000.0);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_analyze_modes_16)->Unit(benchmark::kMillisecond);

// One second of input in the engine's 480-sample blocks: quiet, a tap, its
// ring; with the argument 1 the ring rule of the struck-metal views runs too.
void BM_detector_1s(benchmark::State& state) {
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 0.7;
  shape.noise_db = -70.0;
  const std::vector<float> x = rg_test::make_tap({{440.0, 0.5, 0.2}}, shape);
  rg_detector d{};
  if (!rg_detector_init(&d, 48000.0, 100.0f, 4000.0f)) {
    state.SkipWithError("no memory");
    return;
  }
  rg_detector_ring_onsets(&d, int(state.range(0)));
  for (auto _ : state) {
    for (int b = 0; b < int(x.size()); b += 480) {
      for (int i = b, end = std::min(b + 480, int(x.size())); i < end;) {
        int done = 0;
        i += rg_detector_process(&d, x.data() + i, end - i, &done);
      }
    }
    benchmark::DoNotOptimize(d.level);
  }
  rg_detector_free(&d);
  state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
}
BENCHMARK(BM_detector_1s)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_fft_65536(benchmark::State& state) {
  const std::vector<float> x = rg_test::white_noise(65536, 0.3, 2);
  // A real transform of 65536 points has 65536 / 2 + 1 = 32769 bins, both end bins included.
  std::vector<float> re(32769), im(32769);
  for (auto _ : state) {
    rg_fft_real(x.data(), 65536, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_fft_65536)->Unit(benchmark::kMicrosecond);

}  // namespace
