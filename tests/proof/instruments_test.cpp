// Sampled real instruments: notes of General MIDI instruments rendered by
// fluidsynth from the Debian sound font (chorus and reverb off), read by
// ringora-analyze as the program would read them. Bars read in Bar tune give
// the note the sample is played at, and cents within 1 c of this test's own
// estimate over the same part of the ring: a Hann-windowed DFT peak refined
// by a parabola through the log magnitudes, from the tap's onset until its
// tone has fallen 30 dB (at most 1 s), as the analysis fits at most 1 s.
// Sampled notes wander by cents within one strike, so only the same stretch
// of sound compares. Bells and pans give the note the sound font names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

const char* const kFonts[] = {"/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

std::string sound_font() {
  for (const char* f : kFonts)
    if (access(f, R_OK) == 0) return f;
  return "";
}

// A one-track MIDI file: the program, one note held for 2 s, 1 s after it.
std::string one_note(int program, int note) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
  };
  // 480 ticks a beat at 120 beats a minute: 960 ticks a second (both below 128² for two-byte delays).
  std::string track = {0, char(0xC0), char(program), 0, char(0x90), char(note), 100};
  track += {char(0x8F), 0x00, char(0x80), char(note), 0};  // after 1920 ticks
  track += {char(0x87), 0x40, char(0xFF), 0x2F, 0};        // end of track after 960 more
  std::string smf = "MThd" + be32(6) + std::string{0, 0, 0, 1, 0x01, char(0xE0)};
  return smf + "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
}

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }
double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// This test's own pitch estimate of the tone near `near_hz` (within 60 c)
// in x from `onset` on.
double dft_peak(const std::vector<float>& x, double rate, int onset, double near_hz) {
  // The window: until the sound's 10 ms energy has fallen 30 dB below its peak.
  const int frame = static_cast<int>(rate / 100);
  double peak = 0;
  std::vector<double> e;
  for (int at = onset; at + frame <= static_cast<int>(x.size()) && at < onset + rate; at += frame) {
    double s = 0;
    for (int i = 0; i < frame; ++i) s += double(x[at + i]) * x[at + i];
    e.push_back(s);
    peak = std::max(peak, s);
  }
  size_t frames = e.size();
  for (size_t k = e.size(); k-- > 0;)
    if (e[k] >= peak * 1e-3) {
      frames = k + 1;
      break;
    }
  const int n = static_cast<int>(frames) * frame;
  auto power = [&](double f) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / n);
      const double ph = 2 * M_PI * f * i / rate;
      re += w * x[onset + i] * std::cos(ph);
      im -= w * x[onset + i] * std::sin(ph);
    }
    return re * re + im * im;
  };
  constexpr double kStep = 0.25;  // cents
  double best = -1, best_c = 0;
  std::vector<double> p;
  for (double c = -60; c <= 60; c += kStep) {
    p.push_back(std::log(power(near_hz * std::pow(2.0, c / 1200)) + 1e-300));
    if (best < 0 || p.back() > p[static_cast<size_t>(best)]) best = static_cast<double>(p.size() - 1);
  }
  const size_t b = static_cast<size_t>(best);
  best_c = -60 + b * kStep;
  if (b > 0 && b + 1 < p.size()) {
    const double den = p[b - 1] - 2 * p[b] + p[b + 1];
    if (den < 0) best_c += kStep * 0.5 * (p[b - 1] - p[b + 1]) / den;
  }
  return near_hz * std::pow(2.0, best_c / 1200);
}

struct Instrument {
  const char* name;
  int program;  // General MIDI program, from 0
  int note;     // MIDI note played
  const char* view;
  bool bar;  // compared with the test's own estimate
};

void PrintTo(const Instrument& i, std::ostream* os) { *os << i.name; }

const Instrument kInstruments[] = {
    {"MarimbaC5", 12, 72, "single", true},        {"MarimbaC4Multi", 12, 60, "multi", true},
    {"XylophoneC6", 13, 84, "single", true},      {"VibraphoneF4", 11, 65, "single", true},
    {"TubularBellsC5", 14, 72, "tubular", false}, {"SteelDrumsD4", 114, 62, "pan", false},
};

class Sampled : public ::testing::TestWithParam<Instrument> {};

// A number in a JSON event: its first or its last occurrence (a strike's
// own note fields come after its modes').
double field(const std::string& line, const std::string& key, bool last = true) {
  const size_t at = last ? line.rfind("\"" + key + "\":") : line.find("\"" + key + "\":");
  return at == std::string::npos ? NAN : std::atof(line.c_str() + at + key.size() + 3);
}

// The sound font's rendering of a MIDI file as every test here makes it:
// 48 kHz float, no reverb or chorus.
std::string render_command(const std::string& font, const std::string& mid, const std::string& wav) {
  return "fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r 48000 -O float -T wav -F '" + wav + "' '" + font + "' '" + mid +
         "' >/dev/null 2>&1";
}

// The JSON lines of one event the command prints for a file, in order;
// none when it could not be run.
std::vector<std::string> events_of(const std::string& options, const std::string& wav, const char* event) {
  const std::string cmd = std::string(RINGORA_ANALYZE) + " --json " + options + " '" + wav + "'";
  const std::string tag = std::string("\"event\":\"") + event + "\"";
  std::vector<std::string> lines;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, p))
    if (std::string(buf).find(tag) != std::string::npos) lines.push_back(buf);
  pclose(p);
  return lines;
}

TEST_P(Sampled, ReadsTheNoteTheSampleIsPlayedAt) {
  const Instrument& in = GetParam();
  const std::string font = sound_font();
  if (!rg_test::on_path("fluidsynth") || font.empty())
    GTEST_SKIP() << "fluidsynth or a General MIDI sound font is not installed (Debian: fluidsynth "
                    "musescore-general-soundfont-small): the sampled instruments are skipped";
  rg_test::temp_dir dir;
  const std::string mid = dir.file("note.mid"), wav = dir.file("note.wav");
  rg_test::write_file(mid, one_note(in.program, in.note));
  const std::string render = render_command(font, mid, wav);
  ASSERT_EQ(std::system(render.c_str()), 0) << render;
  const std::string want = in.bar ? "tap" : "strike";
  const std::vector<std::string> events = events_of(std::string("--view ") + in.view, wav, want.c_str());
  const std::string event = events.empty() ? std::string() : events.front();
  ASSERT_FALSE(event.empty()) << "ringora-analyze found no " << want << " in the rendered note";
  const double midi = field(event, "midi");
  const double read_c = field(event, "cents");
  const double hz = in.bar ? field(event, "freq_hz", false) : field(event, "strike_note_hz");
  EXPECT_EQ(midi, in.note) << event;
  if (!in.bar) {
    std::printf("| %-15s | %-7s | %3d | %10.3f Hz | %3.0f | %+6.2f c |            |         |\n", in.name, in.view,
                in.note, hz, midi, read_c);
    return;
  }
  rg_wav w;
  ASSERT_TRUE(rg_wav_read(wav.c_str(), &w, nullptr, 0));
  const int onset = static_cast<int>(std::lround(field(event, "t") * w.rate));
  const double own = dft_peak(w.samples, w.rate, onset, note_hz(in.note));
  const double d = cents(hz, own);
  std::printf("| %-15s | %-7s | %3d | %10.3f Hz | %3.0f | %+6.2f c | %+7.2f c | %+5.2f c |\n", in.name, in.view,
              in.note, hz, midi, read_c, cents(own, note_hz(in.note)), d);
  EXPECT_NEAR(d, 0.0, 1.0) << "the analysis read " << hz << " Hz, the test's own estimate " << own << " Hz";
}

INSTANTIATE_TEST_SUITE_P(GeneralMidi, Sampled, ::testing::ValuesIn(kInstruments),
                         [](const ::testing::TestParamInfo<Instrument>& i) { return std::string(i.param.name); });

// A held note in Sustained tune: a reed organ's C4, held 2 s. The value
// shown at the end of the note (the steady average over its last second)
// lies within half a cent of this test's own estimate over that second.
TEST(SampledHeld, ReedOrganReadsItsNoteInSustainedTune) {
  const std::string font = sound_font();
  if (!rg_test::on_path("fluidsynth") || font.empty())
    GTEST_SKIP() << "fluidsynth or a General MIDI sound font is not installed: the held note is skipped";
  constexpr int kReedOrgan = 20, kC4 = 60;
  rg_test::temp_dir dir;
  const std::string mid = dir.file("held.mid"), wav = dir.file("held.wav");
  rg_test::write_file(mid, one_note(kReedOrgan, kC4));
  const std::string render = render_command(font, mid, wav);
  ASSERT_EQ(std::system(render.c_str()), 0) << render;
  std::string last;
  for (const std::string& line : events_of("--view sustained", wav, "live"))
    if (field(line, "t") <= 2.0) last = line;
  ASSERT_FALSE(last.empty()) << "ringora-analyze showed no value for the held note";
  EXPECT_NE(last.find("\"note\":\"C4\""), std::string::npos) << last;
  rg_wav w;
  ASSERT_TRUE(rg_wav_read(wav.c_str(), &w, nullptr, 0));
  const double own = dft_peak(w.samples, w.rate, static_cast<int>(0.9 * w.rate), note_hz(kC4));
  const double shown = field(last, "shown_hz");
  std::printf("| ReedOrganC4     | sustained | %3d | %10.3f Hz | own %+6.2f c | %+5.2f c |\n", kC4, shown,
              cents(own, note_hz(kC4)), cents(shown, own));
  EXPECT_NEAR(cents(shown, own), 0.0, 0.5) << last;
}

// A MIDI file of one note struck three times, 2.5 s apart, each held 2 s:
// the sample rings out to silence before the next strike.
std::string three_strikes(int program, int note) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
  };
  // 960 ticks a second: 1920 ticks on, 480 off (two-byte delays), the first after 480.
  std::string track = {0, char(0xC0), char(program), char(0x83), 0x60, char(0x90), char(note), 100};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) track += {char(0x83), 0x60, char(0x90), char(note), 100};
    track += {char(0x8F), 0x00, char(0x80), char(note), 0};
  }
  track += {char(0x87), 0x40, char(0xFF), 0x2F, 0};
  std::string smf = "MThd" + be32(6) + std::string{0, 0, 0, 1, 0x01, char(0xE0)};
  return smf + "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
}

// The same sampled pan note struck three times alike reads one note, in its
// own octave: the first strike comes after nothing at all, the others after
// the faint trace the input's filters keep of the strike before, and both
// are silence. The sound font whose steel drums split their fundamental
// into a wandering pair beside a stronger octave.
TEST(SampledPan, IdenticalStrikesReadOneNote) {
  const char* const font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!rg_test::on_path("fluidsynth") || access(font, R_OK) != 0)
    GTEST_SKIP() << "fluidsynth or FluidR3_GM (Debian: fluid-soundfont-gm) is not installed: the pan is skipped";
  constexpr int kSteelDrums = 114;
  rg_test::temp_dir dir;
  for (int note : {60, 84, 88}) {
    SCOPED_TRACE(note);
    const std::string mid = dir.file("pan.mid"), wav = dir.file("pan.wav");
    rg_test::write_file(mid, three_strikes(kSteelDrums, note));
    const std::string render = render_command(font, mid, wav);
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    const std::vector<std::string> strikes = events_of("--view pan --taps 1", wav, "strike");
    ASSERT_EQ(strikes.size(), 3u);
    const double first = field(strikes[0], "strike_note_hz");
    for (const std::string& e : strikes) {
      EXPECT_EQ(field(e, "midi"), note) << e;
      EXPECT_NEAR(cents(field(e, "strike_note_hz"), first), 0.0, 0.5) << e;
    }
  }
}

}  // namespace
