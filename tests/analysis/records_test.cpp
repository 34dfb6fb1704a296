/*
 * Pins each default analysis parameter to its exact value, so changing a default means changing it
 * here too. The struct starts out filled with nonzero bytes, which exposes a skipped field even
 * where the default is 0.
 */
#include "analysis/records.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AnalysisDefaults, ClearEverythingThenSetTheDefaults) {
  rg_analysis_params p;
  std::memset(&p, 0x5a, sizeof p);  // garbage that the defaults must overwrite
  rg_analysis_defaults(&p);
  EXPECT_EQ(p.target_hz, 0.0);
  EXPECT_EQ(p.min_hz, 50.0f);
  EXPECT_EQ(p.max_hz, 5000.0f);
  EXPECT_EQ(p.band_cents, 100.0f);
  EXPECT_EQ(p.max_span_ms, 1000.0f);
  EXPECT_EQ(p.noise_margin_db, 12.0f);
  EXPECT_EQ(p.onset, 0);
  EXPECT_EQ(p.prefer_ringing, 1);
  EXPECT_EQ(p.strength_only, 0);
  EXPECT_EQ(p.mode_rule, 0);
  EXPECT_EQ(p.held_note, 0);
  EXPECT_EQ(p.expect2_semis, 24);
  EXPECT_EQ(p.expect3_semis, 40);
  EXPECT_EQ(p.prefer_fundamental, 0);
  EXPECT_EQ(p.candidates, 0);
  EXPECT_EQ(p.band_lo_hz, 0.0f);
  EXPECT_EQ(p.band_hi_hz, 0.0f);
  EXPECT_EQ(p.check_close, 1);
  EXPECT_EQ(p.lead_in_ms, 0.0f);
  EXPECT_EQ(p.skip_contact, 0);
}

// There is nothing to compare: the test passes if the call returns.
TEST(AnalysisDefaults, NullIsHarmless) { rg_analysis_defaults(nullptr); }
