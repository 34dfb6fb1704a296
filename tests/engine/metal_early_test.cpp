// A struck-metal strike's early value: half a second after its onset, the
// kind's note from what has been captured, shown while the strike rings on
// and taken away when its full analysis comes after the listening time. It
// leaves the reading, the last tap and the messages exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "engine/views.h"
#include "tests/support/metal_app.h"
#include "tests/support/signals.h"

using rg_test::partial;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPrerollS = 0.3;

double up(double f, double c) { return f * std::exp2(c / 1200.0); }

struct Case {
  const char* name;
  int kind;
  std::vector<partial> partials;
};

// One strike of each kind, each with the partials its pattern is found by.
std::vector<Case> kinds() {
  const double n = 800.0, t = 784.0, c = 1000.0, p = 293.66;
  return {
      {"plate", RG_METAL_PLATE, {{500, 0.2, 1.0}, {500 * 2.76, 0.1, 0.7}, {500 * 5.4, 0.05, 0.5}}},
      {"tube",
       RG_METAL_TUBE,
       {{t * 49 / 81, 0.08, 0.9},
        {t, 0.08, 0.8},
        {t * 121 / 81, 0.08, 0.7},
        {t * 169 / 81, 0.08, 0.6},
        {t * 225 / 81, 0.08, 0.5}}},
      {"church",
       RG_METAL_CHURCH,
       {{n / 4, 0.08, 2.0},
        {n / 2, 0.08, 1.5},
        {n * 0.6, 0.08, 1.2},
        {n * 0.75, 0.04, 1.0},
        {n, 0.12, 1.0},
        {n * 1.5, 0.04, 0.7},
        {up(n * 2, 20), 0.04, 0.6}}},
      {"crotale", RG_METAL_CROTALE, {{c, 0.15, 1.5}, {c * 2, 0.08, 1.0}, {c * 3.5, 0.04, 0.7}}},
      {"pan", RG_METAL_PAN, {{p, 0.15, 1.5}, {p * 2, 0.08, 1.0}, {p * 3, 0.04, 0.7}}},
  };
}

struct MetalEarly : rg_test::MetalApp {
  std::vector<std::string> messages;
  void SetUp() override {
    rg_test::MetalApp::SetUp();
    app.message_hook = [](void* user, const char* text) {
      static_cast<MetalEarly*>(user)->messages.emplace_back(text);
    };
    app.message_user = this;
  }
  // A strike after 0.3 s of room noise, 4 s long: the listening time (3 s
  // for the bells) ends within it.
  static std::vector<float> strike(const std::vector<partial>& p, std::uint32_t seed = 5) {
    rg_test::tap_shape shape;
    shape.preroll_s = kPrerollS;
    shape.sound_s = 4.0;
    shape.noise_db = -80;
    shape.seed = seed;
    return rg_test::make_tap(p, shape);
  }
  void feed(const float* x, size_t n, int block = 480) {
    for (size_t i = 0; i < n; i += size_t(block)) rg_app_audio(&app, x + i, int(std::min<size_t>(block, n - i)));
  }
};

// In each kind the early value comes half a second after the onset, stands
// until the full analysis, names the note the full reading finds to within
// a few cents, and made alone is what the full strike would read on what
// the first half second holds.
TEST_F(MetalEarly, EachKindShowsItsNoteAtHalfASecond) {
  for (const Case& c : kinds()) {
    SCOPED_TRACE(c.name);
    kind(c.kind);
    const std::vector<float> x = strike(c.partials);
    const size_t half = size_t((kPrerollS + 0.6) * kRate);
    const int64_t start = app.samples_seen;
    feed(x.data(), half);
    const rg_early e = app.early;
    ASSERT_EQ(e.made, 1);
    EXPECT_EQ(e.view, RG_VIEW_METALS);
    EXPECT_EQ(e.at - e.onset, int64_t(0.5 * kRate));
    EXPECT_NEAR(double(e.onset - start), kPrerollS * kRate, 0.01 * kRate);
    EXPECT_EQ(e.shown, 1);
    EXPECT_EQ(e.counts, 1);
    ASSERT_GT(e.note_hz, 0.0);
    const int serial = app.early_serial;
    feed(x.data() + half, x.size() - half);
    EXPECT_EQ(app.early.shown, 0) << "the full analysis takes its place";
    EXPECT_NE(app.early_serial, serial);
    const double full = rg_app_result_hz(&app);
    ASSERT_GT(full, 0.0);
    EXPECT_LT(std::fabs(rg_cents(e.note_hz, full)), 5.0) << e.note_hz << " against " << full;
    rg_app_metal_clear(&app);
  }
}

// Making the early value touches nothing of the reading: the metal record,
// the last tap, the serials the screen saves and redraws by and the
// messages are what they were just before it.
TEST_F(MetalEarly, LeavesTheReadingAsItWas) {
  for (const Case& c : kinds()) {
    SCOPED_TRACE(c.name);
    kind(c.kind, 3);
    const std::vector<float> first = strike(c.partials, 3), second = strike(c.partials, 4);
    feed(first.data(), first.size());
    ASSERT_EQ(app.metal.metal_strikes, 1);
    // Up to just before the second strike's early value is due, then on past it.
    const size_t due = size_t(kPrerollS * kRate + 0.5 * kRate) - 960;
    feed(second.data(), due);
    ASSERT_EQ(app.early.shown, 0);
    const rg_metal before = app.metal;
    const int reading = app.reading_serial, taps = app.tap_serial, message = app.message_serial;
    const int last_len = app.last_tap_len;
    const size_t sent = messages.size();
    feed(second.data() + due, 4800);
    ASSERT_EQ(app.early.shown, 1);
    EXPECT_EQ(std::memcmp(&before, &app.metal, sizeof before), 0);
    EXPECT_EQ(app.reading_serial, reading);
    EXPECT_EQ(app.tap_serial, taps);
    EXPECT_EQ(app.message_serial, message);
    EXPECT_EQ(app.last_tap_len, last_len);
    EXPECT_EQ(messages.size(), sent);
    feed(second.data() + due + 4800, second.size() - due - 4800);
    EXPECT_EQ(app.metal.metal_strikes, 2);
    rg_app_metal_clear(&app);
  }
}

// The value is made on the same sample, with the same note, however the
// main loop cuts the input into blocks.
TEST_F(MetalEarly, BlocksDoNotMoveIt) {
  kind(RG_METAL_CHURCH);
  const std::vector<float> x = strike(kinds()[2].partials);
  rg_early first{};
  for (int block : {480, 4096, 37}) {
    SCOPED_TRACE(block);
    TearDown();
    SetUp();
    kind(RG_METAL_CHURCH);
    feed(x.data(), size_t(1.0 * kRate), block);
    ASSERT_EQ(app.early.made, 1);
    if (block == 480) first = app.early;
    EXPECT_EQ(app.early.at, first.at);
    EXPECT_EQ(app.early.note_hz, first.note_hz);
  }
}

// A bell with one partial has no pattern: its first half second cannot
// tell a strike note, so nothing is shown (the event still tells it), and
// the full analysis finds no pattern either.
TEST_F(MetalEarly, NoPatternShowsNothing) {
  kind(RG_METAL_CHURCH);
  const std::vector<float> x = strike({{500, 0.2, 1.5}});
  feed(x.data(), size_t(1.0 * kRate));
  ASSERT_EQ(app.early.made, 1);
  EXPECT_EQ(app.early.note_hz, 0.0);
  EXPECT_EQ(app.early.shown, 0);
  EXPECT_EQ(app.early.counts, 0);
  feed(x.data() + size_t(1.0 * kRate), x.size() - size_t(1.0 * kRate));
  EXPECT_EQ(app.metal.metal_strikes, 1);
  EXPECT_EQ(rg_app_result_hz(&app), 0.0);
}

}  // namespace
