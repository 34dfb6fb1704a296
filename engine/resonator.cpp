/*
 * Averages Q tap by tap over a reading, leaving rejected taps out of both sum and count.
 */
#include "engine/resonator.h"

#include <numbers>

#include "engine/app.h"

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
