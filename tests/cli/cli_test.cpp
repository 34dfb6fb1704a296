#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/drum.h"
#include "engine/glyphs.h"
#include "files/wav.h"
#include "tests/support/drum_walk.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"
#include "tools/ringora-analyze/chart.h"
#include "tests/cli/run_cli.h"
#include "tools/ringora-analyze/cli.h"
#include "tools/ringora-analyze/set.h"

namespace {

#define DOT "\xC2\xB7"

using Result = rg_test::cli_result;
using rg_test::slurp;
Result run(std::vector<std::string> args) { return rg_test::run_cli(std::move(args)); }

struct Cli : ::testing::Test {
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  // Taps of the given frequencies, each with 0.3 s of quiet before it; the
  // last one clipped at 0.6 of full scale when asked.
  std::string taps_file(const char* name, std::vector<std::vector<rg_test::partial>> taps, double rate = 48000,
                        bool clip_last = false) {
    std::vector<float> x;
    for (auto& p : taps) {
      rg_test::tap_shape shape;
      shape.rate = rate;
      shape.preroll_s = 0.3;
      shape.sound_s = 2.5;
      shape.noise_db = -90;
      auto t = rg_test::make_tap(p, shape);
      if (clip_last && &p == &taps.back())
        for (float& v : t) v = std::clamp(v, -0.6f, 0.6f);
      x.insert(x.end(), t.begin(), t.end());
    }
    std::string path = dir + "/" + name;
    EXPECT_EQ(rg_wav_write_float(path.c_str(), x.data(), static_cast<int>(x.size()), rate), 1);
    return path;
  }
  // 0.3 s of quiet, then a held tone at -20 dBFS following hz_at(t).
  std::string held_file(const char* name, double seconds, std::function<double(double)> hz_at, double rate = 48000) {
    std::vector<float> x(static_cast<size_t>(0.3 * rate), 0.0f);
    std::vector<float> t = rg_test::held_tone(rate, seconds, hz_at, [](double) { return 0.1; });
    x.insert(x.end(), t.begin(), t.end());
    std::string path = dir + "/" + name;
    EXPECT_EQ(rg_wav_write_float(path.c_str(), x.data(), static_cast<int>(x.size()), rate), 1);
    return path;
  }
  std::string text_file(const char* name, const std::string& body) {
    std::string path = dir + "/" + name;
    rg_test::write_file(path, body);
    return path;
  }
};

const double kC5 = 523.2511306011972;

// The end of a summary event measured at the defaults in a view.
std::string default_basis(const char* view) {
  return ",\"a4_hz\":440.0,\"stretch_on\":false,\"stretch_table\":null,\"view\":\"" + std::string(view) +
         "\",\"version\":\"" RG_VERSION "\"}";
}
double up(double f, double cents) { return f * std::exp2(cents / 1200.0); }

TEST_F(Cli, TextFormOfTapsAndAReading) {
  std::string f = taps_file("bar.wav", {{{up(kC5, -2), 0.5, 0.5}}, {{up(kC5, 2), 0.5, 0.5}}}, 44100);
  Result r = run({"--taps", "2", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_EQ(l.size(), 6u) << r.out;
  // Each tap's value as shown half a second after its onset, then the tap.
  EXPECT_EQ(l[0].rfind(f + "  0.300 s  early      522.647 Hz  C5 \xE2\x88\x92"
                           "2.0 c  decay 500 ms  fit 1.000",
                       0),
            0u)
      << l[0];
  EXPECT_EQ(l[0].substr(l[0].size() - 12), "  at 0.800 s") << l[0];
  EXPECT_EQ(l[1].rfind(f + "  0.300 s  tap        522.647 Hz  C5 \xE2\x88\x92"
                           "2.0 c  decay 500 ms  fit 1.000",
                       0),
            0u)
      << l[1];
  EXPECT_EQ(l[1].find(" at "), std::string::npos) << l[1];
  EXPECT_EQ(l[2].rfind(f + "  3.100 s  early      523.856 Hz", 0), 0u) << l[2];
  EXPECT_EQ(l[4], f + "  3.100 s  reading    523.251 Hz  C5 +0.0 c  spread 2.00 c  2 of 2 taps");
  EXPECT_EQ(l[5], f + "  2 taps, 1 readings");
}

// A number after `key` in a JSON line.
double json_at(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? NAN : std::atof(line.c_str() + at + key.size() + 3);
}

// An early event per tap: half a second after the onset for a ringing tap,
// within 0.002 c of its full value; at its end, with its full value, for a
// tap that ends sooner; and for a sound too long to be a tap, the early
// value and then the message, with no tap.
TEST_F(Cli, AnEarlyEventPerTap) {
  std::string f = taps_file("e.wav", {{{kC5, 0.5, 0.8}}, {{up(kC5, 30), 0.5, 0.05}}});
  Result r = run({"--json", f});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> early, taps;
  for (const std::string& l : r.lines()) {
    if (l.find("\"event\":\"early\"") != std::string::npos) early.push_back(l);
    if (l.find("\"event\":\"tap\"") != std::string::npos) taps.push_back(l);
  }
  ASSERT_EQ(early.size(), 2u) << r.out;
  ASSERT_EQ(taps.size(), 2u) << r.out;
  EXPECT_DOUBLE_EQ(json_at(early[0], "at") - json_at(early[0], "t"), 0.5) << early[0];
  EXPECT_NEAR(1200 * std::log2(json_at(early[0], "freq_hz") / json_at(taps[0], "freq_hz")), 0.0, 0.002);
  const double sooner = json_at(early[1], "at") - json_at(early[1], "t");
  EXPECT_GT(sooner, 0.39) << early[1];  // the shortest tap rings 0.4 s
  EXPECT_LT(sooner, 0.5) << early[1];
  EXPECT_EQ(json_at(early[1], "freq_hz"), json_at(taps[1], "freq_hz"));

  // 4.5 s of a steady tone: too long to be a tap.
  std::vector<float> x(size_t(0.3 * 48000), 0.0f);
  std::vector<float> tone = rg_test::held_tone(
      48000, 4.5, [](double) { return 440.0; }, [](double) { return 0.3; });
  x.insert(x.end(), tone.begin(), tone.end());
  const std::string g = dir + "/hum.wav";
  ASSERT_EQ(rg_wav_write_float(g.c_str(), x.data(), int(x.size()), 48000), 1);
  r = run({g});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_EQ(l.size(), 3u) << r.out;
  EXPECT_EQ(l[0].rfind(g + "  0.300 s  early      440.000 Hz  A4 +0.0 c", 0), 0u) << l[0];
  EXPECT_EQ(l[0].substr(l[0].size() - 12), "  at 0.800 s") << l[0];
  EXPECT_NE(l[1].find("Sound too long to be a tap (machine noise?)"), std::string::npos) << l[1];
  EXPECT_EQ(l[2], g + "  0 taps, 0 readings");
}

// A 16-bit PCM stereo file: the tap on the left channel, half of it on the
// right, so the averaged mono signal is the tap at three quarters.
// x on the left, x times `right` on the right.
std::string write_pcm16_stereo(const std::string& path, const std::vector<float>& x, uint32_t rate,
                               double right = 0.5) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  uint32_t data = static_cast<uint32_t>(x.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  for (float v : x) {
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * right * 32767))));
  }
  std::fclose(f);
  return path;
}

TEST_F(Cli, SixteenBitStereoAt44100) {
  rg_test::tap_shape shape;
  shape.rate = 44100;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.5;
  shape.noise_db = -80;
  std::vector<float> x = rg_test::make_tap({{up(kC5, 12), 0.5, 0.5}}, shape);
  std::string f = write_pcm16_stereo(dir + "/stereo.wav", x, 44100);
  Result r = run({"--json", f});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("\"event\":\"reading\"");
  ASSERT_NE(at, std::string::npos) << r.out;
  size_t c = r.out.find("\"cents\":", at);
  EXPECT_NEAR(std::atof(r.out.c_str() + c + 8), 12.0, 0.01) << r.out;
}

// A second lead wired in opposite polarity cancels the first in the mean
// of the channels: --channel reads one of them alone, either lead, and a
// channel the file does not have is named.
TEST_F(Cli, OneChannelOfAFileWhoseLeadsCancel) {
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.5;
  shape.noise_db = -80;
  const std::string f =
      write_pcm16_stereo(dir + "/leads.wav", rg_test::make_tap({{up(kC5, 12), 0.5, 0.5}}, shape), 48000, -1.0);
  Result mean = run({f});
  EXPECT_EQ(mean.status, 0) << mean.err;
  EXPECT_NE(mean.out.find(f + "  0 taps, 0 readings"), std::string::npos) << mean.out;
  for (const char* channel : {"1", "2"}) {
    Result r = run({"--json", "--channel", channel, f});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("\"event\":\"reading\"");
    ASSERT_NE(at, std::string::npos) << channel << r.out;
    EXPECT_NEAR(std::atof(r.out.c_str() + r.out.find("\"cents\":", at) + 8), 12.0, 0.01) << channel << r.out;
  }
  Result none = run({"--channel", "3", f});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "ringora-analyze: " + f + ": no channel 3: the file has 2\n");
}

// A recording through libsndfile, interleaved frames of `channels`.
std::string write_sound(const std::string& path, const std::vector<float>& x, int channels, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return path;
  EXPECT_EQ(sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()) / channels),
            static_cast<sf_count_t>(x.size()) / channels);
  sf_close(f);
  return path;
}

// Every output with the file's name taken out, for outputs of one
// recording stored in two forms.
std::string unnamed(std::string out, const std::string& name) {
  for (size_t at; (at = out.find(name)) != std::string::npos;) out.replace(at, name.size(), "FILE");
  return out;
}

// FLAC, AIFF and the WAV forms the project's reader does not decode come
// through libsndfile: a lossless one gives every event the WAV of the same
// samples gives, the mean and each channel alike; a lossy one still
// measures the tap. The engine's limits hold for them as for a WAV.
TEST_F(Cli, OtherFormsOfARecordingReadAsItsWav) {
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.5;
  shape.noise_db = -80;
  const std::vector<float> tap = rg_test::make_tap({{up(kC5, 12), 0.5, 0.5}}, shape);
  // The right lead at a third of the left's level, in opposite polarity.
  std::vector<float> stereo;
  for (float v : tap) stereo.insert(stereo.end(), {v, -v / 3});
  struct form_case {
    const char* name;
    int format;
    int wav_format;  // the WAV of the same samples, 0 for a lossy form
  };
  const form_case cases[] = {
      {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"flac24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"aiff_float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"wave64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0},
      {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = write_sound(dir + "/" + c.name, stereo, 2, 48000, c.format);
    const std::string w = c.wav_format ? write_sound(dir + "/same.wav", stereo, 2, 48000, c.wav_format) : "";
    for (std::vector<std::string> args : {std::vector<std::string>{"--json"},
                                          {"--json", "--channel", "1"},
                                          {"--json", "--channel", "2"},
                                          {"--view", "multi"}}) {
      SCOPED_TRACE(args.back());
      args.push_back(f);
      const Result r = run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      if (c.wav_format) {
        args.back() = w;
        const Result same = run(args);
        EXPECT_EQ(unnamed(r.out, f), unnamed(same.out, w));
      }
    }
    const Result r = run({"--json", "--channel", "1", f});
    const size_t at = r.out.find("\"event\":\"reading\"");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NEAR(std::atof(r.out.c_str() + r.out.find("\"cents\":", at) + 8), 12.0, 0.05) << r.out;
  }

  const std::string flac = dir + "/flac.flac";
  const Result none = run({"--channel", "3", flac});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "ringora-analyze: " + flac + ": no channel 3: the file has 2\n");
  const std::string slow = write_sound(dir + "/slow.flac", stereo, 2, 4000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const Result refused = run({slow});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "ringora-analyze: " + slow + ": unsupported sample rate: 4000 Hz\n");
}

// A recording streamed without its data size is read to its end, with a
// warning on standard error.
TEST_F(Cli, AStreamedRecordingIsReadToItsEndWithAWarning) {
  const std::string f = taps_file("streamed.wav", {{{kC5, 0.5, 0.5}}});
  std::string bytes = rg_test::read_file(f);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  bytes.replace(data + 4, 4, std::string(4, '\xFF'));
  rg_test::write_file(f, bytes);
  Result r = run({f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ringora-analyze: " + f +
                       ": warning: the header gives no data size (a streamed or unfinished recording): read to the end "
                       "of the file\n");
  EXPECT_NE(r.out.find(f + "  1 taps, 1 readings"), std::string::npos) << r.out;
}

TEST_F(Cli, JsonFormWithMessagesAndModes) {
  std::string f = taps_file("m.wav", {{{kC5, 0.5, 0.6}, {kC5 * 3.93, 0.25, 0.25}}, {{up(kC5, 70), 0.5, 0.6}}});
  Result r = run({"--json", "--view", "multi", "--taps=2", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_GE(l.size(), 7u) << r.out;
  // The early value: the fields of a tap, its modes, and when it was shown.
  EXPECT_NE(l[0].find("\"event\":\"early\",\"t\":0.3000,\"valid\":true,\"error\":0,\"freq_hz\":523.25"),
            std::string::npos)
      << l[0];
  EXPECT_NE(l[0].find("\"counted\":true,\"note\":\"C5\",\"midi\":72"), std::string::npos) << l[0];
  EXPECT_NE(l[0].find("},{\"freq_hz\":2056.37"), std::string::npos) << l[0];
  EXPECT_NE(l[0].find("}],\"at\":0.8000}"), std::string::npos) << l[0];
  EXPECT_NE(l[1].find("\"event\":\"tap\",\"t\":0.3000,\"valid\":true,\"error\":0,\"freq_hz\":523.25"),
            std::string::npos)
      << l[1];
  EXPECT_NE(l[1].find("\"note\":\"C5\",\"midi\":72"), std::string::npos) << l[1];
  EXPECT_NE(l[1].find("\"modes\":[{\"freq_hz\":523.25"), std::string::npos) << l[1];
  EXPECT_NE(l[1].find("},{\"freq_hz\":2056.37"), std::string::npos) << l[1];
  EXPECT_EQ(l[1].find("\"at\""), std::string::npos) << l[1];
  EXPECT_NE(r.out.find("\"event\":\"reading\",\"t\":3.1000,\"freq_hz\":null"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"event\":\"message\""), std::string::npos);
  EXPECT_NE(
      r.out.find("\"text\":\"The taps disagree (more than 50 cents apart) \xE2\x80\x94 no reading. Measure again\""),
      std::string::npos)
      << r.out;
  // t: the length of two 2.8 s taps; then what the readings were measured against
  EXPECT_EQ(l.back(), "{\"file\":\"" + f + "\",\"event\":\"summary\",\"t\":5.6000,\"taps\":2,\"readings\":1" +
                          default_basis("multi"));
}

// A tap at the very start of a file has no noise before it: its SNR is not
// known (null), where a tap after a quiet pre-roll has one.
TEST_F(Cli, SnrIsNullWhenNoNoiseCameBeforeTheTap) {
  rg_test::tap_shape shape;
  shape.preroll_s = 0.0;
  shape.sound_s = 2.5;
  shape.noise_db = -90;
  std::vector<float> x = rg_test::make_tap({{kC5, 0.5, 0.5, 0.4}}, shape);
  shape.preroll_s = 0.3;
  const std::vector<float> second = rg_test::make_tap({{kC5, 0.5, 0.5, 0.4}}, shape);
  x.insert(x.end(), second.begin(), second.end());
  std::string f = dir + "/first.wav";
  ASSERT_EQ(rg_wav_write_float(f.c_str(), x.data(), static_cast<int>(x.size()), 48000), 1);
  Result r = run({"--json", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_GE(l.size(), 3u) << r.out;
  EXPECT_NE(l[0].find("\"snr_db\":null"), std::string::npos) << l[0];
  size_t second_tap = r.out.find("\"event\":\"tap\",\"t\":2.8000");
  ASSERT_NE(second_tap, std::string::npos) << r.out;
  size_t snr = r.out.find("\"snr_db\":", second_tap);
  EXPECT_GT(std::atof(r.out.c_str() + snr + 9), 40.0) << r.out;
}

TEST_F(Cli, ResonatorReadingCarriesItsQ) {
  std::string f = taps_file("r.wav", {{{300.0, 0.5, 0.05}}});
  Result r = run({"--json", "--view", "resonator", f});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("\"q\":");
  ASSERT_NE(at, std::string::npos) << r.out;
  double q = std::atof(r.out.c_str() + at + 4);
  size_t d = r.out.find("\"decay_ms\":");
  ASSERT_NE(d, std::string::npos);
  double decay = std::atof(r.out.c_str() + d + 11);
  EXPECT_NEAR(q, M_PI * 300.0 * decay * 0.001, 0.1);  // Q = π f τ of the one tap
  EXPECT_NEAR(q, M_PI * 300.0 * 50.0 * 0.001, 0.1 * q);
}

// A value outside its setting's range is refused, before any file is read,
// with the option and its range named: measuring at the nearest allowed
// value would answer a question nobody asked. The ends of each range hold.
TEST_F(Cli, OptionsOutsideTheirRangeAreRefused) {
  std::string f = taps_file("a.wav", {{{kC5, 0.9, 0.5}}});  // loud enough for a -3 dB threshold
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--a4", "4400"}, "--a4 4400 is outside 400 to 480"},
      {{"--a4", "399.9"}, "--a4 399.9 is outside 400 to 480"},
      {{"--taps", "0"}, "--taps 0 is outside 1 to 5"},
      {{"--view", "church", "--taps", "9"}, "--taps 9 is outside 1 to 5"},
      {{"--threshold", "-1"}, "--threshold -1 is outside -80 to -3"},
      {{"--threshold", "-100"}, "--threshold -100 is outside -80 to -3"},
      {{"--lock", "C11"}, "--lock C11 is outside C0 to C10 (12 to 132)"},
      {{"--lock", "11"}, "--lock 11 is outside C0 to C10 (12 to 132)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(f);
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_NE(r.err.find("ringora-analyze: " + std::string(c.says) + "\nusage: ringora-analyze"), std::string::npos)
        << r.err;
  }
  Result r = run({"--a4", "480", "--taps", "5", "--threshold", "-3", f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // At A4 = 480 the C5 of A4 = 440 lies 149.4 c above A4.
  EXPECT_NE(r.out.find("tap        523.251 Hz  A\xE2\x99\xAF"
                       "4 +49.4 c"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 taps, 0 readings"), std::string::npos);  // five taps to a reading now
  for (const char* note : {"C0", "132"}) EXPECT_EQ(run({"--lock", note, f}).status, 0) << note;
}

TEST_F(Cli, LockedNoteAndStretchTable) {
  std::string f = taps_file("l.wav", {{{up(kC5, 4), 0.5, 0.5}}});
  std::string table = text_file("s.csv", "Note,Cents\nC5,4\n");
  for (const char* note : {"C5", "c5", "72", "B#4"}) {
    Result r = run({"--lock", note, "--stretch", table, f});
    ASSERT_EQ(r.status, 0) << note << r.err;
    EXPECT_NE(r.out.find("C5 +0.0 c"), std::string::npos) << note << r.out;
  }
  EXPECT_EQ(run({"--lock", "H2", f}).status, 2);
  EXPECT_EQ(run({"--stretch", dir + "/none.csv", f}).status, 2);
}

TEST_F(Cli, SettingsFileIsTheStart) {
  std::string f = taps_file("s.wav", {{{kC5, 0.5, 0.5}}, {{kC5, 0.5, 0.5}}});
  std::string ini = text_file("Ringora.ini", "taps_per_reading=2\na4_hz=442.0\n");
  Result r = run({"--settings", ini, f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 of 2 taps"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C5 \xE2\x88\x92"
                       "7.9 c"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(run({"--settings", dir + "/missing.ini", f}).status, 2);
}

TEST_F(Cli, BadFilesAreNamedAndTheOthersStillRead) {
  std::string good = taps_file("g.wav", {{{kC5, 0.5, 0.5}}});
  std::string junk = text_file("junk.wav", "this is not audio");
  Result r = run({junk, dir + "/missing.wav", good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ringora-analyze: " + junk + ": not a RIFF WAVE file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir + "/missing.wav: "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(good + "  1 taps, 1 readings"), std::string::npos) << r.out;
}

TEST_F(Cli, EveryMessageIsAnEventInOrder) {
  // The clipped third tap is posted first, then the reading that rejects it:
  // one message slot would keep only the second.
  std::string f = taps_file("c.wav", {{{kC5, 0.5, 0.5}}, {{kC5, 0.5, 0.5}}, {{up(kC5, 80), 3.0, 0.5}}}, 48000, true);
  Result r = run({"--taps", "3", f});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t clipped = r.out.find("message    Input overloaded at the strike \xE2\x80\x94 measured the clean ringing");
  size_t rejected = r.out.find("message    2 of 3 taps used: 1 rejected");
  ASSERT_NE(clipped, std::string::npos) << r.out;
  ASSERT_NE(rejected, std::string::npos) << r.out;
  EXPECT_LT(clipped, rejected);
  Result j = run({"--json", "--taps", "3", f});
  EXPECT_NE(j.out.find("\"event\":\"message\",\"t\":8.4300,\"text\":\"Input overloaded"), std::string::npos) << j.out;
}

TEST_F(Cli, SampleRatesOutsideWhatTheEngineMeasuresAreRefused) {
  std::string good = taps_file("g.wav", {{{kC5, 0.5, 0.5}}});
  for (uint32_t rate : {1u, 7999u, 384001u, 200000000u, 4000000000u}) {
    std::string f = write_pcm16_stereo(dir + "/r" + std::to_string(rate) + ".wav", {0.0f, 0.0f}, rate);
    Result r = run({f, good});
    EXPECT_EQ(r.status, 1) << rate;
    EXPECT_EQ(r.err, "ringora-analyze: " + f + ": unsupported sample rate: " + std::to_string(rate) + " Hz\n");
    EXPECT_EQ(r.out.find(f + "  0 taps"), std::string::npos) << r.out;  // no summary: the file was not read
    EXPECT_NE(r.out.find(good + "  1 taps, 1 readings"), std::string::npos) << r.out;
  }
  std::string low = taps_file("low.wav", {{{523.25, 0.5, 0.5}}}, 8000);
  EXPECT_EQ(run({low}).status, 0);
}

TEST_F(Cli, SettingsFileViewHoldsUnlessTheCommandLineGivesOne) {
  std::string f = taps_file("v.wav", {{{kC5, 0.5, 0.5}}, {{kC5, 0.5, 0.5}}});
  std::string multi = text_file("multi.ini", "view=multi\n");
  Result r = run({"--json", "--settings", multi, f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"modes\":["), std::string::npos) << r.out;
  r = run({"--json", "--settings", multi, "--view", "single", f});
  EXPECT_EQ(r.out.find("\"modes\":["), std::string::npos) << r.out;

  // --taps sets the per-reading setting of the view in force.
  std::string reso = text_file("reso.ini", "view=resonator\n");
  r = run({"--json", "--settings", reso, "--taps", "2", f});
  EXPECT_NE(r.out.find("\"used\":2,\"rejected\":0,\"q\":"), std::string::npos) << r.out;

  // A zero byte ends the view line's text without taking the next line.
  std::string zero = text_file("zero.ini", std::string("view=resonator\0junk\nreso_per_reading=2\n", 39));
  r = run({"--json", "--settings", zero, f});
  EXPECT_NE(r.out.find("\"used\":2,\"rejected\":0,\"q\":"), std::string::npos) << r.out;

  // A struck-metal view of the settings file, with its kind.
  r = run({"--json", "--settings", text_file("bell.ini", "view=metals\nmetal_kind=2\n"), f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"event\":\"strike\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"nominal_hz\":"), std::string::npos) << r.out;

  struct Case {
    const char* ini;
    std::string says;
  };
  const Case refused[] = {
      {"view=reference\n", "the view in " + dir + "/refused.ini is not one this command reads"},
  };
  for (const Case& c : refused) {
    r = run({"--settings", text_file("refused.ini", c.ini), f});
    EXPECT_EQ(r.status, 2) << c.ini;
    EXPECT_NE(r.err.find("ringora-analyze: " + c.says + "\nusage: ringora-analyze"), std::string::npos) << r.err;
    EXPECT_EQ(run({"--settings", dir + "/refused.ini", "--view", "single", f}).status, 0) << c.ini;
  }
}

TEST_F(Cli, UnreadableSettingsOrStretchFileIsAUsageError) {
  std::string f = taps_file("u.wav", {{{kC5, 0.5, 0.5}}});
  struct Case {
    const char* option;
    std::string file;
    std::string says;
  };
  const Case cases[] = {
      {"--settings", dir, "cannot read the settings file " + dir + ": Is a directory"},
      {"--settings", dir + "/none.ini",
       "cannot read the settings file " + dir + "/none.ini: No such file or directory"},
      {"--stretch", dir, "cannot read the stretch table " + dir + ": Is a directory"},
      {"--stretch", dir + "/none.csv", "cannot read the stretch table " + dir + "/none.csv: No such file or directory"},
      {"--stretch", text_file("empty.csv", "Note,Cents\n"), "no note in the stretch table " + dir + "/empty.csv"},
  };
  for (const Case& c : cases) {
    Result r = run({c.option, c.file, f});
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ringora-analyze: " + c.says + "\nusage: ringora-analyze"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, NamesThatAreNoUtf8PrintWithReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"bad\xFF\xFE.wav", "bad" + fffd + fffd + ".wav"},
      {"cut\xC3.wav", "cut" + fffd + ".wav"},
      {"over\xC0\xAF.wav", "over" + fffd + fffd + ".wav"},               // over-long "/"
      {"half\xED\xA0\x80.wav", "half" + fffd + fffd + fffd + ".wav"},    // a surrogate
      {"caf\xC3\xA9 \xE2\x99\xAF.wav", "caf\xC3\xA9 \xE2\x99\xAF.wav"},  // valid: kept
  };
  for (const Case& c : cases) {
    std::string f = taps_file(c.name.c_str(), {{{kC5, 0.5, 0.5}}});
    std::string shown = dir + "/" + c.shown;
    Result j = run({"--json", f});
    ASSERT_EQ(j.status, 0) << j.err;
    for (const std::string& line : j.lines()) EXPECT_EQ(line.rfind("{\"file\":\"" + shown + "\",", 0), 0u) << line;
    Result t = run({f});
    for (const std::string& line : t.lines()) EXPECT_EQ(line.rfind(shown + "  ", 0), 0u) << line;
  }
}

TEST_F(Cli, ALongPathKeepsItsWholeTextLine) {
  std::string sub;
  for (int i = 0; i < 3; ++i) {
    sub += "/" + std::string(200, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir((dir + sub).c_str(), 0700), 0);
  }
  std::string f = taps_file((sub.substr(1) + "/t.wav").c_str(), {{{kC5, 0.5, 0.5}}});
  ASSERT_GT(f.size(), 600u);
  Result r = run({f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_EQ(l.size(), 4u) << r.out;
  EXPECT_EQ(l[2], f + "  0.300 s  reading    523.251 Hz  C5 +0.0 c  spread 0.00 c  1 of 1 taps");
  EXPECT_EQ(l[3], f + "  1 taps, 1 readings");

  // The held note's and the timpani strike's lines are whole too.
  std::string held = held_file((sub.substr(1) + "/h.wav").c_str(), 1.0, [](double) { return 440.0; });
  Result h = run({"--view", "sustained", held});
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.lines()[0], held + "  0.500 s  live       440.000 Hz  A4 +0.0 c  spread 0.00 c");
  rg_test::timpani_shape ts;
  const std::vector<float> x = rg_test::timpani_take(ts, 48000, 0.5, 4.0);
  const std::string timp = dir + sub + "/t2.wav";
  ASSERT_EQ(rg_wav_write_float(timp.c_str(), x.data(), int(x.size()), 48000), 1);
  Result t = run({"--view", "timpani", timp});
  ASSERT_EQ(t.status, 0) << t.err;
  std::vector<std::string> strikes;
  for (const std::string& line : t.lines())
    if (line.find("  strike     ") != std::string::npos) strikes.push_back(line);
  ASSERT_FALSE(strikes.empty()) << t.out;
  for (const std::string& line : strikes) {
    EXPECT_EQ(line.rfind(timp + "  ", 0), 0u) << line;
    EXPECT_NE(line.find(" overtone"), std::string::npos) << line;  // its last part
  }
}

TEST_F(Cli, TimpaniStrikesAreStrikeEventsWithTheirParts) {
  // Two strikes of D3 2 s apart, the second gliding down 30 cents, then a
  // rim knock once they have died away.
  const double fs = 44100, d3 = 146.832;
  std::vector<float> x = rg_test::white_noise(int(7.5 * fs), 3e-4, 5);
  rg_test::timpani_shape s;
  s.f0_hz = d3;
  s.tau_s = 0.5;
  rg_test::add_timpani(x, int(0.5 * fs), s, fs);
  s.glide_cents = 30;
  rg_test::add_timpani(x, int(2.5 * fs), s, fs);
  const std::vector<float> knock = rg_test::white_noise(200, 0.15, 9);
  for (int i = 0; i < 200; ++i) x[std::size_t(6.0 * fs) + std::size_t(i)] += knock[std::size_t(i)];
  const std::string f = dir + "/timp.wav";
  ASSERT_EQ(rg_wav_write_float(f.c_str(), x.data(), int(x.size()), fs), 1);

  Result r = run({"--json", "--view", "timpani", f});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> strikes, messages;
  for (const std::string& l : r.lines()) {
    if (l.find("\"event\":\"strike\"") != std::string::npos) strikes.push_back(l);
    if (l.find("\"event\":\"message\"") != std::string::npos) messages.push_back(l);
    EXPECT_EQ(l.find("nan"), std::string::npos) << l;
  }
  // Each strike twice: at its reading, and again once its sustain is read;
  // t is where the strike was found, within a 5 ms block of its onset.
  ASSERT_EQ(strikes.size(), 4u) << r.out;
  for (int k = 0; k < 4; ++k) {
    const std::string& l = strikes[std::size_t(k)];
    const double t = std::atof(l.c_str() + l.find("\"t\":") + 4);
    EXPECT_NEAR(t, k < 2 ? 0.5 : 2.5, 0.006) << l;
    EXPECT_NE(l.find(k % 2 ? "\"sustain_hz\":146.8" : "\"sustain_hz\":null"), std::string::npos) << l;
    EXPECT_NE(l.find("\"partners\":3,\"note\":\"D3\",\"midi\":50,\"cents\":"), std::string::npos) << l;
    for (const char* key : {"strike_reading_hz", "attack_hz", "middle_hz", "principal_hz"})
      EXPECT_NE(l.find(std::string("\"") + key + "\":14"), std::string::npos) << key << " " << l;
  }
  EXPECT_NE(strikes[0].find("\"strike_reading_hz\":146.83"), std::string::npos) << strikes[0];
  // The glide shows in the second strike's attack.
  EXPECT_NE(strikes[2].find("\"attack_hz\":148."), std::string::npos) << strikes[2];
  ASSERT_EQ(messages.size(), 1u) << r.out;
  EXPECT_NE(messages[0].find("No timpani note found (its overtones are missing) \xE2\x80\x94 strike again"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(r.out.find("\"event\":\"summary\",\"t\":7.5000,\"taps\":3,\"readings\":2,"), std::string::npos) << r.out;

  r = run({"--view", "timpani", f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  strike     146.83"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  sustain " RG_ELLIPSIS "  3 overtones\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(f + "  3 taps, 2 readings"), std::string::npos) << r.out;
}

// A value of one JSON line, as printed: the text after "key": up to the next
// comma or brace ("" when the key is not there).
std::string json_field(const std::string& line, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  size_t a = line.find(k);
  if (a == std::string::npos) return "";
  a += k.size();
  return line.substr(a, line.find_first_of(",}", a) - a);
}

// A scripted drum of five lugs tuned through the engine, two taps a reading, with a
// knock and a rod on the way: the recording measured again by the command
// gives the same readings, each given to the lug the workflow chose, and
// ends with the drum done.
TEST_F(Cli, DrumViewReadsARecordingAsTheUserTappedIt) {
  std::unique_ptr<rg_app> app = std::make_unique<rg_app>();
  ASSERT_TRUE(rg_app_init(app.get(), rg_test::drum_walk::kRate));
  app->settings.view = RG_VIEW_DRUM;
  app->settings.drum_per_reading = 2;
  rg_app_apply_settings(app.get());
  rg_app_drum_advance(app.get());
  app->settings.drum_lugs = 5;
  rg_test::drum_walk walk(app.get(), rg_test::make_drum(5, 200, up(200, 120), 25), 7);
  walk.knock();
  while (walk.step(400))
    if (walk.steps() == 5) walk.rod();
  ASSERT_EQ(rg_app_drum_phase(app.get()), 6) << walk.steps();
  rg_app_free(app.get());
  const std::string path = dir + "/drum.wav";
  const std::vector<float>& x = walk.recording();
  ASSERT_EQ(rg_wav_write_float(path.c_str(), x.data(), static_cast<int>(x.size()), rg_test::drum_walk::kRate), 1);

  // The lug count comes from a settings file, as the program keeps it.
  const std::string ini = text_file("drum.ini", "drum_lugs=5\n");
  Result r = run({"--settings", ini, "--view", "drum", "--taps", "2", "--json", path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> readings;
  bool knock = false, rod = false;
  std::string first, last;
  for (const std::string& l : r.lines()) {
    if (json_field(l, "event") == "\"reading\"") {
      readings.push_back(json_field(l, "freq_hz"));
      if (first.empty()) first = l;
      last = l;
    }
    knock = knock || l.find("Ignored a knock") != std::string::npos;
    rod = rod || l.find("Ignored: no lug tone from ") != std::string::npos;
  }
  std::vector<std::string> expected;
  for (double f : walk.readings()) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", f);
    expected.push_back(b);
  }
  EXPECT_EQ(readings, expected);
  EXPECT_TRUE(knock);
  EXPECT_TRUE(rod);
  EXPECT_EQ(json_field(first, "tapped"), "\"centre\"");
  EXPECT_EQ(json_field(first, "phase"), "1");
  EXPECT_EQ(json_field(last, "tapped"), "\"lug\"");
  EXPECT_EQ(json_field(last, "head"), "\"resonant\"");
  EXPECT_EQ(json_field(last, "phase"), "6");

  // The text form says the same in a line a reader takes in at a glance.
  r = run({"--settings", ini, "--view", "drum", "--taps", "2", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> l = r.lines();
  std::vector<std::string> said;
  for (const std::string& line : l)
    if (line.find("  reading  ") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), expected.size());
  EXPECT_NE(said.front().find("2 of 2 taps  centre hit, phase 1"), std::string::npos) << said.front();
  EXPECT_NE(said.back().find(" resonant, phase 6"), std::string::npos) << said.back();
}

TEST_F(Cli, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "no WAV file given"},
      {{"--view", "piano", "x.wav"}, "unknown view piano"},
      {{"--frobnicate", "x.wav"}, "unknown option --frobnicate"},
      {{"--a4"}, "--a4 needs a value"},
      {{"--a4", "nan", "x.wav"}, "--a4 needs a frequency in Hz, not nan"},
      {{"--taps", "2.5", "x.wav"}, "--taps needs a whole number, not 2.5"},
      {{"--jobs", "0", "x.wav"}, "--jobs needs a whole number from 1 to 256, not 0"},
      {{"--jobs", "1.5", "x.wav"}, "--jobs needs a whole number from 1 to 256, not 1.5"},
      {{"--jobs", "257", "x.wav"}, "--jobs needs a whole number from 1 to 256, not 257"},
      {{"--channel", "0", "x.wav"}, "--channel needs a channel number from 1 to 65535, not 0"},
      {{"--files-from", "/nonexistent/list", "x.wav"},
       "cannot read the list of files /nonexistent/list: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: ringora-analyze"), std::string::npos);
  }
  Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("ringora-analyze ", 0), 0u);
  EXPECT_EQ(run({"--help"}).status, 0);
}

// Struck metal: one strike event per strike, with the reading it leaves.
std::vector<rg_test::partial> church_bell(double nominal) {
  return {{nominal / 4, 0.08, 2.0},        {nominal / 2, 0.08, 1.5}, {nominal * 0.6, 0.08, 1.2},
          {nominal * 0.75, 0.04, 1.0},     {nominal, 0.12, 1.0},     {nominal * 1.5, 0.04, 0.7},
          {up(nominal * 2, 20), 0.04, 0.6}};
}

TEST_F(Cli, StrikesOfAChurchBell) {
  std::string f = taps_file("bell.wav", {church_bell(800), church_bell(up(800, 4))});
  Result r = run({"--view", "church", "--taps", "2", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_EQ(l.size(), 5u) << r.out;
  // Each strike's early value, half a second after its onset, comes first.
  EXPECT_EQ(l[0], f + "  0.300 s  early      400.000 Hz  G4 +35.0 c  strike note  at 0.800 s");
  EXPECT_EQ(l[1], f + "  0.300 s  strike     400.000 Hz  G4 +35.0 c  strike note"
                      "  modes 200.0 400.0 480.0 600.0 800.0 Hz  1 of 1 strikes");
  EXPECT_EQ(l[2], f + "  3.100 s  early      400.925 Hz  G4 +39.0 c  strike note  at 3.600 s");
  EXPECT_EQ(l[3], f + "  3.100 s  strike     400.462 Hz  G4 +37.0 c  strike note"
                      "  modes 200.2 400.5 480.6 600.7 800.9 Hz  2 of 2 strikes");
  EXPECT_EQ(l[4], f + "  2 taps, 1 readings");
}

TEST_F(Cli, StrikeEventsInJson) {
  const double note = 293.6647679174076;  // D4
  std::string f = taps_file("pan.wav", {{{note, 0.15, 1.5}, {note * 2, 0.08, 1.0}, {note * 3, 0.04, 0.7}}});
  Result r = run({"--json", "--view", "pan", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_EQ(l.size(), 3u) << r.out;
  EXPECT_EQ(l[0].rfind("{\"file\":\"" + f + "\",\"event\":\"early\",\"t\":0.3000,\"freq_hz\":293.6", 0), 0u) << l[0];
  EXPECT_NE(l[0].find(",\"note\":\"D4\",\"midi\":62,\"cents\":"), std::string::npos) << l[0];
  EXPECT_NE(l[0].find(",\"at\":0.8000}"), std::string::npos) << l[0];
  const std::string& e = l[1];
  EXPECT_EQ(e.rfind("{\"file\":\"" + f +
                        "\",\"event\":\"strike\",\"t\":0.3000,\"counted\":true,\"strikes\":1,"
                        "\"used\":1,\"rejected\":0,\"complete\":true,\"modes\":[{\"freq_hz\":293.66",
                    0),
            0u)
      << e;
  EXPECT_NE(e.find(",\"strikes\":1,\"note\":\"D4\",\"cents\":0.00"), std::string::npos) << e;
  EXPECT_NE(e.find("],\"strike_note_hz\":293.66"), std::string::npos) << e;
  EXPECT_NE(e.find(",\"note_hz\":293.66"), std::string::npos) << e;
  EXPECT_NE(e.find(",\"octave_hz\":587.32"), std::string::npos) << e;
  EXPECT_NE(e.find(",\"twelfth_hz\":880.99"), std::string::npos) << e;
  EXPECT_NE(e.find(",\"double_octave_hz\":null,\"heard_hz\":293.66"), std::string::npos) << e;
  EXPECT_NE(e.find(",\"note\":\"D4\",\"midi\":62,\"cents\":0.00"), std::string::npos) << e;
  EXPECT_EQ(e.find("nan"), std::string::npos);
  EXPECT_EQ(l[2], "{\"file\":\"" + f + "\",\"event\":\"summary\",\"t\":2.8000,\"taps\":1,\"readings\":1" +
                      default_basis("pan"));
}

TEST_F(Cli, PlatesWithoutAReadingPrintNull) {
  // Two strikes that disagree by a semitone and a half: the reading has no
  // shared modes and no heard pitch, and says so.
  std::string f = taps_file("plate.wav", {{{500, 0.2, 1.0}}, {{up(500, 150), 0.2, 1.0}}});
  Result r = run({"--json", "--view", "plates", "--taps", "2", f});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t second = r.out.find("\"t\":3.1000,\"counted\":true,\"strikes\":2,\"used\":0");
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"complete\":true,\"modes\":[],\"strike_note_hz\":null,\"heard_hz\":null,\"note\":null,"
                       "\"midi\":null,\"cents\":null,\"heard_alt_hz\":null,\"heard_alt_note\":null,"
                       "\"heard_alt_cents\":null,\"heard_ambiguous\":false,\"heard_alt_modes\":null}",
                       second),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"text\":\"The strikes disagree (more than 50 cents apart)"), std::string::npos) << r.out;
  Result t = run({"--view", "plates", "--taps", "2", f});
  EXPECT_NE(t.out.find("strike     no heard pitch  the strikes disagree"), std::string::npos) << t.out;
}

// A split partial: the latest strike's beating pair, both components and
// the beat period, on the shared mode it belongs to; a mode that rang as one
// tone has nulls there.
TEST_F(Cli, ASplitPartialShowsInTheStrikeEvent) {
  std::vector<rg_test::partial> bell = church_bell(800);
  bell.push_back({401.0, 0.08 * 0.63, 1.5});  // the prime split by 1 Hz, 4 dB down
  std::string f = taps_file("split.wav", {bell});
  Result r = run({"--json", "--view", "church", f});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string e = r.lines()[1];  // after the early value;
  const size_t prime = e.find("{\"freq_hz\":400.");
  ASSERT_NE(prime, std::string::npos) << e;
  const std::string mode = e.substr(prime, e.find('}', prime) - prime + 1);
  EXPECT_NE(mode.find(",\"split_hz\":401."), std::string::npos) << mode;
  EXPECT_NE(mode.find(",\"split_db\":-4."), std::string::npos) << mode;
  EXPECT_NE(mode.find(",\"beat_s\":1.0"), std::string::npos) << mode;
  const size_t hum = e.find("{\"freq_hz\":200.");
  ASSERT_NE(hum, std::string::npos) << e;
  EXPECT_NE(e.find("\"split_hz\":null,\"split_db\":null,\"split_decay_ms\":null,\"beat_s\":null}", hum),
            std::string::npos)
      << e;
  Result t = run({"--view", "church", f});
  EXPECT_NE(t.out.find("  split 400.0/401.0 Hz beat 1.0 s"), std::string::npos) << t.out;
}

// The heard pitch's alternative, and whether it is as likely as the pitch
// itself ("ambiguous"), as the plates view gives them.
TEST_F(Cli, TheHeardPitchsAlternative) {
  struct row {
    std::vector<rg_test::partial> modes;
    std::vector<const char*> json;
    const char* text;
  };
  const row rows[] = {
      // A missing fundamental: 200 Hz is heard, 400 Hz with its octave might be.
      {{{400, 0.1, 1.2}, {600, 0.1, 1.2}, {800, 0.1, 1.2}},
       {",\"heard_hz\":200.0000", ",\"heard_alt_hz\":400.0000", ",\"heard_alt_note\":\"G4\",\"heard_alt_cents\":34.99",
        ",\"heard_ambiguous\":false,\"heard_alt_modes\":[1,3]}"},
       "  200.000 Hz  G3 +35.0 c  heard  modes 400.0 600.0 800.0 Hz  1 of 1 strikes  also: G4 +35.0 c, on mode 1"},
      // A faint mode under a strong octave: either may be heard.
      {{{500, 0.01, 1.2}, {1000, 0.2, 1.2}},
       {",\"heard_hz\":500.0000", ",\"heard_alt_hz\":1000.0000", ",\"heard_ambiguous\":true,\"heard_alt_modes\":[2]}"},
       "  ambiguous " DOT " also: B5 +21.3 c, on mode 2"},
      // One mode: no alternative.
      {{{440, 0.1, 1.2}},
       {",\"heard_alt_hz\":null,\"heard_alt_note\":null,\"heard_alt_cents\":null,\"heard_ambiguous\":false,"
        "\"heard_alt_modes\":null}"},
       "  440.000 Hz  A4 +0.0 c  heard  modes 440.0 Hz  1 of 1 strikes"},
  };
  for (const row& rw : rows) {
    std::string f = taps_file("plate.wav", {rw.modes});
    Result r = run({"--json", "--view", "plates", f});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string e = r.lines()[1];
    for (const char* part : rw.json) EXPECT_NE(e.find(part), std::string::npos) << part << "\n" << e;
    Result t = run({"--view", "plates", f});
    const std::string line = t.lines()[1];
    EXPECT_NE(line.find(rw.text), std::string::npos) << line;
    if (rw.json.size() == 1) {
      EXPECT_EQ(line.find("also"), std::string::npos) << line;
    }
  }
}

// The values of a field in the JSON lines of one event.
std::vector<double> field(const Result& r, const char* event, const char* name) {
  std::vector<double> v;
  const std::string tag = std::string("\"event\":\"") + event + "\"";
  const std::string key = std::string("\"") + name + "\":";
  for (const std::string& l : r.lines()) {
    if (l.find(tag) == std::string::npos) continue;
    size_t at = l.find(key);
    v.push_back(at == std::string::npos ? NAN : std::atof(l.c_str() + at + key.size()));
  }
  return v;
}

TEST_F(Cli, SustainedToneGivesLiveEvents) {
  std::string f = held_file("held.wav", 2.0, [](double) { return 440.0; });
  Result r = run({"--view", "sustained", f});
  ASSERT_EQ(r.status, 0) << r.err;
  auto l = r.lines();
  ASSERT_GE(l.size(), 2u) << r.out;
  // The tone starts at 0.3 s; the second hop of it holds enough to read.
  EXPECT_EQ(l[0], f + "  0.500 s  live       440.000 Hz  A4 +0.0 c  spread 0.00 c");
  EXPECT_EQ(l.back(), f + "  0 taps, 0 readings");

  Result j = run({"--json", "--view", "sustained", f});
  ASSERT_EQ(j.status, 0) << j.err;
  // The first value, to a millionth of its frequency: its digits are the
  // analysis's, the record's layout the tool's.
  const std::string first = j.lines()[0];
  EXPECT_EQ(first.rfind("{\"file\":\"" + f + "\",\"event\":\"live\",\"t\":0.5000,\"shown_hz\":", 0), 0u) << first;
  EXPECT_NE(first.find(",\"note\":\"A4\",\"cents\":"), std::string::npos) << first;
  EXPECT_NE(first.find(",\"spread_c\":0.0000}"), std::string::npos) << first;
  ASSERT_FALSE(field(j, "live", "shown_hz").empty());
  EXPECT_NEAR(field(j, "live", "shown_hz")[0], 440.0, 440e-6);
  // Every hop of the steady tone shows A4 at 0 cents.
  for (double c : field(j, "live", "cents")) EXPECT_NEAR(c, 0.0, 0.01);
}

TEST_F(Cli, LiveEventsFollowTheShownValue) {
  struct Case {
    const char* settings;
    double spacing_s;  // between events while the note rises slowly
  };
  // The last case takes the view from the settings file.
  const Case cases[] = {{"live_display_ms=100\n", 0.1},
                        {"live_display_ms=500\n", 0.5},
                        {"live_display_ms=1000\n", 1.0},
                        {"view=sustained\nlive_display_ms=250\n", 0.2}};
  std::string f = held_file("rise.wav", 4.0, [](double t) { return 440.0 * std::exp2(10.0 * t / 1200.0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    std::vector<std::string> args = {"--json", "--settings", text_file("s.ini", c.settings), f};
    if (!std::strstr(c.settings, "view=")) args.insert(args.begin(), {"--view", "sustained"});
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> t = field(r, "live", "t");
    ASSERT_GE(t.size(), 3u) << r.out;
    EXPECT_NEAR(t[0], 0.5, 1e-9);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], c.spacing_s, 1e-6) << i;
    std::vector<double> spread = field(r, "live", "spread_c");
    EXPECT_GT(spread.back(), 0.1);  // the rise shows as spread
  }
}

TEST_F(Cli, LiveEventsOfAGlideAndOfBadSound) {
  // 1 s of C5, then 60 cents higher: the last value is the new pitch.
  std::string step = held_file("step.wav", 2.0, [](double t) { return t < 1.0 ? kC5 : up(kC5, 60); });
  Result r = run({"--json", "--view", "sustained", step});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> cents = field(r, "live", "cents");
  ASSERT_GE(cents.size(), 2u);
  EXPECT_NEAR(cents.front(), 0.0, 0.05);
  EXPECT_NEAR(cents.back(), -40.0, 0.05);  // C5 + 60 c is C#5 - 40 c
  EXPECT_NE(r.out.find("\"note\":\"C\xE2\x99\xAF"
                       "5\""),
            std::string::npos)
      << r.out;

  // Noise may pass for a tone now and then; a clipped tone is never a clear
  // one. Neither gives a number that is not one.
  std::vector<float> noise = rg_test::white_noise(96000, 0.1, 5);
  std::vector<float> clipped = rg_test::held_tone(
      48000, 2.0, [](double) { return 440.0; }, [](double) { return 2.0; });
  for (float& v : clipped) v = std::max(-1.0f, std::min(1.0f, v));
  struct Case {
    const char* name;
    const std::vector<float>& x;
    bool none;
  };
  for (const Case& c : {Case{"noise.wav", noise, false}, Case{"clipped.wav", clipped, true}}) {
    std::string path = dir + "/" + c.name;
    ASSERT_EQ(rg_wav_write_float(path.c_str(), c.x.data(), static_cast<int>(c.x.size()), 48000), 1);
    Result b = run({"--json", "--view", "sustained", path});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out.find("nan"), std::string::npos) << b.out;
    EXPECT_EQ(b.out.find("inf"), std::string::npos) << b.out;
    std::vector<double> shown = field(b, "live", "shown_hz");
    for (double v : shown) EXPECT_TRUE(std::isfinite(v) && v > 0) << c.name;
    if (c.none) {
      EXPECT_TRUE(shown.empty()) << c.name << b.out;
    }
  }
}

}  // namespace

// The set of files as a CSV and a tuning chart.

// RFC 4180 records: fields split at commas outside quotes, a doubled quote
// inside quotes one quote, each record ended by CRLF.
std::vector<std::vector<std::string>> parse_csv(const std::string& s, bool* crlf) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  *crlf = true;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' || c == '\n') {
      if (c == '\n' || i + 1 >= s.size() || s[i + 1] != '\n') *crlf = false;
      if (c == '\r') ++i;
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// A well-formedness check of XML as the chart writes it: a declaration,
// elements that nest and close, attribute values in quotes, only the five
// predefined entities and numeric references, no markup characters loose
// in text. Empty when well formed, else what is wrong and where.
std::string xml_fault(const std::string& x) {
  std::vector<std::string> open;
  size_t i = 0;
  auto fail = [&](const std::string& what) { return what + " at byte " + std::to_string(i); };
  auto entity = [&](size_t at) {
    const size_t end = x.find(';', at);
    if (end == std::string::npos || end - at > 10) return false;
    const std::string e = x.substr(at + 1, end - at - 1);
    return e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos" ||
           (e.size() > 1 && e[0] == '#' && e.find_first_not_of("0123456789", 1) == std::string::npos);
  };
  auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_';
  };
  if (x.rfind("<?xml ", 0) != 0) return "no XML declaration";
  i = x.find("?>") + 2;
  bool root_seen = false;
  while (i < x.size()) {
    if (x[i] == '&') {
      if (!entity(i)) return fail("bad entity");
      ++i;
      continue;
    }
    if (x[i] == '>') return fail("a loose >");
    if (x[i] != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(x[i]))) return fail("text outside the root");
      ++i;
      continue;
    }
    if (x.compare(i, 4, "<!--") == 0) {
      i = x.find("-->", i);
      if (i == std::string::npos) return "an unclosed comment";
      i += 3;
      continue;
    }
    const bool closing = x[i + 1] == '/';
    size_t p = i + (closing ? 2 : 1);
    const size_t n0 = p;
    while (p < x.size() && name_char(x[p])) ++p;
    const std::string name = x.substr(n0, p - n0);
    if (name.empty()) return fail("an element without a name");
    if (closing) {
      if (open.empty() || open.back() != name) return fail("</" + name + "> closes nothing open");
      open.pop_back();
      if (x[p] != '>') return fail("a bad end tag");
      i = p + 1;
      continue;
    }
    if (open.empty() && root_seen) return fail("a second root");
    root_seen = true;
    std::vector<std::string> attrs;
    for (;;) {
      while (p < x.size() && std::isspace(static_cast<unsigned char>(x[p]))) ++p;
      if (p >= x.size()) return "an unclosed tag";
      if (x[p] == '>' || (x[p] == '/' && x[p + 1] == '>')) break;
      const size_t a0 = p;
      while (p < x.size() && name_char(x[p])) ++p;
      const std::string a = x.substr(a0, p - a0);
      if (a.empty() || x[p] != '=' || (x[p + 1] != '"' && x[p + 1] != '\'')) return fail("a bad attribute in <" + name);
      if (std::find(attrs.begin(), attrs.end(), a) != attrs.end()) return fail("attribute " + a + " twice");
      attrs.push_back(a);
      const char q = x[p + 1];
      const size_t end = x.find(q, p + 2);
      if (end == std::string::npos) return fail("an unclosed attribute value");
      for (size_t k = p + 2; k < end; ++k) {
        if (x[k] == '<') return fail("< in an attribute value");
        if (x[k] == '&' && !entity(k)) return fail("bad entity in an attribute value");
      }
      p = end + 1;
    }
    if (x[p] == '/') {
      i = p + 2;
    } else {
      open.push_back(name);
      i = p + 1;
    }
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return root_seen ? "" : "no root element";
}

// The markers of a chart: where each <g class="CLASS"> is translated to.
struct Point {
  double x, y;
};
std::vector<Point> placed(const std::string& svg, const std::string& cls) {
  std::vector<Point> v;
  const std::string key = "<g class=\"" + cls + "\" transform=\"translate(";
  for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    Point p{};
    std::sscanf(svg.c_str() + at + key.size(), "%lf,%lf", &p.x, &p.y);
    v.push_back(p);
  }
  return v;
}

// A marimba bar: the fundamental and its first two overtones near two and
// a bit over three octaves up, each given in cents from its ideal.
std::vector<rg_test::partial> bar(double f, double mode2_c = 0, double mode3_c = 0) {
  return {{f, 0.5, 0.6}, {up(f * 4, mode2_c), 0.25, 0.3}, {up(f * std::exp2(40 / 12.0), mode3_c), 0.12, 0.15}};
}

struct Set : Cli {
  std::string csv = dir + "/set.csv", svg = dir + "/set.svg";
  Result analyse(std::vector<std::string> args) {
    args.insert(args.begin(), {"--csv", csv, "--chart", svg});
    return run(args);
  }
};

TEST_F(Set, CsvOfThreeFilesWithTheirModes) {
  std::string odd = taps_file("bar 3, \"the long one\".wav", {bar(up(kC5, 2), -30, 15)});
  std::string plain = taps_file("c5.wav", {bar(up(kC5, -4))});
  std::string quiet = text_file("not-a-wav.wav", "nothing here");
  Result r = analyse({"--view", "multi", "--taps", "1", plain, odd, quiet});
  EXPECT_EQ(r.status, 1) << r.err;  // one file could not be read
  const std::string text = rg_test::read_file(csv);
  bool crlf = false;
  auto rows = parse_csv(text, &crlf);
  EXPECT_TRUE(crlf) << text;
  ASSERT_EQ(rows.size(), 4u) << text;
  const std::vector<std::string> header = {"file",          "freq_hz",     "note",        "cents",      "mode1_hz",
                                           "mode1_note",    "mode1_cents", "mode1_ratio", "mode2_hz",   "mode2_note",
                                           "mode2_cents",   "mode2_ratio", "mode3_hz",    "mode3_note", "mode3_cents",
                                           "mode3_ratio",   "status",      "why",         "a4_hz",      "stretch",
                                           "stretch_table", "view",        "version"};
  EXPECT_EQ(rows[0], header);
  // The name with a comma and quotes goes in quotes, its quotes doubled.
  EXPECT_NE(text.find("\r\n\"" + dir + "/bar 3, \"\"the long one\"\".wav\","), std::string::npos) << text;
  struct Want {
    std::string file, note;
    double cents, mode2_cents, mode2_ratio, mode3_cents;
  };
  // Mode 2 two octaves up is C7, mode 3 forty semitones up E8.
  const Want want[] = {{plain, "C5", -4, -4, 4.0, -4}, {odd, "C5", 2, 2 - 30, 4.0 * std::exp2(-30 / 1200.0), 2 + 15}};
  for (size_t k = 0; k < 2; ++k) {
    const auto& row = rows[k + 1];
    const Want& w = want[k];
    ASSERT_EQ(row.size(), header.size()) << text;
    EXPECT_EQ(row[0], w.file);
    EXPECT_EQ(row[2], w.note);
    EXPECT_NEAR(std::atof(row[3].c_str()), w.cents, 0.05) << row[3];
    EXPECT_NEAR(std::atof(row[1].c_str()), up(kC5, w.cents), 0.01);
    EXPECT_EQ(row[4], row[1]);  // mode 1 is the reading's own pitch
    EXPECT_EQ(row[7], "1.0000");
    EXPECT_NEAR(std::atof(row[11].c_str()), w.mode2_ratio, 2e-4) << row[11];
    EXPECT_EQ(row[9], "C7");
    EXPECT_NEAR(std::atof(row[10].c_str()), w.mode2_cents, 0.1) << row[10];
    EXPECT_EQ(row[13], "E8");
    EXPECT_NEAR(std::atof(row[14].c_str()), w.mode3_cents, 0.2) << row[14];
    EXPECT_EQ(std::vector<std::string>(row.begin() + 16, row.end()),
              (std::vector<std::string>{"read", "", "440.0", "off", "", "multi", RG_VERSION}));
  }
  // The file that could not be read: its name, no reading, and why.
  ASSERT_EQ(rows[3].size(), header.size()) << text;
  EXPECT_EQ(rows[3][0], quiet);
  for (size_t c = 1; c < 16; ++c) EXPECT_EQ(rows[3][c], "") << c;
  EXPECT_EQ(rows[3][16], "not readable");
  EXPECT_EQ(rows[3][17], "not a RIFF WAVE file");
}

// The chart's cents scale, from its in-tune band: the band's middle is 0 c
// and its height 2 c.
struct Scale {
  double zero = 0, per_cent = 0;
};
Scale cents_scale(const std::string& svg) {
  Scale s;
  const size_t at = svg.find("<rect id=\"in-tune\"");
  if (at == std::string::npos) return s;
  double y = 0, h = 0;
  std::sscanf(svg.c_str() + svg.find(" y=\"", at) + 4, "%lf", &y);
  std::sscanf(svg.c_str() + svg.find(" height=\"", at) + 9, "%lf", &h);
  s.zero = y + h / 2;
  s.per_cent = h / 2;
  return s;
}

// rsvg-convert of a chart to PNG; "" when it went well, else why.
std::string render(const std::string& svg, const std::string& png) {
  const std::string cmd = "rsvg-convert -o '" + png + "' '" + svg + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "cannot start rsvg-convert";
  std::string said;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) said += buf;
  const int rc = pclose(p);
  struct stat st {};
  if (rc != 0 || stat(png.c_str(), &st) != 0 || st.st_size == 0) return "rsvg-convert failed: " + said;
  return said;  // a warning is a fault too
}
bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// A chromatic octave of marimba bars, C5 to C6, each with known errors of
// its fundamental and its two overtones; one more file without a tone.
TEST_F(Set, ChartOfAChromaticOctave) {
  const double fund_c[13] = {0.4, -3.0, 1.5, 6.0, -0.8, -12.0, 2.5, 0.0, -5.5, 9.0, -1.5, 3.5, -0.2};
  const double mode2_c[13] = {2, -8, 5, 12, -3, -20, 6, -2, -10, 15, -4, 8, 1};
  const double mode3_c[13] = {-5, -14, 3, 20, -8, -30, 10, -6, -18, 25, -9, 12, -3};
  std::vector<std::string> args = {"--view", "multi", "--taps", "1"};
  // Named in an order that is not the pitches', so the chart must sort them.
  for (int k = 12; k >= 0; --k) {
    char name[32];
    std::snprintf(name, sizeof name, "bar-%02d.wav", k + 1);
    args.push_back(taps_file(name, {bar(up(kC5 * std::exp2(k / 12.0), fund_c[k]), mode2_c[k], mode3_c[k])}));
  }
  std::vector<float> quiet(48000, 0.0f);
  const std::string cracked = dir + "/bar-14 <cracked> & quiet.wav";
  ASSERT_EQ(rg_wav_write_float(cracked.c_str(), quiet.data(), static_cast<int>(quiet.size()), 48000), 1);
  args.push_back(cracked);
  Result r = analyse(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string s = rg_test::read_file(svg);
  ASSERT_EQ(xml_fault(s), "") << s;
  EXPECT_NE(s.find("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\""), std::string::npos);
  EXPECT_NE(s.find("Tuning chart \xE2\x80\x94 Bar tune \xE2\x80\x94 Multi-tone \xE2\x80\x94 20"), std::string::npos);

  // Three markers per bar, in pitch order, each at the height its cents give.
  const std::vector<Point> marks = placed(s, "marker");
  ASSERT_EQ(marks.size(), 39u);
  const Scale scale = cents_scale(s);
  ASSERT_GT(scale.per_cent, 0);
  for (int k = 0; k < 13; ++k) {
    // Drawn higher modes first: mode 3, mode 2, the fundamental.
    const double want[3] = {mode3_c[k] + fund_c[k], mode2_c[k] + fund_c[k], fund_c[k]};
    for (int m = 0; m < 3; ++m) {
      const Point& p = marks[static_cast<size_t>(3 * k + m)];
      EXPECT_NEAR((scale.zero - p.y) / scale.per_cent, want[m], 0.1) << "bar " << k + 1 << " marker " << m;
      // Beside the fundamental, in its note's column; the columns rising with the pitch.
      const double column = marks[static_cast<size_t>(3 * k + 2)].x;
      EXPECT_NEAR(p.x, column, 16.0);
      if (k) {
        EXPECT_GT(column, marks[static_cast<size_t>(3 * k - 1)].x + 20);
      }
    }
  }
  // The notes under the axis, in order; the modes' ratios against two targets.
  const char* notes[13] = {"C5",
                           "C\xE2\x99\xAF"
                           "5",
                           "D5",
                           "D\xE2\x99\xAF"
                           "5",
                           "E5",
                           "F5",
                           "F\xE2\x99\xAF"
                           "5",
                           "G5",
                           "G\xE2\x99\xAF"
                           "5",
                           "A5",
                           "A\xE2\x99\xAF"
                           "5",
                           "B5",
                           "C6"};
  size_t at = 0;
  for (const char* n : notes) {
    at = s.find(std::string("class=\"note\">") + n + "<", at);
    EXPECT_NE(at, std::string::npos) << n;
  }
  EXPECT_EQ(placed(s, "ratio").size(), 26u);
  EXPECT_NE(s.find("\xC3\x97"
                   "4.00<"),
            std::string::npos);
  EXPECT_NE(s.find("\xC3\x97"
                   "10.08<"),
            std::string::npos);
  // The file without a reading, named under the picture.
  EXPECT_NE(s.find("No reading: " + dir + "/bar-14 &lt;cracked&gt; &amp; quiet.wav"), std::string::npos);

  // RG_TEST_CHART_DIR=FOLDER keeps the chart, made with the files' own names
  // as a maker in their folder would give them, for the documentation.
  if (const char* keep = std::getenv("RG_TEST_CHART_DIR")) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::vector<std::string> named = {"--chart", std::string(keep) + "/chart.svg"};
    for (const std::string& a : args) named.push_back(a.rfind(dir + "/", 0) == 0 ? a.substr(dir.size() + 1) : a);
    EXPECT_EQ(run(named).status, 0);
    ASSERT_EQ(chdir(here), 0);
  }
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin): the chart was not rendered";
  EXPECT_EQ(render(svg, dir + "/set.png"), "");
}

// Every view the command reads draws its chart and writes its CSV.
TEST_F(Set, EveryViewDrawsItsReadings) {
  const double d4 = 293.6647679174076;
  struct Case {
    const char* view;
    std::vector<rg_test::partial> sound;
    size_t marks;  // markers of the one file
    bool ratios;   // a ratio panel
  };
  const Case cases[] = {
      {"single", {{up(kC5, 3), 0.5, 0.6}}, 1, false},
      {"resonator", {{300.0, 0.5, 0.05}}, 1, false},
      {"multi", bar(kC5, 5, -5), 3, true},
      {"church", church_bell(800), 7, true},
      {"plates", church_bell(800), 5, true},  // the heard pitch, its lowest mode, and four modes above
      {"pan", {{d4, 0.15, 1.5}, {d4 * 2, 0.08, 1.0}, {d4 * 3, 0.04, 0.7}}, 3, true},
      {"crotales", {{1000, 0.15, 1.5}, {1000 * std::exp2(1080 / 1200.0), 0.08, 1.0}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    std::string f = taps_file((std::string(c.view) + ".wav").c_str(), {c.sound});
    Result r = analyse({"--view", c.view, "--taps", "1", f});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string s = rg_test::read_file(svg);
    EXPECT_EQ(xml_fault(s), "") << s;
    EXPECT_EQ(placed(s, "marker").size(), c.marks) << s;
    EXPECT_EQ(s.find("<g id=\"ratios\">") != std::string::npos, c.ratios);
    EXPECT_EQ(s.find("No reading"), std::string::npos);
    bool crlf;
    auto rows = parse_csv(rg_test::read_file(csv), &crlf);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], f);
    EXPECT_FALSE(rows[1][2].empty());
    if (have_rsvg()) {
      EXPECT_EQ(render(svg, dir + "/view.png"), "");
    }
  }
  // The sustained view: its shown value.
  std::string held = held_file("held.wav", 3.0, [](double) { return 440.0 * std::exp2(-6 / 1200.0); });
  Result r = analyse({"--view", "sustained", held});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string s = rg_test::read_file(svg);
  ASSERT_EQ(placed(s, "marker").size(), 1u) << s;
  const Scale scale = cents_scale(s);
  EXPECT_NEAR((scale.zero - placed(s, "marker")[0].y) / scale.per_cent, -6, 0.5);

  // The timpani view: its strike reading, a D3 struck 4 cents sharp.
  std::vector<float> x = rg_test::white_noise(int(2.5 * 48000), 3e-4, 5);
  rg_test::timpani_shape drum;
  drum.f0_hz = 146.8323839587038 * std::exp2(4 / 1200.0);
  rg_test::add_timpani(x, 24000, drum, 48000);
  const std::string timp = dir + "/timp.wav";
  ASSERT_EQ(rg_wav_write_float(timp.c_str(), x.data(), int(x.size()), 48000), 1);
  r = analyse({"--view", "timpani", timp});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string t = rg_test::read_file(svg);
  ASSERT_EQ(placed(t, "marker").size(), 1u) << t;
  const Scale ts = cents_scale(t);
  EXPECT_NEAR((ts.zero - placed(t, "marker")[0].y) / ts.per_cent, 4, 0.5);
  bool crlf;
  auto rows = parse_csv(rg_test::read_file(csv), &crlf);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], timp);
  EXPECT_EQ(rows[1][1].rfind("147.1", 0), 0u) << rows[1][1];  // its frequency, then its note
  EXPECT_EQ(rows[1][2], "D3");
}

// The command as a process of its own, for what only one shows: its
// standard output on a full device or a file, a file-size limit (it stands
// in for a full disk: the command ignores SIGXFSZ, so a write past it fails
// as on a full one), runs side by side.
namespace {

struct Child {
  pid_t pid = -1;
  int err = -1;  // the read end of its standard error
};

Child start(std::vector<std::string> args, int out_fd, long long size_limit = -1, int in_fd = -1) {
  args.insert(args.begin(), RINGORA_ANALYZE);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int p[2];
  if (pipe(p) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (size_limit >= 0) {
      const rlimit r{rlim_t(size_limit), rlim_t(size_limit)};
      setrlimit(RLIMIT_FSIZE, &r);
      signal(SIGXFSZ, SIG_DFL);
    }
    if (in_fd >= 0) dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(p[1]);
  c.err = p[0];
  return c;
}

// Its standard error and exit status once it has ended (as a shell gives
// it: 128 and the signal for one that a signal ended).
Result finish(Child c) {
  Result r{-1, "", ""};
  char buf[4096];
  ssize_t n;
  while (c.err >= 0 && (n = read(c.err, buf, sizeof buf)) > 0) r.err.append(buf, size_t(n));
  if (c.err >= 0) close(c.err);
  int ws = 0;
  if (c.pid > 0 && waitpid(c.pid, &ws, 0) == c.pid)
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
  return r;
}

Result command(const std::vector<std::string>& args, const char* out_path, long long size_limit = -1) {
  const int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Result r = finish(start(args, fd, size_limit));
  if (fd >= 0) close(fd);
  return r;
}

// The command with `bytes` written to its standard input through a pipe,
// as a recorder or another program hands a recording on.
Result command_fed(const std::vector<std::string>& args, const std::string& bytes, const char* out_path) {
  // Closed on exec, so that the command holds no write end of its own input
  // and sees its end.
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {-1, "", ""};
  const int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Child c = start(args, fd, -1, in[0]);
  close(in[0]);
  if (fd >= 0) close(fd);
  // Written while the command reads; a command that stops reading early
  // ends the write with EPIPE, not this process with SIGPIPE.
  void (*was)(int) = signal(SIGPIPE, SIG_IGN);
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(in[1], bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += size_t(n);
  }
  close(in[1]);
  signal(SIGPIPE, was);
  return finish(c);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> v;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) v.push_back(e->d_name);
    closedir(d);
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// A WAV on standard input ("-") reads as the same file named, whether its
// header gives the data size or, as a program streaming it cannot know it,
// not; and what is no recording is refused with the reason.
TEST_F(Cli, ARecordingOnStandardInput) {
  const std::string f = taps_file("piped.wav", {{{kC5, 0.5, 0.5}}, {{up(kC5, 30), 0.5, 0.5}}});
  const std::string bytes = rg_test::read_file(f);
  std::string streamed = bytes;
  streamed.replace(streamed.find("data") + 4, 4, std::string(4, '\xFF'));
  const std::string out = dir + "/out";
  for (const std::string view : {"single", "multi"}) {
    const Result named = run({"--json", "--view", view, f});
    ASSERT_EQ(named.status, 0) << named.err;
    for (const std::string* piped : std::vector<const std::string*>{&bytes, &streamed}) {
      SCOPED_TRACE(view + (piped == &bytes ? ", sized" : ", streamed"));
      const Result r = command_fed({"--json", "--view", view, "-"}, *piped, out.c_str());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(unnamed(rg_test::read_file(out), "\"file\":\"-\""), unnamed(named.out, "\"file\":\"" + f + "\""));
    }
  }
  for (const std::string& junk : {std::string(), std::string("Note,Cents\nA4,3\n")}) {
    const Result r = command_fed({"-"}, junk, out.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ringora-analyze: -: cannot read a recording from standard input: ", 0), 0u) << r.err;
  }
}

// Each row says whether its file was read, and if not why; each row, the
// JSON summary and the chart say what the readings were measured against.
TEST_F(Set, RowsSayTheirStatusAndEveryOutputItsBasis) {
  const std::string read = taps_file("read.wav", {{{kC5, 0.5, 0.5}}, {{up(kC5, 2), 0.5, 0.5}}});
  const std::string apart = taps_file("apart.wav", {{{kC5, 0.5, 0.5}}, {{up(kC5, 70), 0.5, 0.5}}});
  const std::string one = taps_file("one.wav", {{{kC5, 0.5, 0.5}}});
  std::vector<float> quiet(48000, 0.0f);
  const std::string silent = dir + "/silent.wav";
  ASSERT_EQ(rg_wav_write_float(silent.c_str(), quiet.data(), int(quiet.size()), 48000), 1);
  const std::string junk = text_file("junk.wav", "no audio");
  const std::string table = text_file("table.csv", "Note,Cents\nC5,4\n");
  Result r = analyse({"--json", "--taps", "2", "--a4", "442", "--stretch", table, read, apart, one, silent, junk});
  EXPECT_EQ(r.status, 1) << r.err;
  bool crlf;
  auto rows = parse_csv(rg_test::read_file(csv), &crlf);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "freq_hz", "note", "cents", "status", "why", "a4_hz", "stretch",
                                               "stretch_table", "view", "version"}));
  const std::vector<std::string> want[] = {
      {read, "read", ""},
      {apart, "no reading", "the taps disagree"},
      {one, "no reading", "too few taps counted for a reading"},
      {silent, "no reading", "no tap found"},
      {junk, "not readable", "not a RIFF WAVE file"},
  };
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(rows[k + 1].size(), 11u);
    EXPECT_EQ(rows[k + 1][0], want[k][0]);
    EXPECT_EQ(rows[k + 1][4], want[k][1]) << want[k][0];
    EXPECT_EQ(rows[k + 1][5], want[k][2]) << want[k][0];
    EXPECT_EQ(std::vector<std::string>(rows[k + 1].begin() + 6, rows[k + 1].end()),
              (std::vector<std::string>{"442.0", "on", table, "single", RG_VERSION}));
  }
  // 1 c above C5 at A4 = 440 lies 7.9 c flat at 442, and the table wants C5 4 c sharp.
  EXPECT_NEAR(std::atof(rows[1][3].c_str()), 1 - 7.85 - 4, 0.05) << rows[1][3];

  EXPECT_NE(
      r.out.find("\"event\":\"summary\",\"t\":5.6000,\"taps\":2,\"readings\":1,\"a4_hz\":442.0,\"stretch_on\":true,"
                 "\"stretch_table\":\"" +
                 table + "\",\"view\":\"single\",\"version\":\"" RG_VERSION "\"}"),
      std::string::npos)
      << r.out;
  const std::string chart = rg_test::read_file(svg);
  EXPECT_NE(chart.find(">A4 = 442.0 Hz \xC2\xB7 stretch on (" + table +
                       ") \xC2\xB7 view single \xC2\xB7 ringora-analyze " + RG_VERSION "</text>"),
            std::string::npos)
      << chart;
  EXPECT_NE(chart.find(silent + " (no tap found)"), std::string::npos);
  EXPECT_EQ(xml_fault(chart), "");

  // A standard between the tenths keeps every digit it was given.
  r = run({"--json", "--a4", "441.25", read});
  EXPECT_NE(r.out.find(",\"a4_hz\":441.25,\"stretch_on\":false,\"stretch_table\":null,"), std::string::npos) << r.out;
}

// A CSV or chart that cannot be written fails at once, before the first
// file is read (the missing recording is never reached), with the path and
// why.
TEST_F(Set, AnUnwritablePlaceFailsBeforeAnyFileIsRead) {
  ASSERT_EQ(symlink((dir + "/nowhere.csv").c_str(), (dir + "/dangling.csv").c_str()), 0);
  struct Case {
    const char* option;
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {"--chart", dir + "/no/such/folder/x.svg", "No such file or directory"},
      {"--csv", dir + "/no/such/folder/x.csv", "No such file or directory"},
      {"--csv", dir, "Is a directory"},
      {"--chart", dir + "/dangling.csv", "a symbolic link to a file that does not exist"},
  };
  for (const Case& c : cases) {
    Result r = run({c.option, c.path, dir + "/missing.wav"});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ringora-analyze: cannot write " + c.path + ": " + c.why + "\n");
  }
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"dangling.csv"});  // nothing made, nothing taken away
}

// Output that never arrived is no success: each form of it on a full device
// ends with exit 1 and one message. The set's files of a run whose events
// were lost stay as they were.
TEST_F(Cli, OutputOnAFullDeviceIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string f = taps_file("c5.wav", {{{kC5, 0.5, 0.5}}});
  const std::string kept = text_file("kept.csv", "old,rows\r\n");
  const std::vector<std::string> cases[] = {
      {"--json", f}, {f}, {"--version"}, {"--help"}, {"--csv", kept, f}, {"--jobs", "3", "--csv", kept, f, f, f, f}};
  for (const auto& args : cases) {
    Result r = command(args, "/dev/full");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "ringora-analyze: cannot write to standard output: No space left on device\n") << args[0];
  }
  EXPECT_EQ(rg_test::read_file(kept), "old,rows\r\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"c5.wav", "kept.csv"}));
}

// A reader gone away (a closed pipe, as `| head` leaves one) ends the run as
// it ends any filter, by the signal and without a word; the CSV the run had
// begun is taken away and the one that was there kept.
TEST_F(Cli, AReaderGoneAwayEndsTheRunAndKeepsTheOldCsv) {
  const std::string f = taps_file("c5.wav", {{{kC5, 0.5, 0.5}}});
  const std::string kept = text_file("kept.csv", "old,rows\r\n");
  // One file at a time, and several at once.
  for (const char* jobs : {"1", "3"}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    Result r = finish(start({"--json", "--jobs", jobs, "--csv", kept, f, f, f, f}, p[1]));
    close(p[1]);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << jobs;
    EXPECT_EQ(r.err, "") << jobs;
    EXPECT_EQ(rg_test::read_file(kept), "old,rows\r\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"c5.wav", "kept.csv"}));
  }
}

// A disk that fills: the CSV and the chart that were there are kept whole,
// nothing is left beside them, and each failure is named; events into a
// file that cannot grow fail as well.
TEST_F(Cli, AFullDiskKeepsTheFilesThatWereThere) {
  const std::string f = taps_file("c5.wav", {{{kC5, 0.5, 0.5}}});
  const std::string csv = text_file("set.csv", "old,rows\r\n");
  const std::string svg = text_file("set.svg", "<svg/>\n");
  Result r = command({"--csv", csv, "--chart", svg, f}, "/dev/null", 64);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ringora-analyze: cannot write " + csv + ": File too large\nringora-analyze: cannot write " + svg +
                       ": File too large\n");
  EXPECT_EQ(rg_test::read_file(csv), "old,rows\r\n");
  EXPECT_EQ(rg_test::read_file(svg), "<svg/>\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"c5.wav", "set.csv", "set.svg"}));

  r = command({"--json", f}, (dir + "/events").c_str(), 64);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ringora-analyze: cannot write to standard output: File too large\n");
}

// A place that is not a plain file is written as the stream it is: a device
// is never replaced or removed (a full one fails), /dev/stdout into a file
// appends the CSV after the events, and a link keeps pointing at the file it
// names, which is replaced.
TEST_F(Cli, PlacesThatAreNotPlainFiles) {
  const std::string f = taps_file("c5.wav", {{{kC5, 0.5, 0.5}}});
  // As root, a device node of our own, so that a fault takes nothing else.
  std::string full = "/dev/full";
  if (geteuid() == 0 && mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) full = dir + "/full";
  if (access(full.c_str(), W_OK) == 0) {
    Result r = command({"--csv", full, f}, "/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ringora-analyze: cannot write " + full + ": No space left on device\n");
    struct stat st {};
    ASSERT_EQ(lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(access((full + ".part").c_str(), F_OK), -1);
  }

  const std::string out = dir + "/out";
  Result r = command({"--json", "--csv", "/dev/stdout", f}, out.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = rg_test::read_file(out);
  const size_t csv_at = text.find("file,freq_hz,note,cents,");
  ASSERT_NE(csv_at, std::string::npos) << text;
  EXPECT_NE(text.find("\"event\":\"summary\""), std::string::npos) << text;
  EXPECT_LT(text.find("\"event\":\"summary\""), csv_at) << text;
  EXPECT_NE(text.find("\r\n" + f + ",523.251,C5,"), std::string::npos) << text;

  const std::string real = text_file("real.csv", "old\r\n");
  ASSERT_EQ(symlink("real.csv", (dir + "/link.csv").c_str()), 0);
  r = run({"--csv", dir + "/link.csv", f});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(lstat((dir + "/link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(rg_test::read_file(real).rfind("file,freq_hz,", 0), 0u);
}

// Two runs side by side appending to one file: every line arrives whole.
// Long names make lines that a buffered stream would cut at its buffer's
// edge.
TEST_F(Cli, RunsSideBySideNeverSpliceLines) {
  const std::string f = taps_file((std::string(150, 'n') + ".wav").c_str(), {{{kC5, 0.5, 0.3}}});
  std::vector<std::string> args = {"--json"};
  for (int i = 0; i < 20; ++i) args.push_back(f);
  const std::string out = dir + "/events";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  Child a = start(args, fd), b = start(args, fd);
  close(fd);
  EXPECT_EQ(finish(a).status, 0);
  EXPECT_EQ(finish(b).status, 0);
  const auto lines = rg_test::read_lines(out);
  EXPECT_EQ(lines.size(), 2u * 20 * 4);  // early, tap, reading, summary
  for (const std::string& l : lines)
    ASSERT_TRUE(l.rfind("{\"file\":\"" + f + "\",\"event\":", 0) == 0 && l.back() == '}') << l;
}

namespace {

// The command with its standard output and error into one file, as `2>&1`
// gives them: what it says of a file stands among that file's events.
Result run_joined(std::vector<std::string> args) {
  args.insert(args.begin(), "ringora-analyze");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::FILE* both = std::tmpfile();
  Result r;
  r.status = rg_cli_main(static_cast<int>(argv.size()), argv.data(), both, both);
  r.out = slurp(both);
  return r;
}

}  // namespace

// Files read several at once give, byte for byte, what one at a time gives:
// the events and the messages on standard error in the files' order, the
// status, the CSV and the chart; in the text and JSON forms and in a view
// of strikes.
TEST_F(Set, SeveralFilesAtOnceGiveWhatOneAtATimeGives) {
  std::vector<std::string> files;
  const double pitches[] = {kC5, up(kC5, 300), up(kC5, -500), up(kC5, 700), up(kC5, 1200)};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "bar" + std::to_string(i) + ".wav";
    files.push_back(taps_file(name.c_str(), {bar(pitches[i]), bar(pitches[i], 5)}));
  }
  // A file that is no recording and one that is not there, among the others.
  files.insert(files.begin() + 2, text_file("junk.wav", "this is not audio"));
  files.insert(files.begin() + 4, dir + "/missing.wav");
  const std::vector<std::string> forms[] = {{"--view", "single"}, {"--view", "multi", "--json"}, {"--view", "pan"}};
  for (const auto& form : forms) {
    std::string one_csv, one_svg, one_out;
    for (const char* jobs : {"1", "2", "4"}) {
      std::vector<std::string> args = form;
      args.insert(args.end(), {"--jobs", jobs, "--csv", csv, "--chart", svg});
      args.insert(args.end(), files.begin(), files.end());
      Result r = run_joined(args);
      EXPECT_EQ(r.status, 1) << form[1] << " --jobs " << jobs;
      if (std::string(jobs) == "1") {
        one_out = r.out;
        one_csv = rg_test::read_file(csv);
        one_svg = rg_test::read_file(svg);
        EXPECT_NE(one_out.find("junk.wav: not a RIFF WAVE file\n"), std::string::npos) << one_out;
        continue;
      }
      EXPECT_EQ(r.out, one_out) << form[1] << " --jobs " << jobs;
      EXPECT_EQ(rg_test::read_file(csv), one_csv) << form[1] << " --jobs " << jobs;
      EXPECT_EQ(rg_test::read_file(svg), one_svg) << form[1] << " --jobs " << jobs;
    }
  }
}

// A list of files, from a file or standard input: a line each or NUL after
// each (as find -print0 writes them), empty lines naming nothing, the names
// as they are (spaces and all); after the files on the command line.
TEST_F(Cli, FilesFromAList) {
  const std::string a = taps_file("a c5.wav", {{{kC5, 0.5, 0.5}}});
  const std::string b = taps_file("b.wav", {{{up(kC5, 200), 0.5, 0.5}}});
  const std::string c = taps_file("c.wav", {{{up(kC5, 400), 0.5, 0.5}}});
  const Result given = run({"--json", c, a, b, a});
  ASSERT_EQ(given.status, 0) << given.err;
  const std::string list = text_file("list", "\n" + a + "\n\n" + b + std::string(1, '\0') + a);
  EXPECT_EQ(run({"--json", c, "--files-from", list}).out, given.out);

  // Standard input, as `find … | ringora-analyze --files-from -` gives it.
  ASSERT_NE(std::freopen(list.c_str(), "r", stdin), nullptr);
  EXPECT_EQ(run({"--json", "--files-from", "-", "--jobs", "2", c}).out, given.out);
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);

  const Result none = run({"--files-from", text_file("empty", "\n\n")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no WAV file given"), std::string::npos) << none.err;
}

// A large set is drawn by note, within what an SVG viewer draws (32767 px):
// each note's column holds each mode's median, with a line over the range
// of its files and their number above it; the files without a reading are
// counted by their reason. A set of up to 120 readings keeps a column per
// file.
TEST(Chart, ALargeSetIsSummarisedByNote) {
  auto make = [](int readings, int unread) {
    rg_set set;
    set.view = "multi";
    set.has_modes = true;
    set.version = "1";
    for (int i = 0; i < readings; ++i) {
      rg_set_row& r = set.rows.emplace_back();
      const int midi = 60 + i % 40;
      // Within each note, cents from -3.0 to +3.0 over its files.
      const int of_note = i / 40, files_of_note = (readings - 1 - i % 40) / 40 + 1;
      const double cents = files_of_note > 1 ? -3.0 + 6.0 * of_note / (files_of_note - 1) : 0.0;
      r.file = "bar" + std::to_string(i) + ".wav";
      r.have = r.made = true;
      r.midi = midi;
      r.note = std::string("N") += std::to_string(midi);
      r.cents = cents;
      r.hz = 440.0 * std::exp2((midi - 69 + cents / 100.0) / 12.0);
      r.modes.push_back({r.hz, r.note, cents, 1.0, 1.0, ""});
      r.modes.push_back({r.hz * 4.0, std::string("M") += std::to_string(midi), cents, 4.0 + 0.01 * of_note, 4.0, ""});
    }
    for (int i = 0; i < unread; ++i) {
      rg_set_row& r = set.rows.emplace_back();
      r.file = "quiet" + std::to_string(i) + ".wav";
      r.why = i % 3 ? "no tap found" : "not a RIFF WAVE file";
      r.readable = i % 3 != 0;
    }
    return rg_set_chart(set, "2027-01-02");
  };
  auto count = [](const std::string& svg, const std::string& what) {
    size_t n = 0;
    for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  auto width = [](const std::string& svg) {
    double w = 0;
    const size_t at = svg.find("<svg ");
    std::sscanf(svg.c_str() + svg.find("width=\"", at) + 7, "%lf", &w);
    return w;
  };

  const std::string big = make(1000, 300);
  EXPECT_LE(width(big), 32767);
  if (have_rsvg()) {
    rg_test::temp_dir tmp;
    rg_test::write_file(tmp.path() + "/big.svg", big);
    EXPECT_EQ(render(tmp.path() + "/big.svg", tmp.path() + "/big.png"), "");
  }
  EXPECT_NE(big.find("1300 files, 1000 with a reading, by note"), std::string::npos);
  // 40 notes, each with the reading and its second mode.
  EXPECT_EQ(placed(big, "marker").size(), 80u);
  EXPECT_EQ(count(big, "<text class=\"count\""), 40u);
  EXPECT_NE(big.find(">25</text>"), std::string::npos);  // 1000 files over 40 notes
  EXPECT_NE(big.find("<title>N60: fundamental, 25 files, median 0.0 c, from " RG_MINUS "3.0 c to +3.0 c</title>"),
            std::string::npos);
  EXPECT_NE(big.find("median \xC3\x97"
                     "4.12, from \xC3\x97"
                     "4.00 to \xC3\x97"
                     "4.24 (target \xC3\x97"
                     "4.00)"),
            std::string::npos);
  EXPECT_EQ(count(big, "<line class=\"range\""), 120u);  // cents for both, and the ratio of the second
  EXPECT_NE(big.find(">No reading: 300 files (the CSV names each)</text>"), std::string::npos);
  EXPECT_NE(big.find(">    200 no tap found</text>"), std::string::npos);
  EXPECT_NE(big.find(">    100 not a RIFF WAVE file</text>"), std::string::npos);
  EXPECT_EQ(big.find("quiet7.wav"), std::string::npos);

  const std::string small = make(120, 60);
  EXPECT_EQ(placed(small, "marker").size(), 240u);
  EXPECT_EQ(count(small, "class=\"range\""), 0u);
  EXPECT_NE(small.find("quiet59.wav (no tap found)"), std::string::npos);
}
