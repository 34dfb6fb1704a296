// A struck sound made from fuzzer bytes: a few decaying partials at chosen
// frequencies, levels and ringing times, a pre-roll of noise, and the raw
// payload mixed in as extra noise or, in one mode of four, as the samples
// themselves (bit patterns and all). This reaches the deep stages of the
// analysis that random noise alone rarely does.
#pragma once

#include <cmath>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace rg_fuzz {

struct tap {
  std::vector<float> samples;
  double rate = 48000;
  int onset = 0;
};

inline tap make_tap(input& in) {
  tap t;
  const int mode = in.take<uint8_t>() % 4;
  static const double rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
  const uint8_t r = in.take<uint8_t>();
  t.rate = r < 240 ? rates[r % 6] : in.range(-1000, 400000);
  const double rate = t.rate > 1000 && std::isfinite(t.rate) ? t.rate : 48000;
  const int count = in.pick(0, static_cast<int>(rate * 0.6));  // up to 600 ms
  t.onset = in.pick(-100, count + 100);
  t.samples.assign(static_cast<size_t>(count), 0.0f);
  if (mode == 3) {  // the payload as the samples themselves
    const size_t n = in.left() / sizeof(float);
    for (size_t i = 0; i < n && i < t.samples.size(); i++) t.samples[i] = in.take<float>();
    return t;
  }
  const int partials = in.pick(0, 6);
  for (int k = 0; k < partials; k++) {
    const double f = in.range(10, rate * 0.5);
    const double amp = in.range(0, mode == 2 ? 3.0 : 0.5);  // mode 2 clips
    const double tau = in.range(0.0005, 5.0);
    const double beat = in.take<uint8_t>() < 64 ? in.range(0, 5) : 0;
    const double w = 2 * M_PI * f / rate;
    for (int i = t.onset < 0 ? 0 : t.onset; i < count; i++) {
      const double s = (i - t.onset) / rate;
      t.samples[i] += static_cast<float>(amp * std::exp(-s / tau) * std::sin(w * (i - t.onset)) *
                                         (beat > 0 ? std::cos(M_PI * beat * s) : 1.0));
    }
  }
  const double noise = in.range(0, 0.2);
  size_t j = 0;
  const size_t n = in.left() / 2;
  for (auto& x : t.samples) {
    if (n == 0) break;
    x += static_cast<float>(noise *
                            (static_cast<int16_t>(in.rest()[2 * (j % n)] | in.rest()[2 * (j % n) + 1] << 8) / 32768.0));
    j++;
  }
  if (mode == 2)
    for (auto& x : t.samples) x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
  return t;
}

}  // namespace rg_fuzz
