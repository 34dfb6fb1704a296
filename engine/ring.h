// Rings of samples kept by position: the sample at position p (a count of
// samples from the ring's start, never negative) lies at p mod size, so
// that the last `size` samples are always there to read.
//
//   rg_ring_write(ring, size, written, block, n);  written += n;
//   rg_ring_read(ring, size, written - k, k, out);  // the last k, oldest first
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// n samples of x into the ring from position at on.
inline void rg_ring_write(float* ring, int size, int64_t at, const float* x, int n) {
  for (int done = 0; done < n;) {
    const int first = static_cast<int>((at + done) % size);
    const int piece = std::min(n - done, size - first);
    std::memcpy(ring + first, x + done, sizeof(float) * piece);
    done += piece;
  }
}

// One sample into the ring at position at.
inline void rg_ring_put(float* ring, int size, int64_t at, float v) { ring[at % size] = v; }

// n samples from position from on into out, oldest first.
inline void rg_ring_read(const float* ring, int size, int64_t from, int n, float* out) {
  for (int done = 0; done < n;) {
    const int first = static_cast<int>((from + done) % size);
    const int piece = std::min(n - done, size - first);
    std::memcpy(out + done, ring + first, sizeof(float) * piece);
    done += piece;
  }
}
