/*
 * Generates the test sounds: decaying partials, gliding tones and seeded noise, and whole taps put
 * together from them. Noise is laid down first and the partials are added on top, starting at the
 * onset sample. The longer recordings are built from the same pieces, either by extending one tap
 * or by mixing one rendered ring in at regular times. Each noise call starts its own generator
 * from the seed, so results do not depend on the order of calls.
 */
#include "tests/support/signals.h"

#include <cmath>
#include <numbers>

namespace rg_test {

namespace {

// splitmix64: small, fast and the same everywhere.
struct rng {
  std::uint64_t state;
  explicit rng(std::uint32_t seed) : state(0x9E3779B97F4A7C15ull ^ seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1].
  double unit() { return (double(next() >> 11) + 1.0) * (1.0 / 9007199254740992.0); }
};

}  // namespace

int onset_index(const tap_shape& shape) { return int(std::lround(shape.preroll_s * shape.rate)); }

void add_partials(std::vector<float>& out, const std::vector<partial>& partials, double rate, int offset) {
  for (const partial& p : partials) {
    const double w = 2.0 * std::numbers::pi * p.freq_hz / rate;
    // The envelope falls by a constant factor per sample, which saves an exp for each: 0.5 s at
    // 48000 Hz gives exp(-1 / 24000).
    const double decay = p.tau_s > 0.0 ? std::exp(-1.0 / (p.tau_s * rate)) : 1.0;
    double env = p.amp;
    // n counts from the first sample written, so a partial begins at its own phase and full
    // amplitude wherever it is placed. A negative offset is taken as 0.
    for (std::size_t i = std::size_t(offset < 0 ? 0 : offset), n = 0; i < out.size(); ++i, ++n) {
      out[i] = float(double(out[i]) + env * std::sin(w * double(n) + p.phase));
      env *= decay;
    }
  }
}

std::vector<float> held_tone(double rate, double seconds, const std::function<double(double)>& hz_at,
                             const std::function<double(double)>& amp_at) {
  const long n = seconds > 0.0 ? std::lround(seconds * rate) : 0;
  std::vector<float> out(static_cast<std::size_t>(n));
  double phase = 0.0;
  for (long i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    out[std::size_t(i)] = float(amp_at(t) * std::sin(phase));
    // Adds up the phase step by step, since sin(2 pi f(t) t) would give the wrong pitch once f
    // changes. Wrapping at a full turn keeps the phase small and precise in long tones.
    phase = std::fmod(phase + 2.0 * std::numbers::pi * hz_at(t) / rate, 2.0 * std::numbers::pi);
  }
  return out;
}

std::vector<float> white_noise(int n, double rms, std::uint32_t seed) {
  std::vector<float> out(n > 0 ? std::size_t(n) : 0);
  rng r(seed);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    // Box-Muller: two uniform values give two independent Gaussian ones, the cosine and the sine
    // of one radius. With an odd n the last sine is dropped.
    const double radius = std::sqrt(-2.0 * std::log(r.unit())) * rms;
    const double angle = 2.0 * std::numbers::pi * r.unit();
    out[i] = float(radius * std::cos(angle));
    if (i + 1 < out.size()) out[i + 1] = float(radius * std::sin(angle));
  }
  return out;
}

std::vector<float> uniform_noise(int n, std::uint32_t seed) {
  std::vector<float> out(n > 0 ? std::size_t(n) : 0);
  rng r(seed);
  for (float& v : out) v = float(2.0 * r.unit() - 1.0);
  return out;
}

std::vector<float> make_tap(const std::vector<partial>& partials, const tap_shape& shape) {
  const int pre = onset_index(shape);
  const int n = pre + int(std::lround(shape.sound_s * shape.rate));
  std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
  // A level of -300 dB or lower turns the noise off altogether; otherwise -80 dB becomes an RMS of
  // 0.0001.
  if (shape.noise_db > -300.0) {
    const int noisy = shape.noise_in_preroll_only ? pre : n;
    const std::vector<float> noise = white_noise(noisy, std::pow(10.0, shape.noise_db / 20.0), shape.seed);
    for (int i = 0; i < noisy; ++i) out[std::size_t(i)] = noise[std::size_t(i)];
  }
  add_partials(out, partials, shape.rate, pre);
  return out;
}

std::vector<float> struck(const std::vector<partial>& partials, double rate, double noise_db, std::uint32_t seed) {
  tap_shape shape;
  shape.rate = rate;
  shape.noise_db = noise_db;
  shape.seed = seed;
  return make_tap(partials, shape);
}

std::vector<float> struck_then_silence(const std::vector<partial>& partials, double seconds, std::uint32_t seed,
                                       double rate) {
  tap_shape shape;
  shape.rate = rate;
  shape.preroll_s = 0.2;
  shape.sound_s = seconds;
  shape.noise_db = -90;
  shape.seed = seed;
  std::vector<float> x = make_tap(partials, shape);
  // Appends one second of exact zeros, without the noise that runs through the tap.
  x.resize(x.size() + std::size_t(rate), 0.0f);
  return x;
}

double taps_onset(int k, double period_s) { return 0.5 + k * period_s; }

std::vector<float> taps_every(const std::vector<partial>& partials, int count, double period_s, double rate,
                              double noise_rms, std::uint32_t seed) {
  // Room for the last strike's full period and one more second: 3 strikes 2 s apart start at 0.5,
  // 2.5 and 4.5 s and give 7.5 s.
  const int n = int(std::lround((taps_onset(count - 1, period_s) + period_s + 1.0) * rate));
  std::vector<float> x = white_noise(n, noise_rms, seed);
  std::vector<float> ring(std::size_t(std::lround(period_s * rate)), 0.0f);
  // The ring is rendered once, one period long, so the strikes are identical and each is cut off
  // where the next begins.
  add_partials(ring, partials, rate);
  for (int k = 0; k < count; ++k) {
    const std::size_t at = std::size_t(std::lround(taps_onset(k, period_s) * rate));
    for (std::size_t i = 0; i < ring.size() && at + i < x.size(); ++i) x[at + i] += ring[i];
  }
  return x;
}

}  // namespace rg_test
