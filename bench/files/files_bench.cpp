// Speed of the files a control saves on every change: the settings file and
// the working stretch table, each written whole through its temporary file
// and flushed to the disk before it takes the name, in a folder beside the
// system's temporary files; and the settings file read at start.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/notes.h"
#include "engine/settings.h"
#include "files/settings_file.h"
#include "files/stretch_file.h"

namespace {

// A folder of its own, removed with what the benchmark left in it.
struct Folder {
  std::string path;
  Folder() {
    char t[] = "/tmp/rg_bench_XXXXXX";
    if (mkdtemp(t)) path = t;
  }
  ~Folder() {
    if (path.empty()) return;
    for (const char* name : {"/Ringora.ini", "/Ringora stretch.csv"}) std::remove((path + name).c_str());
    rmdir(path.c_str());
  }
};

void BM_settings_save(benchmark::State& state) {
  Folder dir;
  if (dir.path.empty()) return state.SkipWithError("no folder");
  const std::string file = dir.path + "/Ringora.ini";
  rg_settings s;
  rg_settings_defaults(&s);
  std::snprintf(s.stretch_file, sizeof s.stretch_file, "/home/maker/Documents/Ringora/Stretch tables/Marimba.csv");
  for (auto _ : state)
    if (!rg_settings_save_record(&s, file.c_str())) return state.SkipWithError("not saved");
}
BENCHMARK(BM_settings_save)->Unit(benchmark::kMicrosecond);

void BM_stretch_save(benchmark::State& state) {
  Folder dir;
  if (dir.path.empty()) return state.SkipWithError("no folder");
  const std::string file = dir.path + "/Ringora stretch.csv";
  int8_t table[RG_STRETCH_SIZE] = {};
  for (int m = RG_STRETCH_LO; m <= RG_STRETCH_HI; ++m) table[m] = static_cast<int8_t>(m % 7 - 3);
  for (auto _ : state)
    if (!rg_stretch_save(table, file.c_str())) return state.SkipWithError("not saved");
}
BENCHMARK(BM_stretch_save)->Unit(benchmark::kMicrosecond);

void BM_settings_load(benchmark::State& state) {
  Folder dir;
  if (dir.path.empty()) return state.SkipWithError("no folder");
  const std::string file = dir.path + "/Ringora.ini";
  rg_settings s;
  rg_settings_defaults(&s);
  if (!rg_settings_save_record(&s, file.c_str())) return state.SkipWithError("not saved");
  for (auto _ : state) {
    rg_settings back;
    rg_settings_defaults(&back);
    if (!rg_settings_load_record(&back, file.c_str())) return state.SkipWithError("not read");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_settings_load)->Unit(benchmark::kMicrosecond);

}  // namespace
