// Synthetic timpani strikes for tests and benchmarks: a principal tone with
// partners near 1.5, 1.98 and 2.44 times it, all gliding down by the same
// cents as the head settles, a short thump below the note, and white noise
// from a fixed seed.
#pragma once

#include <cstdint>
#include <vector>

namespace rg_test {

struct timpani_shape {
  double f0_hz = 110.0;            // the settled principal
  double glide_cents = 0.0;        // the principal starts this far above f0 ...
  double glide_tau_s = 0.1;        // ... and settles with this time constant
  double drift_cents_per_s = 0.0;  // a pedal moving: a steady change of pitch
  double amp = 0.3;                // the principal's amplitude at the strike
  double tau_s = 1.6;              // its decay time constant
  double partner_ratio[3] = {1.504, 1.985, 2.44};
  double partner_amp[3] = {0.6, 0.35, 0.2};  // against the principal
  double partner_tau_s[3] = {1.1, 0.8, 0.6};
  double thump_ratio = 0.5;   // against f0; 0 = no thump
  double thump_amp = 0.5;     // against the principal
  double thump_tau_s = 0.04;  // gone within the first tenth of a second
};

// The principal's frequency t seconds after the strike.
double timpani_glide_hz(const timpani_shape& s, double t);

// Adds one strike to out from sample `at` on, at the given rate.
void add_timpani(std::vector<float>& out, int at, const timpani_shape& s, double rate);

// A recording: pre_s seconds of noise, one strike, then the ring, length_s
// in all, with white noise at noise_db (full scale 1.0) throughout.
std::vector<float> timpani_take(const timpani_shape& s, double rate, double pre_s, double length_s,
                                double noise_db = -70.0, std::uint32_t seed = 7);

}  // namespace rg_test
