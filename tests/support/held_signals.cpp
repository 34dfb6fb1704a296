/*
 * Builds a table of synthetic held sounds, each paired with a function that gives its true pitch
 * over time. A case starts from one or more generated tones or from pink noise, has further layers
 * mixed into the same buffer, and carries its truth along. The noise seeds are fixed, so the same
 * rate and length give the same table again. The truth can then be averaged over a time window for
 * comparison with a measured pitch.
 */
#include "tests/support/held_signals.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/support/signals.h"

namespace rg_test {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Mixes x into a buffer that already has its final length: extra samples of x are dropped and the
// buffer never grows, so it must be sized first.
void add(std::vector<float>& to, const std::vector<float>& x, double gain = 1.0) {
  for (std::size_t i = 0; i < to.size() && i < x.size(); ++i) to[i] += float(gain * x[i]);
}

std::function<double(double)> fixed(double hz) {
  return [hz](double) { return hz; };
}

// Harmonics 2 to 5 at equal level, the fundamental `below_db` under them: an
// organ pipe or reed whose octave speaks louder than its note.
held_case weak_fundamental(const char* note, double f1, double below_db, double rate, double seconds) {
  held_case c;
  char name[64];
  std::snprintf(name, sizeof name, "%s fundamental -%g dB", note, below_db);
  c.name = name;
  // The level is an amplitude ratio: 18 dB below 0.04 is 0.04 * 10^-0.9, about 0.005.
  c.samples = held_tone(rate, seconds, fixed(f1), [&](double) { return 0.04 * std::pow(10.0, -below_db / 20.0); });
  for (int h = 2; h <= 5; ++h) add(c.samples, held_tone(rate, seconds, fixed(h * f1), [](double) { return 0.04; }));
  add(c.samples, white_noise(int(c.samples.size()), 1e-4, 7));
  c.truth = fixed(f1);
  return c;
}

held_case vibrato(double f, double cents, double rate_hz, double rate, double seconds) {
  held_case c;
  char name[64];
  std::snprintf(name, sizeof name, "%g Hz vibrato +-%g c at %g Hz", f, cents, rate_hz);
  c.name = name;
  // The swing is symmetric in cents, not in Hz. The samples are made from this same function, so
  // sound and truth cannot drift apart.
  c.truth = [=](double t) { return f * std::exp2(cents * std::sin(kTwoPi * rate_hz * t) / 1200.0); };
  c.samples = held_tone(rate, seconds, c.truth, [](double) { return 0.08; });
  add(c.samples, white_noise(int(c.samples.size()), 1e-4, 8));
  return c;
}

}  // namespace

std::vector<float> pink_noise(int n, double rms, unsigned seed) {
  // White noise through three first-order sections spread over the band: a
  // slope near -3 dB per octave from about 20 Hz up.
  const std::vector<float> w = white_noise(n, 1.0, seed);
  std::vector<float> out(w.size());
  double b0 = 0, b1 = 0, b2 = 0, sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double x = w[i];
    // Each section is a leaky sum, and a factor nearer 1 remembers longer. The factors are per
    // sample, so the corners scale with the sample rate: 0.99765 turns over near 18 Hz at 48000
    // Hz.
    b0 = 0.99765 * b0 + x * 0.0990460;
    b1 = 0.96300 * b1 + x * 0.2965164;
    b2 = 0.57000 * b2 + x * 1.0526913;
    const double y = b0 + b1 + b2 + x * 0.1848;
    out[i] = float(y);
    sum += y * y;
  }
  // Scales by the RMS measured over the whole output, so the result meets rms whatever the
  // filter's own gain; empty or silent output gets a gain of 0 instead of a division by zero.
  const double gain = out.empty() || sum <= 0 ? 0.0 : rms / std::sqrt(sum / double(out.size()));
  for (float& v : out) v = float(v * gain);
  return out;
}

std::vector<held_case> held_cases(double rate, double seconds) {
  std::vector<held_case> cases;
  const struct {
    const char* note;
    double hz;
  } notes[] = {{"C3", 130.8128}, {"C4", 261.6256}, {"C5", 523.2511}};
  for (const auto& n : notes)
    for (double db : {9.0, 12.0, 18.0}) cases.push_back(weak_fundamental(n.note, n.hz, db, rate, seconds));

  for (double rate_hz : {0.5, 6.0})
    for (double f : {880.0, 1760.0, 2637.02})
      for (double cents : {10.0, 20.0, 35.0}) cases.push_back(vibrato(f, cents, rate_hz, rate, seconds));

  {
    held_case c;
    c.name = "440 Hz drifting 30 c/s";
    // The drift is steady in cents: after 2 s the pitch is 60 cents up, about 455.5 Hz.
    c.truth = [](double t) { return 440.0 * std::exp2(30.0 * t / 1200.0); };
    c.samples = held_tone(rate, seconds, c.truth, [](double) { return 0.08; });
    add(c.samples, white_noise(int(c.samples.size()), 1e-4, 9));
    cases.push_back(std::move(c));
  }
  {
    held_case c;
    c.name = "pink noise alone";
    c.samples = pink_noise(int(std::lround(seconds * rate)), 0.05, 10);
    // A truth of 0 marks the case as having no pitch, and mean_truth passes that 0 on.
    c.truth = fixed(0.0);
    cases.push_back(std::move(c));
  }
  {
    // G5 with its octave, under a burst of pink noise that dies away over a
    // tenth of a second, and a quiet hiss after it.
    held_case c;
    c.name = "G5 after a noisy onset";
    const double g5 = 783.9909;
    c.samples = held_tone(rate, seconds, fixed(g5), [](double) { return 0.05; });
    add(c.samples, held_tone(rate, seconds, fixed(2 * g5), [](double) { return 0.02; }));
    const std::vector<float> burst = pink_noise(int(c.samples.size()), 0.2, 11);
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const double t = double(i) / rate;
      // The envelope starts at 1.01 and settles to 0.01. By 0.6 s, the settling time set below, it
      // is about 0.0125, which puts the noise near 0.0025 RMS under a tone of amplitude 0.05.
      c.samples[i] += float(burst[i] * (std::exp(-t / 0.1) + 0.01));
    }
    c.truth = fixed(g5);
    c.settle_s = 0.6;
    cases.push_back(std::move(c));
  }
  {
    // A singing bowl: partials far from a harmonic series, the second the
    // strongest, each ringing on for seconds.
    held_case c;
    c.name = "singing bowl";
    const double f1 = 220.0;
    const double ratio[] = {1.0, 2.76, 5.40, 8.93};
    const double amp[] = {0.03, 0.06, 0.02, 0.01};
    // The silent buffer gets its full length here because add mixes only into samples that exist.
    c.samples.assign(std::size_t(std::lround(seconds * rate)), 0.0f);
    for (int k = 0; k < 4; ++k) {
      const double a = amp[k];
      add(c.samples, held_tone(rate, seconds, fixed(f1 * ratio[k]), [a](double t) { return a * std::exp(-t / 8.0); }));
    }
    add(c.samples, white_noise(int(c.samples.size()), 1e-4, 12));
    // The truth follows the strongest partial, not the lowest: 220 * 2.76 = 607.2 Hz.
    c.truth = fixed(f1 * ratio[1]);
    cases.push_back(std::move(c));
  }
  return cases;
}

double mean_truth(const held_case& c, double t0, double t1) {
  constexpr int kSteps = 200;
  double sum = 0.0;
  for (int i = 0; i < kSteps; ++i) {
    // Samples the middle of each of the equal steps, so the ends are never read: over 0 to 1 s the
    // times run from 0.0025 to 0.9975.
    const double f = c.truth(t0 + (t1 - t0) * (i + 0.5) / kSteps);
    // A single step without a pitch makes the whole window 0, so a mean is never taken over part
    // tone and part silence. The negated test also catches NaN.
    if (!(f > 0.0)) return 0.0;
    sum += f;
  }
  return sum / kSteps;
}

}  // namespace rg_test
