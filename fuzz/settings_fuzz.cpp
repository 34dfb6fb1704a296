// The settings loader on a fuzzed file: whatever the file holds, the record
// comes out valid (validating it again changes nothing), finite, and its
// texts end in a terminating zero.
#include <cstring>

#include "engine/settings.h"
#include "files/settings_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rg_settings s;
  rg_settings_defaults(&s);
  if (!rg_settings_load_record(&s, rg_fuzz::scratch_file(data, size))) return 0;
  rg_settings again = s;
  rg_settings_validate(&again);
  rg_fuzz::require(std::memcmp(&again, &s, sizeof s) == 0, "a loaded record is already valid");
  for (double v : {(double)s.threshold_db, (double)s.gain_db, s.a4_hz, s.a4_secondary_hz, s.drum_set_hz_batter,
                   s.drum_set_hz_resonant, (double)s.metal_tube_floor_db, (double)s.metal_church_floor_db,
                   (double)s.metal_crot_floor_db, (double)s.metal_pan_floor_db, (double)s.metal_floor_db})
    rg_fuzz::require_finite(v, "a number setting");
  rg_fuzz::require(std::memchr(s.input_name, 0, sizeof s.input_name) &&
                       std::memchr(s.output_name, 0, sizeof s.output_name) &&
                       std::memchr(s.stretch_file, 0, sizeof s.stretch_file),
                   "texts end in a zero");
  return 0;
}
