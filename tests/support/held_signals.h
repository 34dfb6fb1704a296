// Held notes as instruments give them, each with the pitch it truly has at
// every moment: a weak fundamental under its harmonics, vibrato, drift, pink
// noise, a noisy onset and an inharmonic bowl. The accuracy test of the
// Sustained tune follower runs them through the engine; the same samples can
// be written out to measure another pitch tracker on them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rg_test {

struct held_case {
  std::string name;
  std::vector<float> samples;
  // The pitch sounding at t seconds (the partial a reader should report);
  // 0 where no tone sounds.
  std::function<double(double)> truth;
  double settle_s = 0.0;  // hops before this time are not held to the limits
};

// Pink noise (-3 dB per octave) with about the given RMS, from a fixed seed.
std::vector<float> pink_noise(int n, double rms, unsigned seed);

// The table of cases, at the given rate, each `seconds` long.
std::vector<held_case> held_cases(double rate, double seconds);

// The mean of the truth over [t0, t1] (the pitch of a window), 0 when no
// tone sounds anywhere in it.
double mean_truth(const held_case& c, double t0, double t1);

}  // namespace rg_test
