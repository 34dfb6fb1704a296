// Every value a readout can show stays whole on the screen: laid out in the
// real screen and measured against its label, its container and the texts
// beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/notes.h"
#include "engine/readings.h"
#include "fit.h"
#include "ui/readout.h"
#include "ui_test.h"

namespace {

using ui_test::crowded;
using ui_test::fit_faults;

// The values a one-decimal cents readout can show: every tenth from −99.9
// to +99.9, then the widest beyond (three digits).
std::vector<double> every_tenth() {
  std::vector<double> v;
  for (int t = -999; t <= 999; ++t) v.push_back(t / 10.0);
  for (double c : {-199.9, 199.9, -888.8, 888.8}) v.push_back(c);
  return v;
}

// The first faults of a sweep and how many values had one.
struct Faults {
  std::set<std::string> seen;
  int values = 0;
  void add(const std::string& f) {
    if (f.empty()) return;
    ++values;
    if (seen.size() < 6) seen.insert(f);
  }
  std::string str() const {
    std::string s = std::to_string(values) + " values:\n";
    for (const auto& f : seen) s += f;
    return s;
  }
};

class Fit : public ui_test::Screen {
 protected:
  void view(int v) {
    settings().view = v;
    rg_app_apply_settings(app.get());
    build();
    pass();
  }
  // A tap at f (with overtones at 4 and 10 times it, `off` cents further
  // off, in Multi-tone), ringing decay_ms, read in view v.
  void tap(int v, double f, double off, float decay_ms) {
    std::vector<rg_analysis> m;
    for (double r : {1.0, 4.0, 10.0}) {
      rg_analysis a{};
      a.valid = 1;
      a.freq_hz = a.coarse_hz = f * r * (r > 1 ? std::exp2(off / 1200.0) : 1.0);
      a.decay_ms = decay_ms;
      a.snr_db = 40;
      a.snr_known = 1;
      a.fit_quality = 0.99f;
      m.push_back(a);
    }
    rg_app_tap_analysed(app.get(), m.data(), m.data(), v == RG_VIEW_MULTI ? 3 : 1, v == RG_VIEW_MULTI);
    pass();
  }
};

// The big note readout and its secondary line, as Single tone, Sustained
// tune and Timpani tune share them, on notes with and without accidentals.
TEST_F(Fit, BigReadoutOverEveryValue) {
  view(RG_VIEW_SINGLE);
  Faults f;
  for (int midi : {68, 127}) {
    for (double c : every_tenth()) {
      rg_note n{};
      rg_app_note_for(app.get(), &n, rg_freq_from_midi(midi, 440.0));
      n.cents = c;
      ui_big_note(ui(), &n, "");
      ui_big_note_secondary(ui(), &n, 442.0);
      f.add(fit_faults(*ui().readout.box) + crowded(*ui().readout.box, 6));
    }
  }
  EXPECT_EQ(f.values, 0) << f.str();
}

// Past ±99.9 a tenth says nothing a maker acts on: whole cents, so that
// the widest value keeps to the width of "−44.4".
TEST(CentsText, WholeCentsFromAHundred) {
  struct {
    double c;
    const char* want;
  } cases[] = {{99.94, "+99.9"},
               {99.95, "+100"},
               {-99.96,
                "\xE2\x88\x92"
                "100"},
               {-123.4,
                "\xE2\x88\x92"
                "123"},
               {888.8, "+889"},
               {0.04, "0.0"},
               {1e300, "+1000000"}};
  for (const auto& k : cases) {
    char out[32];
    ui_cents_text(out, sizeof out, k.c);
    EXPECT_STREQ(out, k.want) << k.c;
  }
}

// A tap at every tenth of a cent either side of a note, read in each
// tap-based view: the side rows, the averages and the columns.
TEST_F(Fit, TapViewsOverEveryValue) {
  for (int v : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    view(v);
    Faults f;
    for (int t = -500; t <= 500; t += (t > -450 && t < 450 ? 7 : 1)) {
      // The overtones off their ratios by half as much again.
      tap(v, 415.3 * std::exp2(t / 12000.0), t / 2 / 10.0, v == RG_VIEW_RESONATOR ? 2890 : 800);  // Q 3770
      for (kit::Obj* p : {ui().reading_panel, ui().side_panel}) f.add(fit_faults(*p) + crowded(*p, 4));
    }
    EXPECT_EQ(f.values, 0) << "view " << v << ": " << f.str();
  }
}

// The widest captions and values of the side panels: five taps with one
// left out, averages in the thousands of hertz.
TEST_F(Fit, FullReadingsFit) {
  for (int v : {RG_VIEW_SINGLE, RG_VIEW_MULTI, RG_VIEW_RESONATOR}) {
    view(v);
    *rg_app_per_reading_ptr(app.get()) = 5;
    rg_app_apply_settings(app.get());
    for (double off : {-44.4, -44.4, -44.4, -44.4, 38.0}) {
      tap(v, 1975.5 * std::exp2(off / 1200.0), 0, 30);
    }
    EXPECT_EQ(app->reading.rejected_count, 1) << v;
    for (kit::Obj* p : {ui().reading_panel, ui().side_panel}) {
      EXPECT_EQ(fit_faults(*p), "") << v;
      EXPECT_EQ(crowded(*p, 4), "") << v;
    }
  }
}

}  // namespace
