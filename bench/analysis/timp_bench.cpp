// Speed of one timpani strike measurement on the buffer the engine hands
// over: 0.3 s before the strike and 0.67 s after it at the decimated rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/timp_strike.h"
#include "tests/support/timpani_signals.h"

namespace {

void BM_timp_measure(benchmark::State& state) {
  rg_test::timpani_shape s;
  s.f0_hz = double(state.range(0));
  s.glide_cents = 30.0;
  const double rate = 4000.0;
  const std::vector<float> x = rg_test::timpani_take(s, rate, 0.3, 0.97);
  rg_timp_params p;
  rg_timp_defaults(&p);
  rg_timp_result r;
  for (auto _ : state) {
    rg_timp_measure(x.data(), int(x.size()), 1200, -1, &p, &r, rate);
    benchmark::DoNotOptimize(r);
  }
  state.counters["valid"] = r.valid;
}
BENCHMARK(BM_timp_measure)->Arg(58)->Arg(110)->Arg(260)->Unit(benchmark::kMillisecond);

// A strike into a drum that still rings: the earlier ring is fitted and
// taken away first.
void BM_timp_measure_into_ring(benchmark::State& state) {
  rg_test::timpani_shape earlier, now;
  earlier.f0_hz = 110.0;
  now.f0_hz = 146.8;
  const double rate = 4000.0;
  std::vector<float> x = rg_test::timpani_take(now, rate, 0.3, 0.97);
  std::vector<float> ring(x.size() + 4800, 0.0f);
  rg_test::add_timpani(ring, 0, earlier, rate);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += ring[i + 4800];
  rg_timp_params p;
  rg_timp_defaults(&p);
  rg_timp_result r;
  for (auto _ : state) {
    rg_timp_measure(x.data(), int(x.size()), 1200, -1, &p, &r, rate);
    benchmark::DoNotOptimize(r);
  }
  state.counters["valid"] = r.valid;
  state.counters["taken_away"] = r.before_taken_away;
}
BENCHMARK(BM_timp_measure_into_ring)->Unit(benchmark::kMillisecond);

}  // namespace
