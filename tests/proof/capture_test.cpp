// The built program capturing through a real PulseAudio server, against
// ringora-analyze on the very same sound. A WAV file is played into the
// test's null sink with paplay while the program listens on the sink's
// monitor in test mode; each result it writes ("Ringora test: result …",
// "strike …", "live …") must equal what ringora-analyze reads in the file,
// within 0.01 c: bars, a bell, a drum's centre hit, a held note, and a bar
// through a sink at 44100 Hz. A pipe source fed faster than its nominal
// 48000 frames a second stands for an input whose clock runs off: 5 c is
// measured and corrected, 15 c is measured, not corrected, and warned of.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/wav.h"
#include "tests/support/signals.h"
#include "tests/support/sound_server.h"

namespace {

using rg_test::clock_type;
using rg_test::partial;

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// count strikes of the partials, spacing_s apart after half a second of
// silence, with a little noise throughout.
std::vector<float> strikes(const std::vector<partial>& p, double rate, int count, double spacing_s) {
  const int n = static_cast<int>(rate * (0.5 + count * spacing_s));
  std::vector<float> x = rg_test::white_noise(n, std::pow(10.0, -72 / 20.0), 7);
  for (int k = 0; k < count; ++k) rg_test::add_partials(x, p, rate, static_cast<int>(rate * (0.5 + k * spacing_s)));
  return x;
}

// A held note, steady in pitch and loudness, after half a second of silence.
std::vector<float> held(double hz, double rate, double seconds) {
  std::vector<float> x(static_cast<size_t>(rate * 0.5), 0.0f);
  std::vector<float> tone = rg_test::held_tone(
      rate, seconds, [hz](double) { return hz; }, [](double) { return 0.3; });
  x.insert(x.end(), tone.begin(), tone.end());
  std::vector<float> noise = rg_test::white_noise(static_cast<int>(x.size()), std::pow(10.0, -72 / 20.0), 9);
  for (size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
  return x;
}

// The numbers of every line that starts with `head`, in order.
std::vector<std::vector<double>> numbers_after(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::vector<double>> all;
  for (const std::string& l : lines) {
    if (l.rfind(head, 0) != 0) continue;
    std::vector<double> v;
    for (size_t at = head.size(); at < l.size();) {
      const size_t end = std::min(l.find(' ', at), l.size());
      const std::string word = l.substr(at, end - at);
      char* stop = nullptr;
      const double x = std::strtod(word.c_str(), &stop);
      if (!word.empty() && stop && *stop == 0) v.push_back(x);
      at = end + 1;
    }
    all.push_back(v);
  }
  return all;
}

// ringora-analyze's JSON lines for the file with the same settings.
std::vector<std::string> analyze(const std::string& settings_file, const std::string& view, const std::string& wav) {
  const std::string cmd = std::string(RINGORA_ANALYZE) + " --json --settings '" + settings_file + "' --view " + view +
                          " '" + wav + "' 2>/dev/null";
  std::vector<std::string> out;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, p)) out.emplace_back(buf);
  pclose(p);
  return out;
}

// The values ringora-analyze gives for the events the program writes:
// readings (frequency, then each mode's), strike notes, held-note values.
std::vector<std::vector<double>> analyze_values(const std::vector<std::string>& json, const std::string& kind) {
  const std::string key = kind == "result"   ? "\"freq_hz\":"
                          : kind == "strike" ? "\"strike_note_hz\":"
                                             : "\"shown_hz\":";
  const std::string event = kind == "result"   ? "\"event\":\"reading\""
                            : kind == "strike" ? "\"event\":\"strike\""
                                               : "\"event\":\"live\"";
  std::vector<std::vector<double>> all;
  for (const std::string& l : json) {
    if (l.find(event) == std::string::npos) continue;
    if (kind == "strike" && l.find("\"counted\":true") == std::string::npos) continue;
    std::vector<double> v;  // a reading's frequency, then its modes'
    for (size_t at = l.find(key); at != std::string::npos; at = l.find(key, at + 1)) {
      char* stop = nullptr;
      const double x = std::strtod(l.c_str() + at + key.size(), &stop);
      if (stop != l.c_str() + at + key.size()) v.push_back(x);
    }
    if (!v.empty()) all.push_back(v);
  }
  return all;
}

struct Sound {
  const char* name;
  const char* settings;  // the program's settings file, also handed to ringora-analyze
  const char* view;      // ringora-analyze --view
  const char* line;      // the test line the program writes for each result
  int rate;              // the file's and the sink's rate
  std::function<std::vector<float>(double)> make;
};

const double kC5 = 523.2511306011972;
const double kF4 = 349.2282314330039;

void PrintTo(const Sound& s, std::ostream* os) { *os << s.name; }

const Sound kSounds[] = {
    {"SingleToneBar", "view=single\n", "single", "result", 48000,
     [](double r) {
       return strikes({{kC5, 0.4, 0.5}}, r, 3, 2.5);
     }},
    {"SingleToneBarAt44100", "view=single\n", "single", "result", 44100,
     [](double r) {
       return strikes({{kC5 * 1.003, 0.4, 0.5}}, r, 3, 2.5);
     }},
    {"MultiToneBar", "view=multi\n", "multi", "result", 48000,
     [](double r) {
       return strikes({{kF4, 0.4, 0.4}, {kF4 * 3.98, 0.15, 0.25}, {kF4 * 9.3, 0.08, 0.15}}, r, 3, 3.0);
     }},
    {"TubularBell", "view=metals\nmetal_kind=1\n", "tubular", "strike", 48000,
     [](double r) {
       return strikes(
           {{800, 0.15, 1.2}, {484.0, 0.1, 1.0}, {1195.1, 0.1, 0.9}, {1669.1, 0.06, 0.7}, {2222.2, 0.04, 0.5}}, r, 2,
           3.5);
     }},
    {"DrumCentreHit", "view=drum\n", "drum", "result", 48000,
     [](double r) {
       return strikes({{200.0, 0.3, 0.4}, {200.0 * 1.59, 0.2, 0.3}}, r, 1, 3.0);
     }},
    {"HeldNote", "view=sustained\n", "sustained", "live", 48000, [](double r) { return held(440.0, r, 5.0); }},
};

class Capture : public rg_test::SoundServer, public ::testing::WithParamInterface<Sound> {
 protected:
  Capture() {
    const Sound& s = GetParam();
    settings = s.settings;
    passes = "6000";  // ended by the test once it has what it waits for
    sink = "sink_name=rg_sink rate=" + std::to_string(s.rate) +
           " channels=1 format=float32le sink_properties=device.description=RgSink";
  }
};

TEST_P(Capture, ReadsWhatTheAnalyzerReadsInTheFile) {
  const Sound& s = GetParam();
  const std::string wav = dir.file("sound.wav");
  const std::vector<float> x = s.make(s.rate);
  ASSERT_TRUE(rg_wav_write_float(wav.c_str(), x.data(), static_cast<int>(x.size()), s.rate));
  rg_test::write_file(dir.file("settings.ini"), s.settings);
  const std::vector<std::string> json = analyze(dir.file("settings.ini"), s.view, wav);
  const auto expected = analyze_values(json, s.line);
  std::string said;
  for (const std::string& l : json) said += l;
  ASSERT_FALSE(expected.empty()) << "ringora-analyze read nothing in the file:\n" << said;

  start_program();
  ASSERT_TRUE(expect("Ringora test: message \"Listening on Monitor of RgSink")) << seen();
  const pid_t player = spawn({"paplay", "--device=rg_sink", wav});
  ASSERT_GT(player, 0);
  // Until the analyzer's results are all there (the held note: until the sound has ended).
  const int wait_ms = static_cast<int>(1000 * x.size() / s.rate) + (s.line == std::string("live") ? 1500 : 8000);
  const auto end = clock_type::now() + std::chrono::milliseconds(wait_ms);
  const std::string head = std::string("Ringora test: ") + s.line + " ";
  while (clock_type::now() < end &&
         (s.line == std::string("live") || numbers_after(lines, head).size() < expected.size()))
    expect(head,
           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count()));
  rg_test::wait_child(player, 5000);
  const auto got = numbers_after(lines, head);
  if (s.line == std::string("live")) {
    ASSERT_FALSE(got.empty()) << seen();
    const double d = cents(got.back()[0], expected.back()[0]);
    std::printf("%s: the program's last value %.6f Hz, the analyzer's %.6f Hz (%+.5f c)\n", s.name, got.back()[0],
                expected.back()[0], d);
    EXPECT_NEAR(d, 0.0, 0.01) << seen();
    return;
  }
  ASSERT_EQ(got.size(), expected.size()) << seen();
  double largest = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), expected[i].size()) << "result " << i << "\n" << seen();
    for (size_t k = 0; k < got[i].size(); ++k) {
      const double d = cents(got[i][k], expected[i][k]);
      largest = std::max(largest, std::fabs(d));
      EXPECT_NEAR(d, 0.0, 0.01) << "result " << i << " value " << k << ": " << got[i][k] << " Hz, the analyzer read "
                                << expected[i][k] << " Hz\n"
                                << seen();
    }
  }
  std::printf("%s: %zu results, first %.6f Hz, largest difference from the analyzer %.5f c\n", s.name, got.size(),
              got[0][0], largest);
}

INSTANTIATE_TEST_SUITE_P(Sounds, Capture, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<Sound>& i) { return std::string(i.param.name); });

// An input whose clock runs c cents fast: a pipe source of nominal 48000 Hz
// fed by the test at 48000·2^(c/1200) frames a second, with a struck 330 Hz
// tone every 1.5 s. The estimate needs about 30 s of the device.
class OffClock : public rg_test::SoundServer, public ::testing::WithParamInterface<double> {
 protected:
  std::atomic<bool> feeding{true};
  std::thread feeder;

  OffClock() {
    input_name = "RgPipe";
    settings = "view=single\ntaps_per_reading=1\n";
    passes = "9000";  // about 40 s: past the first estimate and a few taps after it
    more_modules.push_back("module-pipe-source source_name=rg_pipe file=" + dir.file("pipe") +
                           " format=float32le rate=48000 channels=1 source_properties=device.description=RgPipe");
  }
  void TearDown() override {
    feeding = false;
    if (feeder.joinable()) feeder.join();
    rg_test::SoundServer::TearDown();
  }

  // Writes `loop` over and over into the pipe, paced on the computer's clock.
  void feed(std::vector<float> loop, double frames_per_s) {
    feeder = std::thread([this, loop = std::move(loop), frames_per_s] {
      const int fd = open(dir.file("pipe").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return;
      const auto t0 = clock_type::now();
      uint64_t written = 0;
      while (feeding) {
        const double elapsed = std::chrono::duration<double>(clock_type::now() - t0).count();
        const uint64_t due = static_cast<uint64_t>(elapsed * frames_per_s);
        while (written < due) {
          const size_t at = written % loop.size();
          const size_t n = std::min<uint64_t>({due - written, loop.size() - at, 1024});
          const ssize_t w = write(fd, loop.data() + at, n * sizeof(float));
          if (w <= 0) break;                                    // the pipe is full for now
          written += static_cast<uint64_t>(w) / sizeof(float);  // whole frames: writes below the pipe's size are whole
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      close(fd);
    });
  }
};

TEST_P(OffClock, IsMeasuredAndCorrectedWithinTenCents) {
  const double off = GetParam();
  std::vector<float> loop(48000 * 6);
  for (size_t n = 0; n < loop.size(); ++n) {
    const double t = n / 48000.0;
    loop[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330.0 * t) * std::exp(-4.0 * std::fmod(t, 1.5)));
  }
  const std::string wav = dir.file("loop.wav");
  ASSERT_TRUE(rg_wav_write_float(wav.c_str(), loop.data(), static_cast<int>(loop.size()), 48000));
  rg_test::write_file(dir.file("settings.ini"), settings);
  const auto expected = analyze_values(analyze(dir.file("settings.ini"), "single", wav), "result");
  ASSERT_FALSE(expected.empty());
  const double file_hz = expected.back()[0];  // what the tone reads at the nominal rate

  feed(loop, 48000.0 * std::pow(2.0, off / 1200.0));
  start_program();
  ASSERT_TRUE(expect("Ringora test: message \"Listening on RgPipe")) << seen();
  if (off > 10) {
    ASSERT_TRUE(expect("RgPipe: clock 15 c fast \xE2\x80\x94 too far out to correct; use another input", 60000))
        << seen();
  }
  ends(100000 - run_ms());
  if (HasFatalFailure()) return;
  double measured = 0;
  for (const std::string& l : lines) std::sscanf(l.c_str(), "Ringora test: input clock %lf c", &measured);
  const auto got = numbers_after(lines, "Ringora test: result ");
  ASSERT_GE(got.size(), 3u) << seen();
  const double first = cents(got.front()[0], file_hz), last = cents(got.back()[0], file_hz);
  std::printf(
      "input clock %+.1f c: measured %+.3f c; readings against the file's %.6f Hz: first %+.4f c, last %+.4f c\n", off,
      measured, file_hz, first, last);
  EXPECT_NEAR(measured, off, 0.3) << seen();
  EXPECT_NEAR(first, 0.0, 0.01) << "before an estimate the tone reads as at the nominal rate\n" << seen();
  // Within ten cents the readings follow the estimate (it is renewed when it
  // moves by 0.02 c); beyond, they stay uncorrected.
  EXPECT_NEAR(last, off > 10 ? 0.0 : measured, off > 10 ? 0.01 : 0.03) << seen();
}

INSTANTIATE_TEST_SUITE_P(Cents, OffClock, ::testing::Values(5.0, 15.0), [](const ::testing::TestParamInfo<double>& i) {
  return std::to_string(static_cast<int>(i.param)) + "CentsFast";
});

}  // namespace
