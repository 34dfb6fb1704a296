// The struck-metal analysis on fuzzed modes and sounds: the pattern matcher
// with fuzzed slot tables and each family's own, the heard pitch, and the
// log spectrum. Slots name real input modes, and what is found is finite.
#include <vector>

#include "analysis/heard_pitch.h"
#include "analysis/pattern.h"
#include "analysis/spectrum.h"
#include "fuzz/signal.h"

namespace {

// Nothing is checked when no pattern was found. A slot of -1 holds no mode; the range check comes
// first because require aborts, which keeps the freq[s] read inside the array.
void check_pattern(const rg_pattern& p, int count, const double freq[]) {
  if (!p.found) return;
  rg_fuzz::require_finite(p.score, "pattern score");
  rg_fuzz::require(p.slots[RG_PATTERN_REFERENCE] >= 0, "a found pattern has its reference");
  for (int s : p.slots) {
    rg_fuzz::require(s >= -1 && s < count, "a slot names an input mode");
    if (s >= 0) rg_fuzz::require(freq[s] > 0, "a slot's mode has a frequency");
  }
}

// The member count is bounded before the loop uses it to index members. A fund of -1 is accepted
// as no input mode.
void check_candidate(const rg_pitch_candidate& c, int count) {
  rg_fuzz::require_finite(c.pitch, "heard pitch");
  rg_fuzz::require_finite(c.score, "heard score");
  rg_fuzz::require(c.fund >= -1 && c.fund < count, "fund names an input mode");
  rg_fuzz::require(c.count >= 0 && c.count <= RG_HEARD_MODES, "member count");
  for (int i = 0; i < c.count; i++) rg_fuzz::require(c.members[i] >= 0 && c.members[i] < count, "member index");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rg_fuzz::input in(data, size);
  // The first byte picks the target: 2 the spectrum, 1 the heard pitch, 0 the pattern matcher. A
  // byte of 5 gives 5 % 3 = 2, the spectrum.
  const int what = in.take<uint8_t>() % 3;
  if (what == 2) {
    rg_fuzz::tap t = rg_fuzz::make_tap(in);
    float db[RG_SPECTRUM_POINTS];
    double window_s = 0;
    if (rg_log_spectrum(t.samples.data(), static_cast<int>(t.samples.size()), t.onset, t.rate, db, &window_s)) {
      rg_fuzz::require_finite(window_s, "window_s");
      for (float v : db) {
        rg_fuzz::require_finite(v, "spectrum point");
        // Levels are relative to the strongest point, so 0 is the highest value allowed.
        rg_fuzz::require(v <= 0.0f, "spectrum points at or below the strongest");
      }
    }
    return 0;
  }
  // A count of -1 or 0 leaves the arrays empty but is still passed on as it is, so the callees
  // meet both.
  const int count = in.pick(-1, 24);
  std::vector<double> freq(count > 0 ? count : 0);
  std::vector<float> level(freq.size());
  std::vector<double> level_d(freq.size());
  for (size_t i = 0; i < freq.size(); i++) {
    // Six of wild's sixteen cases ignore this range or may leave it: NaN, both infinities, zero, a
    // negative value and raw float bits.
    freq[i] = in.wild(0, 12000);
    level[i] = in.wild(-120, 20);
    level_d[i] = level[i];
  }
  if (what == 1) {
    rg_heard h;
    rg_heard_pitch(freq.data(), level_d.data(), count, &h);
    if (h.found) {
      check_candidate(h.best, count);
      rg_fuzz::require(h.best.pitch > 0, "a heard pitch is positive");
      // A fund of -1 together with a pitch of 0 is taken as no alternative; either one differing
      // brings the full check.
      if (h.alternative.fund != -1 || h.alternative.pitch != 0) check_candidate(h.alternative, count);
      for (double w : h.weights) rg_fuzz::require_finite(w, "spectral weight");
    }
    return 0;
  }
  // Drawn before the switch although just the default case uses it, so its two bytes are consumed
  // whichever finder runs.
  const int family = in.pick(-1, 4);
  rg_pattern p;
  switch (in.take<uint8_t>() % 5) {
    case 0:
      rg_tube_find(freq.data(), level.data(), count, &p);
      break;
    case 1:
      rg_bell_find(freq.data(), level.data(), count, &p);
      break;
    case 2:
      rg_crotale_find(freq.data(), level.data(), count, &p);
      break;
    case 3:
      rg_pan_find(freq.data(), level.data(), count, &p);
      break;
    default: {
      double interval[RG_PATTERN_SLOTS], tolerance[RG_PATTERN_SLOTS];
      for (int j = 0; j < RG_PATTERN_SLOTS; j++) {
        // Each slot takes its interval and then its tolerance from the input, and either may be
        // NaN, infinite or negative.
        interval[j] = in.wild(-3600, 3600);
        tolerance[j] = in.wild(0, 300);
      }
      rg_pattern_find(freq.data(), level.data(), count, interval, tolerance, family, &p);
    }
  }
  check_pattern(p, count, freq.data());
  return 0;
}
