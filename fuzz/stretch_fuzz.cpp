// The stretch loader on a fuzzed file: the table is replaced only when notes
// were read, and every entry stays within ±50 cents.
#include <cstring>

#include "files/stretch_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int8_t table[RG_STRETCH_SIZE];
  std::memset(table, 7, sizeof table);
  const int n = rg_stretch_load(table, rg_fuzz::scratch_file(data, size));
  rg_fuzz::require(n >= -1, "the count is -1, 0 or notes read");
  if (n <= 0) {
    for (int8_t c : table) rg_fuzz::require(c == 7, "a failed load leaves the table");
    return 0;
  }
  for (int8_t c : table) rg_fuzz::require(c >= -50 && c <= 50, "cents within 50");
  return 0;
}
