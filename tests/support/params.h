// Analysis parameters as the views set them, for the tests that measure taps.
#pragma once

#include "analysis/records.h"

namespace rg_test {

// The Single tone view's parameters: the defaults, the onset, contact skipping.
inline rg_analysis_params bar_params(int onset) {
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  p.onset = onset;
  p.skip_contact = 1;
  return p;
}

// The struck-metal job's parameters: the defaults, the onset, the whole
// band, 3 s fitted, 16 candidates, lowest modes first, split partials.
inline rg_analysis_params metal_params(int onset) {
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  p.onset = onset;
  p.min_hz = 40.0f;
  p.max_hz = 16000.0f;
  p.max_span_ms = 3000.0f;
  p.candidates = 16;
  p.mode_rule = RG_MODES_LOWEST;
  p.check_close = 1;
  p.split_partials = 1;
  return p;
}

}  // namespace rg_test
