// Strikes of instruments whose partials come in pairs, as cast bells,
// crotales and pans ring: each partial a main component and a second one a
// few hertz away, weaker and with a decay of its own, so that the two beat.
// Every component rises from rest over the mallet's contact and starts at
// the phase the strike gives it; a noise floor runs through the capture.
#pragma once

#include <cstdint>
#include <vector>

namespace rg_test {

// A partial and its split: the second component lies split_hz above the
// first (below when negative), second_db under it at the onset, ringing
// second_tau_s. split_hz 0 is a single component.
struct split_partial {
  double freq_hz;
  double amp;
  double tau_s;
  double split_hz = 0.0;
  double second_db = -4.0;
  double second_tau_s = 0.0;  // <= 0: 0.8 of tau_s
};

struct strike_shape {
  double rate = 48000.0;
  double preroll_s = 0.3;
  double sound_s = 2.0;
  double contact_ms = 2.0;   // the mallet's contact: a raised-cosine rise from rest
  double noise_db = -60.0;   // RMS of the white noise floor against full scale
  bool random_phase = true;  // each component at a phase drawn from the seed; else sine phase
  std::uint32_t seed = 1;
};

// preroll_s of noise, then the partials for sound_s, noise throughout.
std::vector<float> split_strike(const std::vector<split_partial>& partials, const strike_shape& shape);

}  // namespace rg_test
