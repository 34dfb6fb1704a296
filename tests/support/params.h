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

}  // namespace rg_test
