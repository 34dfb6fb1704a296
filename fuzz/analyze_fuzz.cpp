// rg_analyze on a fuzzed tap and parameters: a valid result is all finite
// numbers; an invalid one carries an error code.
#include "analysis/analyze.h"
#include "fuzz/params.h"
#include "fuzz/signal.h"

// Turns one fuzzer buffer into a single analysis call and aborts the process when the result
// contradicts itself. The tap is built first and the parameters second from the same reader,
// because the parameters need the tap's onset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rg_fuzz::input in(data, size);
  rg_fuzz::tap t = rg_fuzz::make_tap(in);
  const rg_analysis_params p = rg_fuzz::make_params(in, t.onset);
  rg_analysis r;
  const int rc = rg_analyze(t.samples.data(), static_cast<int>(t.samples.size()), &p, &r, t.rate);
  // A code outside RG_ERR_NOTHING to RG_ERR_BELOW_RANGE aborts here, so a new error code must fall
  // within those bounds or widen them.
  rg_fuzz::require(rc == r.error && (r.valid ? rc == 0 : rc >= RG_ERR_NOTHING && rc <= RG_ERR_BELOW_RANGE),
                   "valid, error and the return agree");
  // An invalid result's numbers go unchecked.
  if (r.valid) {
    rg_fuzz::require_finite(r.freq_hz, "freq_hz");
    rg_fuzz::require_finite(r.coarse_hz, "coarse_hz");
    rg_fuzz::require_finite(r.decay_ms, "decay_ms");
    rg_fuzz::require_finite(r.snr_db, "snr_db");
    rg_fuzz::require_finite(r.fit_quality, "fit_quality");
    rg_fuzz::require_finite(r.cycles_used, "cycles_used");
    rg_fuzz::require_finite(r.window_ms, "window_ms");
    rg_fuzz::require_finite(r.lug_level_db, "lug_level_db");
    rg_fuzz::require_finite(r.lug_median_db, "lug_median_db");
    rg_fuzz::require_finite(r.close_hz, "close_hz");
    rg_fuzz::require_finite(r.close_decay_ms, "close_decay_ms");
    rg_fuzz::require_finite(r.close_db, "close_db");
    rg_fuzz::require_finite(r.single_fit, "single_fit");
    rg_fuzz::require_finite(r.contact_skip_ms, "contact_skip_ms");
    // Zero and negative values are finite, so they would pass the checks above.
    rg_fuzz::require(r.freq_hz > 0, "a measured tone has a positive frequency");
  }
  return 0;
}
