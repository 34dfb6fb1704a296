// The reference tone generator on its own buffers, block by block as an
// output device's callback runs it: its pitch read back by the tone
// analysis, its partials and levels by Goertzel power, and the steps from
// sample to sample at every start, stop, change and strike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "analysis/goertzel.h"
#include "engine/app.h"
#include "engine/notes.h"
#include "engine/tone.h"

namespace {

constexpr int kBlock = 480;
constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kVolumeMessage = "The volume is at 0 - raise it at the left";

struct Tone : ::testing::Test {
  std::unique_ptr<rg_app> app = std::make_unique<rg_app>();
  double rate = 48000.0;
  std::vector<float> out;  // everything written so far

  void SetUp() override { ASSERT_EQ(rg_app_init(app.get(), 48000.0), 1); }
  void TearDown() override { rg_app_free(app.get()); }

  rg_settings& s() { return app->settings; }
  void note(int ref_note, int ref_oct, int kind) {
    s().ref_note = ref_note;
    s().ref_oct = ref_oct;
    s().ref_tone = kind;
    rg_app_apply_settings(app.get());
  }
  // Runs the generator for about ms, in whole blocks; returns where they begin in out.
  size_t run(double ms, int block = kBlock) {
    const size_t at = out.size();
    const int n = static_cast<int>(std::lround(ms * rate / 1000.0));
    std::vector<float> buf(static_cast<size_t>(block));
    for (int done = 0; done < n; done += block) {
      rg_app_tone_fill(app.get(), buf.data(), block, rate);
      out.insert(out.end(), buf.begin(), buf.end());
    }
    return at;
  }
  // The amplitude of a sine at hz in out[from, from + n), Hann-windowed so
  // that the other partials do not leak into it.
  double amplitude(size_t from, int n, double hz) const {
    return 4.0 * std::sqrt(rg_goertzel_hann_power(out.data() + from, n, hz, rate)) / n;
  }
  float peak(size_t from, size_t to) const {
    float p = 0;
    for (size_t i = from; i < to && i < out.size(); ++i) p = std::max(p, std::fabs(out[i]));
    return p;
  }
  float largest_step() const {
    float d = 0;
    for (size_t i = 1; i < out.size(); ++i) d = std::max(d, std::fabs(out[i] - out[i - 1]));
    return d;
  }
};

double gain_at(int volume) { return 0.9 * std::pow(10.0, -40.0 * (1.0 - volume / 100.0) / 20.0); }

// The largest step a smooth tone may take from one sample to the next: its
// partials' own slopes, a strike's 2 ms rise and the 6 ms smoother's step,
// at the gain `target` and the generator's normalisation.
double step_bound(const std::vector<std::pair<int, double>>& partials, double f, double rate, double target,
                  double norm, bool rises) {
  const double smoother = 1.0 - std::exp(-1.0 / (0.006 * rate));
  double b = 0;
  for (const auto& [multiple, amp] : partials)
    b += amp * (2.0 * std::sin(std::min(M_PI / 2, M_PI * multiple * f / rate)) + smoother +
                (rises ? 1.0 / (0.002 * rate) : 0.0));
  return target * norm * b + 1e-6;
}

TEST_F(Tone, SinePitchReadsBackWithinAThousandthOfACent) {
  struct Case {
    double rate;
    int ref_note, ref_oct;
    double a4;
    int stretch_cents;  // for the note, with the stretch on; 0: off
  };
  const Case cases[] = {
      {48000, 9, 4, 440.0, 0}, {44100, 9, 4, 440.0, 0}, {48000, 0, 2, 440.0, 0},
      {44100, 0, 8, 440.0, 0}, {48000, 4, 5, 442.0, 3}, {44100, 1, 3, 415.0, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, note " << c.ref_note << " octave " << c.ref_oct);
    rg_app_free(app.get());
    ASSERT_EQ(rg_app_init(app.get(), 48000.0), 1);
    out.clear();
    rate = c.rate;
    s().a4_hz = c.a4;
    s().out_volume = 100;
    const int midi = c.ref_note + 12 * c.ref_oct + 12;
    s().stretch_on = c.stretch_cents != 0;
    app->stretch[midi] = static_cast<int8_t>(c.stretch_cents);
    note(c.ref_note, c.ref_oct, RG_TONE_SINE);
    const double want = rg_app_ref_hz(app.get());
    EXPECT_NEAR(rg_cents(want, rg_freq_from_midi(midi, c.a4)), c.stretch_cents, 1e-9);

    run(100);  // the pre-roll: silence
    rg_app_tone_play(app.get(), 1);
    const size_t onset = run(1500);
    rg_app_tone_play(app.get(), 0);
    run(200);
    rg_analysis_params p;
    rg_analysis_defaults(&p);
    p.onset = static_cast<int>(onset);
    p.target_hz = want;  // a steady tone is read as a locked note
    rg_analysis r;
    ASSERT_EQ(rg_analyze(out.data(), static_cast<int>(out.size()), &p, &r, rate), 0) << r.error;
    EXPECT_LT(std::fabs(rg_cents(r.freq_hz, want)), 0.001) << r.freq_hz << " Hz for " << want << " Hz";
  }
}

TEST_F(Tone, EachTimbreHasItsPartialsBelowTheCeiling) {
  struct Case {
    int kind;
    double rate;
    int ref_note, ref_oct;
    std::vector<int> multiples;  // the partials heard, all others silent
  };
  std::vector<int> up_to_31, up_to_20;
  for (int k = 1; k <= 31; ++k) up_to_31.push_back(k);
  for (int k = 1; k <= 20; ++k) up_to_20.push_back(k);
  const Case cases[] = {
      {RG_TONE_BRIGHT, 48000, 9, 4, up_to_31},  // 31 × 440 = 13640 Hz; 32 × 440 is past 14000 Hz
      {RG_TONE_BRIGHT, 44100, 9, 4, up_to_31},
      {RG_TONE_BRIGHT, 20000, 9, 4, up_to_20},  // 20 × 440 = 8800 Hz, below 0.45 × 20000
      {RG_TONE_SOFT, 48000, 9, 4, {1, 2, 3, 4, 5}},
      {RG_TONE_SINE, 48000, 9, 4, {1}},
      {RG_TONE_STRUCK, 48000, 7, 6, {1, 4}},  // G6: its tenth partial, 15680 Hz, is left out
      {RG_TONE_SINE, 32000, 9, 9, {1}},       // A9, 14080 Hz: the fundamental may pass 14000 Hz
      {RG_TONE_BRIGHT, 32000, 11, 9, {}},     // B9, 15804 Hz, at or above 0.45 × 32000: silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timbre " << c.kind << " at " << c.rate << " Hz, note " << c.ref_note
                                    << " octave " << c.ref_oct);
    out.clear();
    rate = c.rate;
    s().out_volume = 100;
    note(c.ref_note, c.ref_oct, c.kind);
    rg_app_tone_play(app.get(), 1);
    run(100);
    const size_t from = run(500);
    rg_app_tone_play(app.get(), 0);
    run(200);
    const double f = rg_app_ref_hz(app.get());
    const int n = static_cast<int>(rate / 4);  // a quarter of a second
    if (c.multiples.empty()) {
      EXPECT_EQ(peak(0, out.size()), 0.0f);
      EXPECT_EQ(app->tone.norm, 1.0);
      continue;
    }
    const double first = amplitude(from, n, f);
    for (int k = 1; k * f < rate / 2; ++k) {
      const bool heard = std::find(c.multiples.begin(), c.multiples.end(), k) != c.multiples.end();
      const double a = amplitude(from, n, k * f);
      if (!heard) {
        EXPECT_LT(a, 1e-4 * first) << "partial " << k;
      } else if (c.kind == RG_TONE_BRIGHT) {
        EXPECT_NEAR(a * k, first, 0.01 * first) << "partial " << k << " of a bright tone is 1/" << k;
      } else {
        EXPECT_GT(a, 0.01 * first) << "partial " << k;
      }
    }
    // The normalised waveform peaks at the gain: never above, and near it
    // while it does not decay.
    if (c.kind == RG_TONE_STRUCK) continue;
    EXPECT_LE(peak(from, from + n), gain_at(100) * (1 + 1e-6));
    EXPECT_GE(peak(from, from + n), gain_at(100) * 0.97);
  }
}

TEST_F(Tone, VolumeSetsTheLevelAndZeroIsSilentWithAMessage) {
  const int volumes[] = {100, 60, 50, 1, 0};
  for (int v : volumes) {
    SCOPED_TRACE(testing::Message() << "volume " << v);
    out.clear();
    s().out_volume = v;
    note(9, 4, RG_TONE_SINE);
    const int messages = app->message_serial;
    rg_app_tone_play(app.get(), 1);
    EXPECT_EQ(app->tone.on, 1) << "Play latches even at volume 0";
    EXPECT_EQ(app->message_serial - messages, v == 0 ? 1 : 0);
    if (v == 0) {
      EXPECT_STREQ(app->message, kVolumeMessage);
    }
    run(200);
    const float level = app->tone.out_level_db;
    if (v == 0) {
      EXPECT_EQ(peak(0, out.size()), 0.0f);
      EXPECT_EQ(level, -100.0f);
    } else {
      EXPECT_NEAR(peak(out.size() - 4800, out.size()), gain_at(v), gain_at(v) * 1e-4);
      EXPECT_NEAR(level, 20 * std::log10(gain_at(v)), 0.01);
    }
    rg_app_tone_play(app.get(), 0);
    run(200);
    EXPECT_EQ(app->tone.out_level_db, -100.0f) << "a silent block";
  }
}

TEST_F(Tone, NoClickOnStartStopOctaveChangeAndStrike) {
  s().out_volume = 100;
  note(9, 4, RG_TONE_SINE);
  run(30);
  rg_app_tone_play(app.get(), 1);  // start
  run(50);
  note(9, 5, RG_TONE_SINE);  // an octave up while it plays
  run(50);
  note(9, 3, RG_TONE_SINE);  // two octaves down
  run(50);
  rg_app_tone_strike(app.get());  // a strike of a timbre without decay
  run(50);
  // A gain that jumped would step by most of it where the sine is far from 0.
  auto far_from_zero = [&] {
    while (std::fabs(std::sin(app->tone.phase[0])) < 0.7) run(10);
  };
  far_from_zero();
  s().out_volume = 20;  // the volume slider drawn down, handed over as the screen does each frame
  rg_app_tone_publish(app.get());
  run(50);
  s().out_volume = 100;
  rg_app_tone_publish(app.get());
  far_from_zero();
  rg_app_tone_play(app.get(), 0);  // stop
  run(100);
  ASSERT_GT(peak(0, out.size()), 0.8f);
  EXPECT_EQ(app->tone.strikes_seen, app->tone.strikes);
  EXPECT_LE(largest_step(), step_bound({{1, 1.0}}, 880.0, rate, gain_at(100), 1.0, false));
  EXPECT_EQ(out.back(), 0.0f);

  // A struck tone latched on is struck again every 1.5 s; its partials carry
  // on from the level they had. At C3 a strike that dropped them to nothing
  // would step by about a third of the gain.
  out.clear();
  note(0, 3, RG_TONE_STRUCK);
  rg_app_tone_play(app.get(), 1);
  run(3200);
  const double f = rg_app_ref_hz(app.get());
  ASSERT_GT(std::fabs(std::sin(kTwoPi * f * 1.5)), 0.5) << "the fundamental is far from a zero at the re-strike";
  EXPECT_LE(largest_step(), step_bound({{1, 1.0}, {4, 0.45}, {10, 0.22}}, f, rate, gain_at(100), app->tone.norm, true));
  // Struck again: just after each re-strike it is as loud as just after the first strike.
  const int n = static_cast<int>(rate / 20);
  const double first = amplitude(static_cast<size_t>(rate * 0.05), n, f);
  for (double at : {1.55, 3.05}) EXPECT_NEAR(amplitude(static_cast<size_t>(rate * at), n, f), first, 0.02 * first);
  EXPECT_NEAR(amplitude(static_cast<size_t>(rate * 1.4), n, f), first * std::exp(-1.35 / 1.4), 0.02 * first);
}

TEST_F(Tone, HeldStruckToneIsStruckOnceAndRingsDown) {
  s().out_volume = 100;
  note(9, 4, RG_TONE_STRUCK);
  rg_app_tone_hold(app.get(), 1);
  run(2500);
  const int n = static_cast<int>(rate / 20);
  const double a0 = amplitude(static_cast<size_t>(rate * 0.1), n, 440.0);
  // The fundamental falls with its 1.4 s time constant, with no re-strike at 1.5 s.
  EXPECT_NEAR(amplitude(static_cast<size_t>(rate * 1.5), n, 440.0) / a0, std::exp(-1.4 / 1.4), 0.01);
  EXPECT_NEAR(amplitude(static_cast<size_t>(rate * 2.3), n, 440.0) / a0, std::exp(-2.2 / 1.4), 0.01);
  // Several strikes between two blocks are one strike: the tone starts again once.
  for (int i = 0; i < 3; ++i) rg_app_tone_strike(app.get());
  const size_t again = run(200);
  EXPECT_EQ(app->tone.strikes_seen, 4);
  EXPECT_NEAR(app->tone.time, 200e-3, kBlock / rate);
  EXPECT_NEAR(amplitude(again + static_cast<size_t>(rate * 0.1), n, 440.0), a0, 0.02 * a0);
}

TEST_F(Tone, ReleasedToneFadesThenClearsItsState) {
  s().out_volume = 60;
  note(9, 4, RG_TONE_STRUCK);
  EXPECT_EQ(rg_app_tone_sounding(app.get()), 0);
  rg_app_tone_hold(app.get(), 1);
  EXPECT_EQ(rg_app_tone_sounding(app.get()), 1);
  run(300);
  rg_app_tone_hold(app.get(), 0);
  int fading = 0;
  std::vector<float> buf(kBlock);
  // Sounding until the block in which the gain falls to 0.000001 or below.
  while (rg_app_tone_sounding(app.get()) && fading < 100) {
    rg_app_tone_fill(app.get(), buf.data(), kBlock, rate);
    ++fading;
  }
  // 0.143 to 0.000001 is about 12 time constants of 6 ms.
  EXPECT_GE(fading, 7);
  EXPECT_LE(fading, 8);
  EXPECT_EQ(app->tone.env, 0.0);
  EXPECT_EQ(app->tone.time, 0.0);
  for (double ph : app->tone.phase) EXPECT_EQ(ph, 0.0);
  for (double c : app->tone.carry) EXPECT_EQ(c, 0.0);
  // The next start begins at phase zero: its first sample is 0, the next is not.
  note(9, 4, RG_TONE_SINE);
  rg_app_tone_play(app.get(), 1);
  rg_app_tone_fill(app.get(), buf.data(), kBlock, rate);
  EXPECT_EQ(buf[0], 0.0f);
  EXPECT_GT(buf[1], 0.0f);
  EXPECT_EQ(rg_app_tone_sounding(app.get()), 1);
  // Leaving the view turns both off.
  rg_app_tone_hold(app.get(), 1);
  rg_app_tone_silence(app.get());
  EXPECT_EQ(app->tone.on, 0);
  EXPECT_EQ(app->tone.hold, 0);
}

TEST_F(Tone, OscillatorStaysWithinAMillionthOfTheSine) {
  // Bright at A4 runs 31 partials; each block's samples against the sum of
  // the partials' sines from the phases the block began with.
  s().out_volume = 100;
  note(9, 4, RG_TONE_BRIGHT);
  rg_app_tone_play(app.get(), 1);
  run(500);                 // the gain has settled to within 1e-30
  const int frames = 4096;  // longer than the callback's usual block, so the oscillators restart inside it
  double phase[RG_TONE_PARTIALS];
  std::copy(std::begin(app->tone.phase), std::end(app->tone.phase), phase);
  std::vector<float> buf(frames);
  rg_app_tone_fill(app.get(), buf.data(), frames, rate);
  const double g = app->tone.env * app->tone.norm;
  double worst = 0;
  for (int i = 0; i < frames; ++i) {
    double want = 0;
    for (int k = 1; k <= 31; ++k) want += std::sin(phase[k - 1] + i * kTwoPi * k * 440.0 / rate) / k;
    worst = std::max(worst, std::fabs(buf[static_cast<size_t>(i)] - want * g));
  }
  EXPECT_LT(worst, 1e-6);
  // The phases run on: each is where its partial's sine stands, within [0, 2π).
  for (int k = 1; k <= 31; ++k) {
    const double want = std::fmod(phase[k - 1] + frames * kTwoPi * k * 440.0 / rate, kTwoPi);
    EXPECT_NEAR(std::remainder(app->tone.phase[k - 1] - want, kTwoPi), 0.0, 1e-9);
    EXPECT_GE(app->tone.phase[k - 1], 0.0);
    EXPECT_LT(app->tone.phase[k - 1], kTwoPi);
  }
}

TEST_F(Tone, NormalisationIsKeptUntilTimbreNoteOrRateChange) {
  note(9, 4, RG_TONE_BRIGHT);
  run(10);
  EXPECT_EQ(app->tone.norm_kind, RG_TONE_BRIGHT);
  EXPECT_NEAR(app->tone.norm_hz, 440.0, 1e-9);
  EXPECT_EQ(app->tone.norm_rate, 48000.0);
  const double bright = app->tone.norm;
  EXPECT_LT(bright, 1.0);  // 31 partials peak above 1
  app->tone.norm = 0.25;   // a stand-in value that a recomputation would replace
  run(10);
  EXPECT_EQ(app->tone.norm, 0.25) << "same timbre, note and rate: kept";
  rate = 44100;
  run(10);
  EXPECT_EQ(app->tone.norm, bright) << "a new rate; at A4 the same partials";
  note(9, 4, RG_TONE_SINE);
  run(10);
  EXPECT_NEAR(app->tone.norm, 1.0, 1e-12);
}

TEST_F(Tone, BadCallsWriteSilence) {
  std::vector<float> buf(kBlock, 1.0f);
  rg_app_tone_play(app.get(), 1);
  EXPECT_EQ(rg_app_tone_fill(app.get(), buf.data(), kBlock, 0.0), -100.0f);
  EXPECT_EQ(rg_app_tone_fill(app.get(), buf.data(), kBlock, NAN), -100.0f);
  EXPECT_EQ(*std::max_element(buf.begin(), buf.end()), 0.0f);
  std::fill(buf.begin(), buf.end(), 1.0f);
  EXPECT_EQ(rg_app_tone_fill(nullptr, buf.data(), kBlock, rate), -100.0f);
  EXPECT_EQ(*std::max_element(buf.begin(), buf.end()), 0.0f);
  EXPECT_EQ(rg_app_tone_fill(app.get(), nullptr, kBlock, rate), -100.0f);
  EXPECT_EQ(rg_app_tone_fill(app.get(), buf.data(), 0, rate), -100.0f);
  EXPECT_EQ(rg_app_tone_sounding(nullptr), 0);
  rg_app_tone_strike(nullptr);
  rg_app_tone_play(nullptr, 1);
  // A timbre the settings would not let through is played as the sine.
  s().ref_tone = RG_TONE_BRIGHT;
  rg_app_tone_publish(app.get());
  rg_app_tone_fill(app.get(), buf.data(), kBlock, rate);
  s().ref_tone = 7;
  rg_app_tone_publish(app.get());
  rg_app_tone_fill(app.get(), buf.data(), kBlock, rate);
  EXPECT_EQ(app->tone.norm_kind, RG_TONE_SINE);
  rg_app_tone_publish(nullptr);
  rg_app_tone_closed(nullptr);
  EXPECT_EQ(rg_app_tone_level_db(nullptr), -100.0f);
}

// The callback plays what the main thread last handed over, never the
// settings as they are being written: a changed octave, standard, stretch
// or volume sounds once published, by applying the settings, a strike, Play
// or the screen's frame; the meter reads the last block and falls to
// −100 dB once the output is closed.
TEST_F(Tone, PlaysWhatWasPublished) {
  s().out_volume = 100;
  note(9, 4, RG_TONE_SINE);
  rg_app_tone_play(app.get(), 1);
  run(100);
  EXPECT_NEAR(app->tone.norm_hz, 440.0, 1e-9);
  s().ref_oct = 5;
  s().a4_hz = 442.0;
  s().out_volume = 50;
  run(100);
  EXPECT_NEAR(app->tone.norm_hz, 440.0, 1e-9) << "written, not yet handed over";
  EXPECT_NEAR(rg_app_tone_level_db(app.get()), 20 * std::log10(gain_at(100)), 0.01);
  rg_app_tone_publish(app.get());
  run(100);
  EXPECT_NEAR(app->tone.norm_hz, 884.0, 1e-9);
  EXPECT_NEAR(rg_app_tone_level_db(app.get()), 20 * std::log10(gain_at(50)), 0.01);
  // A stretch cell edited, then the settings applied: the stretched note.
  s().stretch_on = 1;
  app->stretch[9 + 12 * 5 + 12] = 5;
  run(20);
  EXPECT_NEAR(app->tone.norm_hz, 884.0, 1e-9);
  rg_app_apply_settings(app.get());
  run(20);
  EXPECT_NEAR(app->tone.norm_hz, 884.0 * std::pow(2.0, 5.0 / 1200.0), 1e-9);
  // A strike sounds the timbre it was asked for.
  s().ref_tone = RG_TONE_STRUCK;
  rg_app_tone_strike(app.get());
  run(20);
  EXPECT_EQ(app->tone.norm_kind, RG_TONE_STRUCK);
  rg_app_tone_closed(app.get());
  EXPECT_EQ(rg_app_tone_level_db(app.get()), -100.0f);
}

}  // namespace
