// ringora-analyze on a recording with one damaged sample among its taps: the
// command reads the file through the engine as the program reads its input,
// so the damage costs no tap and is reported once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tools/ringora-analyze/cli.h"

namespace {

// The command's standard output for one file.
std::string analyze(const std::string& path) {
  std::string arg0 = "ringora-analyze", file = path;
  char* argv[] = {arg0.data(), file.data()};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!out || !err) return "";
  EXPECT_EQ(rg_cli_main(2, argv, out, err), 0) << path;
  std::rewind(out);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  std::fclose(err);
  return text;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// NaN, infinity and the magnitudes no converter gives reach the engine,
// which silences and reports them.
TEST(WildSample, CostsNoTapOfTheFile) {
  const double rate = 48000.0, period = 1.5;
  const std::vector<float> clean = rg_test::taps_every({{440.0, 0.5, 0.25}}, 20, period, rate);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    float x;
    int reported;
  } cases[] = {{"1e30", 1e30f, 1},
               {"1e19", 1e19f, 1},
               {"3e38", -3e38f, 1},
               {"NaN", std::numeric_limits<float>::quiet_NaN(), 1},
               {"inf", inf, 1}};
  rg_test::temp_dir tmp;
  for (const auto& c : cases) {
    std::vector<float> x = clean;
    x[size_t(std::lround((rg_test::taps_onset(3, period) + 0.3) * rate))] = c.x;
    const std::string path = tmp.file(std::string(c.name) + ".wav");
    ASSERT_EQ(rg_wav_write_float(path.c_str(), x.data(), int(x.size()), rate), 1);
    const std::string out = analyze(path);
    EXPECT_EQ(occurrences(out, "20 taps, 20 readings"), 1) << c.name << "\n" << out;
    EXPECT_EQ(occurrences(out, "message    Damaged samples in the input were silenced"), c.reported) << c.name;
  }
}
