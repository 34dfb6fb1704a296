// The built program playing a reference tone through a real PulseAudio
// server of the test's own, as a user pressing Play would (RG_TEST_TONE):
// the sink's monitor, recorded while it plays, is read back by
// ringora-analyze within 0.01 c; and the sink taken away under the playing
// tone is reported, the program keeps running and plays again once the sink
// is back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sound_server.h"

namespace {

using rg_test::wait_child;

constexpr int kRunLimitMs = 50000;  // a run of 4000 passes (at least 16 s) that takes longer has been held up

// The samples of a 32-bit float WAV file (its "data" chunk); empty when it has none.
std::vector<float> wav_floats(const std::string& text) {
  std::vector<float> x;
  size_t at = 12;
  while (at + 8 <= text.size()) {
    uint32_t len = 0;
    std::memcpy(&len, text.data() + at + 4, 4);
    if (text.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(len, text.size() - at - 8) / 4;
      x.resize(n);
      std::memcpy(x.data(), text.data() + at + 8, n * 4);
      return x;
    }
    at += 8 + len + (len & 1);
  }
  return x;
}

class Output : public rg_test::SoundServer {
 protected:
  void SetUp() override {
    rg_test::SoundServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    env.push_back("RG_TEST_TONE=A4");
  }

  // Sets NAME=value in the environment of what the test starts next.
  void set_env(const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    for (std::string& e : env)
      if (e.rfind(name, 0) == 0) {
        e = assignment;
        return;
      }
    env.push_back(assignment);
  }

  // Waits up to 10 s for the server to list a stream of the kind
  // ("sink-inputs": playing, "source-outputs": recording).
  bool has_a_stream(const std::string& kind) {
    for (int i = 0; i < 500; ++i) {
      if (run({"sh", "-c", "pactl list short " + kind + " | grep -q ."}) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_F(Output, AReferenceNotePlaysIntoTheSinkAndReadsBack) {
  if (!rg_test::on_path("parecord")) GTEST_SKIP() << "parecord is not installed (Debian: pulseaudio-utils)";
  set_env("RG_TEST_FRAMES=520");  // about 2.2 s of passes, the tone from the first of them
  const std::string rec = dir.file("tone.wav");
  // A short record latency: what the recorder holds when it is stopped is lost.
  const pid_t recorder = spawn({"parecord", "--device=rg_sink.monitor", "--rate=48000", "--channels=1",
                                "--format=float32le", "--file-format=wav", "--latency-msec=20", rec});
  ASSERT_GT(recorder, 0);
  // The recorder takes what the sink plays once its stream is connected.
  ASSERT_TRUE(has_a_stream("source-outputs")) << "the recorder did not connect";
  // A null sink that never played renders its first second or two at once,
  // more than a recorder of short latency holds: a little silence first.
  rg_test::write_file(dir.file("silence.raw"), std::string(19200, '\0'));
  ASSERT_EQ(run({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--device=rg_sink",
                 "--latency-msec=20", dir.file("silence.raw")}),
            0);
  start_program();
  ASSERT_NO_FATAL_FAILURE(ends(kRunLimitMs));
  // What the sink played last reaches the file within its latency: half a
  // second more of recording holds it.
  auto size_of = [&] {
    struct stat st {};
    return stat(rec.c_str(), &st) == 0 ? st.st_size : off_t(0);
  };
  const off_t at_end = size_of();
  for (int i = 0; i < 100 && size_of() < at_end + 48000 * 4 / 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(recorder, SIGINT);
  ASSERT_GE(wait_child(recorder, 5000), 0);

  const std::vector<float> x = wav_floats(rg_test::read_file(rec));
  size_t first = x.size(), last = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 0.01f) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, x.size()) << "nothing was played into the sink";
  const double seconds = (last - first) / 48000.0;
  EXPECT_GT(seconds, 1.5) << seen();
  EXPECT_LT(seconds, 3.0);

  std::string out;
  if (std::FILE* p = popen((std::string(RINGORA_ANALYZE) + " --json '" + rec + "' 2>/dev/null").c_str(), "r")) {
    char buf[8192];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  const size_t tap = out.find("\"event\":\"tap\"");
  ASSERT_NE(tap, std::string::npos) << out;
  const size_t at = out.find("\"freq_hz\":", tap);
  ASSERT_NE(at, std::string::npos) << out;
  const double hz = std::strtod(out.c_str() + at + 10, nullptr);
  EXPECT_LT(std::fabs(1200 * std::log2(hz / 440.0)), 0.01) << out;
  EXPECT_NE(out.find("\"event\":\"reading\""), std::string::npos) << out;
}

TEST_F(Output, AnOutputLostWhileATonePlaysIsReportedAndComesBack) {
  start_program();
  ASSERT_TRUE(expect("Listening on Monitor of RgSink")) << seen();
  ASSERT_TRUE(has_a_stream("sink-inputs")) << "the tone is not playing\n" << seen();
  ASSERT_EQ(run({"pactl", "unload-module", "module-null-sink"}), 0);
  ASSERT_TRUE(expect("Could not open System default output")) << "no word of the lost output\n" << seen();
  ASSERT_EQ(run({"pactl", "load-module", "module-null-sink", sink}), 0);
  ASSERT_TRUE(expect("Playing on System default output")) << "not playing again\n" << seen();
  ends(kRunLimitMs - run_ms());
}

// The server lists the program's streams by its name, as a mixer shows
// them, not by the library's numbered default ("miniaudio:0").
TEST_F(Output, TheProgramsStreamsCarryItsName) {
  start_program();
  ASSERT_TRUE(expect("Listening on Monitor of RgSink")) << seen();
  ASSERT_TRUE(has_a_stream("sink-inputs")) << "the tone is not playing\n" << seen();
  for (const std::string kind : {"source-outputs", "sink-inputs"})
    for (const std::string property : {"media.name", "application.name"})
      EXPECT_EQ(run({"sh", "-c", "pactl list " + kind + " | grep -q '" + property + " = \"Ringora\"'"}), 0)
          << kind << " " << property;
  ends(kRunLimitMs - run_ms());
}

}  // namespace
