// The Cramer-Rao bound of a decaying sinusoid in white Gaussian noise: the
// smallest scatter any unbiased measurement of one tap can have, from the
// inverse of the Fisher information of amplitude, decay rate, frequency and
// phase over the tap's samples.
#pragma once

#include <vector>

namespace rg_test {

struct ring_bound {
  double cents = 0;      // standard deviation of the frequency, cents
  double decay_rel = 0;  // standard deviation of the ringing time, as a share of it
};

// amp * exp(-t / tau_s) * sin(2 pi freq t + phase) for seconds_s at rate, in
// noise of RMS noise_rms.
ring_bound decaying_tone_bound(double freq_hz, double amp, double tau_s, double phase, double noise_rms, double rate,
                               double seconds_s);

// The sample standard deviation of a set of measurements (0 for fewer than
// two), the scatter a bound is compared with.
double scatter(const std::vector<double>& v);

}  // namespace rg_test
