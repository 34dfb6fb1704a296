/*
 * Supplies analysis parameters: the record is zeroed before its nonzero defaults are set, and
 * callers that pass null get a full default record by value.
 */
#include "analysis/records.h"

void rg_analysis_defaults(rg_analysis_params* params) {
  if (!params) return;
  *params = rg_analysis_params{};
  params->min_hz = 50.0f;
  params->max_hz = 5000.0f;
  params->band_cents = 100.0f;
  params->max_span_ms = 1000.0f;
  params->noise_margin_db = 12.0f;
  params->prefer_ringing = 1;
  params->expect2_semis = 24;
  params->expect3_semis = 40;
  params->check_close = 1;
}

rg_analysis_params rg_analysis_params_or_defaults(const rg_analysis_params* params) {
  rg_analysis_params p;
  if (params) {
    p = *params;
  } else {
    rg_analysis_defaults(&p);
  }
  return p;
}
