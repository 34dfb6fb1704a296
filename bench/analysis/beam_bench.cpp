// Speed of the bar model: one solve, and one whole cut plan, on a 200-element
// bar (an aluminium blank brought to 1:4:10, the deepest plan of the usual).
#include <benchmark/benchmark.h>

#include "analysis/beam.h"

namespace {

rg_bar aluminium_blank() {
  rg_bar bar;
  rg_bar_uniform(&bar, 500, 50, 10, *rg_bar_material_find("aluminium"), 200);
  return bar;
}

void BM_BarSolve200(benchmark::State& state) {
  const rg_bar bar = aluminium_blank();
  for (auto _ : state) {
    rg_bar_modes m;
    benchmark::DoNotOptimize(rg_bar_solve(bar, &m));
  }
}
BENCHMARK(BM_BarSolve200)->Unit(benchmark::kMillisecond);

void BM_CutPlan200(benchmark::State& state) {
  const rg_bar bar = aluminium_blank();
  rg_cut_params p;
  p.target_hz[0] = 110;
  p.target_hz[1] = 440;
  p.target_hz[2] = 1100;
  p.min_thickness_mm = 2.5;
  for (auto _ : state) {
    rg_cut_plan plan;
    benchmark::DoNotOptimize(rg_bar_plan(bar, p, &plan));
  }
}
BENCHMARK(BM_CutPlan200)->Unit(benchmark::kMillisecond);

}  // namespace
