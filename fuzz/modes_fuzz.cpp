// rg_analyze_modes on a fuzzed tap, parameters and count: every returned mode
// is a valid, finite measurement, sorted from low to high.
#include "analysis/modes.h"
#include "fuzz/params.h"
#include "fuzz/signal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rg_fuzz::input in(data, size);
  rg_fuzz::tap t = rg_fuzz::make_tap(in);
  const rg_analysis_params p = rg_fuzz::make_params(in, t.onset);
  // The upper bound must not exceed the size of out, since max is the room promised to
  // rg_analyze_modes.
  const int max = in.pick(-1, 16);
  rg_analysis out[16];
  const int k = rg_analyze_modes(t.samples.data(), static_cast<int>(t.samples.size()), &p, out, max, t.rate);
  // A negative max counts as 0, so -1 allows no modes at all. This check also bounds k before the
  // loop indexes out.
  rg_fuzz::require(k >= 0 && k <= (max < 0 ? 0 : max), "the count is within what was asked");
  for (int i = 0; i < k; i++) {
    rg_fuzz::require(out[i].valid && out[i].error == 0, "a returned mode is valid");
    rg_fuzz::require_finite(out[i].freq_hz, "freq_hz");
    rg_fuzz::require_finite(out[i].decay_ms, "decay_ms");
    rg_fuzz::require_finite(out[i].snr_db, "snr_db");
    rg_fuzz::require_finite(out[i].fit_quality, "fit_quality");
    rg_fuzz::require_finite(out[i].close_hz, "close_hz");
    rg_fuzz::require_finite(out[i].close_db, "close_db");
    // Equal neighbours pass. Both frequencies are known to be finite by now, so a NaN cannot reach
    // the comparison.
    if (i > 0) rg_fuzz::require(out[i - 1].freq_hz <= out[i].freq_hz, "modes sorted low to high");
  }
  return 0;
}
