// Reading a fuzzer's byte buffer as the arguments of one call.
//
// A target takes its parameters from the front of the buffer, one field at a
// time, and the rest as its payload; a buffer that runs out gives zeros, so
// every input is a valid call. Files are handed to the loaders through one
// temporary file per process.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rg_fuzz {

class input {
 public:
  input(const uint8_t* data, size_t size) : p_(data), n_(size) {}

  template <typename T>
  T take() {
    T v{};
    size_t k = n_ < sizeof v ? n_ : sizeof v;
    std::memcpy(&v, p_, k);
    p_ += k;
    n_ -= k;
    return v;
  }
  // A value in [lo, hi] from the next two bytes.
  double range(double lo, double hi) { return lo + (hi - lo) * (take<uint16_t>() / 65535.0); }
  // An integer in [lo, hi].
  int pick(int lo, int hi) { return lo + static_cast<int>(take<uint16_t>() % static_cast<unsigned>(hi - lo + 1)); }
  // A float that is sometimes not a usable number: the edges the code must refuse.
  float wild(float lo, float hi) {
    switch (take<uint8_t>() % 16) {
      case 0:
        return NAN;
      case 1:
        return INFINITY;
      case 2:
        return -INFINITY;
      case 3:
        return 0.0f;
      case 4:
        return -static_cast<float>(range(0, 1e6));
      case 5:
        return take<float>();
      default:
        return static_cast<float>(range(lo, hi));
    }
  }
  const uint8_t* rest() const { return p_; }
  size_t left() const { return n_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// The path of this process's scratch file, holding the given bytes.
inline const char* scratch_file(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/rg_fuzz_" + std::to_string(getpid());
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path.c_str();
}

// A finding the sanitizers cannot see: a valid result holding NaN or infinity.
inline void require_finite(double v, const char* what) {
  if (!std::isfinite(v)) {
    std::fprintf(stderr, "not a finite number: %s = %g\n", what, v);
    std::abort();
  }
}

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace rg_fuzz
