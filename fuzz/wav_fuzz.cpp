// The WAV decoder on a fuzzed file: a decoded file has a rate the engine
// measures, a sane shape and finite samples within full scale (float files
// may hold larger values, never NaN or infinity).
#include <cstring>

#include "files/wav.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rg_wav w;
  char why[128];
  why[0] = 1;
  if (!rg_wav_read(rg_fuzz::scratch_file(data, size), &w, why, sizeof why)) {
    rg_fuzz::require(why[0] != 0 && std::memchr(why, 0, sizeof why), "a refusal gives a reason");
    return 0;
  }
  rg_fuzz::require(w.rate >= RG_WAV_MIN_RATE && w.rate <= RG_WAV_MAX_RATE, "a rate the engine measures");
  rg_fuzz::require(w.channels >= 1, "at least one channel");
  rg_fuzz::require(w.samples.size() <= size, "no more samples than the file had bytes");
  for (float x : w.samples) {
    rg_fuzz::require_finite(x, "sample");
    if (!w.is_float) rg_fuzz::require(x >= -1.0f && x <= 1.0f, "integer samples within full scale");
  }
  return 0;
}
