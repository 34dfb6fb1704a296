// Analysis parameters from fuzzer bytes: the defaults with each field
// sometimes moved anywhere, sane or not.
#pragma once

#include "analysis/records.h"
#include "fuzz/fuzz_input.h"

namespace rg_fuzz {

// The defaults are filled in first, so a field whose bit is clear keeps a usable value. Exhausted
// input reads as zero and moves no field.
inline rg_analysis_params make_params(input& in, int onset) {
  rg_analysis_params p;
  rg_analysis_defaults(&p);
  p.onset = onset;
  const uint32_t which = in.take<uint32_t>();  // which fields move
  // Bit n guards one field: which = 5 has bits 0 and 2 set and moves target_hz and max_hz. A field
  // takes bytes only when it moves, so reordering these lines changes what a saved input means.
  auto moves = [&](int bit) { return (which >> bit) & 1u; };
  if (moves(0)) p.target_hz = in.wild(0, 20000);
  // Drawn independently of max_hz, so the lower limit may end up above the upper one.
  if (moves(1)) p.min_hz = in.wild(0, 20000);
  if (moves(2)) p.max_hz = in.wild(0, 40000);
  if (moves(3)) p.band_cents = in.wild(0, 2000);
  if (moves(4)) p.max_span_ms = in.wild(0, 5000);
  if (moves(5)) p.noise_margin_db = in.wild(-20, 60);
  if (moves(6)) p.prefer_ringing = in.pick(0, 1);
  if (moves(7)) p.strength_only = in.pick(0, 1);
  if (moves(8)) p.mode_rule = in.pick(-1, 4);
  if (moves(9)) p.held_note = in.pick(0, 1);
  if (moves(10)) p.expect2_semis = in.pick(-60, 80);
  if (moves(11)) p.expect3_semis = in.pick(-60, 80);
  if (moves(12)) p.prefer_fundamental = in.pick(0, 1);
  if (moves(13)) p.candidates = in.pick(-2, 40);
  if (moves(14)) p.band_lo_hz = in.wild(0, 2000);
  if (moves(15)) p.band_hi_hz = in.wild(0, 4000);
  if (moves(16)) p.check_close = in.pick(0, 1);
  if (moves(17)) p.lead_in_ms = in.wild(0, 200);
  if (moves(18)) p.skip_contact = in.pick(0, 1);
  return p;
}

}  // namespace rg_fuzz
