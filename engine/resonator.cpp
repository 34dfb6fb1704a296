#include "engine/resonator.h"

#include <cmath>
#include <numbers>

#include "analysis/analyze.h"
#include "analysis/modes.h"
#include "engine/app.h"

namespace {

// Rings looked at for a wall: the wall's is among a tap's strongest few.
constexpr int kTubeRings = 4;
// The band kept clear of a wall ring when the air is measured apart from it.
constexpr double kApartCents = 200.0;

bool is_ring(const rg_analysis& a) { return a.valid && rg_reso_q(a.freq_hz, a.decay_ms) > RG_RESO_AIR_Q_MAX; }

// The level a tone starts with, against the tap's noise: the larger the
// stronger at the strike.
double start_level(const rg_analysis& a) { return a.snr_known ? a.snr_db : 0.0; }

// The air resonance measured away from a ring at ring_hz: below it and
// above it, the one that starts louder; valid 0 when neither is air.
rg_analysis air_apart(const float s[], int n, const rg_analysis_params* p, double rate, double ring_hz) {
  const double apart = std::exp2(kApartCents / 1200.0);
  rg_analysis best{};
  for (int side = 0; side < 2; ++side) {
    rg_analysis_params q = rg_analysis_params_or_defaults(p);
    if (side == 0)
      q.max_hz = static_cast<float>(ring_hz / apart);
    else
      q.min_hz = static_cast<float>(ring_hz * apart);
    if (!(q.min_hz < q.max_hz)) continue;
    rg_analysis a{};
    rg_analyze(s, n, &q, &a, rate);
    if (!a.valid || is_ring(a)) continue;
    if (!best.valid || start_level(a) > start_level(best)) best = a;
  }
  return best;
}

}  // namespace

double rg_reso_q(double hz, double decay_ms) { return std::numbers::pi * hz * decay_ms * 0.001; }

int rg_app_reso_q(const rg_app* app, double* q) {
  double sum = 0;
  int n = 0;
  if (app) {
    const rg_reading& r = app->reading;
    for (int i = 0; i < r.taps_collected && i < RG_MAX_TAPS; ++i) {
      const rg_reading_tap& tap = r.taps[i];
      if (!tap.used || tap.rejected) continue;
      sum += rg_reso_q(tap.hz, tap.decay_ms);
      ++n;
    }
  }
  // With no kept tap the division is skipped, giving 0 instead of NaN.
  if (q) *q = n ? sum / n : 0.0;
  return n;
}

void rg_reso_air(const float samples[], int count, const rg_analysis_params* params, double rate, rg_analysis* main,
                 rg_analysis* wall) {
  if (!main || !wall) return;
  *wall = rg_analysis{};
  if (!samples || count <= 0) return;
  if (is_ring(*main)) {
    *wall = *main;
    const rg_analysis air = air_apart(samples, count, params, rate, main->freq_hz);
    if (air.valid) *main = air;
  }
  // A wall ring weaker than the air at the strike, seen among the tap's
  // strongest rings.
  rg_analysis_params p = rg_analysis_params_or_defaults(params);
  p.mode_rule = RG_MODES_STRONGEST;
  rg_analysis rings[kTubeRings];
  const int k = rg_analyze_modes(samples, count, &p, rings, kTubeRings, rate);
  const double apart = std::exp2(kApartCents / 1200.0);
  for (int i = 0; i < k; ++i) {
    const rg_analysis& r = rings[i];
    if (!is_ring(r) || (main->valid && std::fabs(std::log(r.freq_hz / main->freq_hz)) < std::log(apart))) continue;
    if (!wall->valid || start_level(r) > start_level(*wall)) *wall = r;
  }
  if (wall->valid && main->valid && is_ring(*main)) *wall = rg_analysis{};  // no air: the ring is the reading
}
