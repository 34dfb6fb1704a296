// The cut guide in the command: a tapped bar's modes in, the model and the
// plan out as events, the profile and the curves as files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis/beam.h"
#include "analysis/cents.h"
#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tests/cli/run_cli.h"
#include "tools/ringora-analyze/cli.h"

namespace {

using Result = rg_test::cli_result;
using rg_test::slurp;
Result run(std::vector<std::string> args) { return rg_test::run_cli(std::move(args)); }

// The numbers of a JSON list field ("cents":[a,b,c]) in an event line.
std::vector<double> list_of(const std::string& line, const char* key) {
  // An absent key gives an empty list, not a failure, so callers that index the result check its
  // size first.
  std::vector<double> v;
  const std::string tag = std::string("\"") + key + "\":[";
  size_t at = line.find(tag);
  if (at == std::string::npos) return v;
  const char* p = line.c_str() + at + tag.size();
  while (*p && *p != ']') {
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    // strtod stops at the comma or the closing bracket. Only the comma is stepped over, so after
    // the last number p rests on the bracket and the loop ends: "[1.5,-2]" gives 1.5 and -2.
    p = *end == ',' ? end + 1 : end;
  }
  return v;
}

struct CutGuide : ::testing::Test {
  // Declared before dir because members are initialised in the order they are declared, and dir
  // takes its value from tmp.path().
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();

  // One tap ringing at these modes.
  std::string tap(const char* name, const std::vector<double>& hz) {
    std::vector<rg_test::partial> p;
    // Three amplitudes and three decay values, one pair for each mode, so hz may hold at most
    // three frequencies. Given two, the tap simply lacks the third partial.
    const double amp[3] = {0.5, 0.3, 0.2}, tau[3] = {0.8, 0.5, 0.3};
    for (size_t k = 0; k < hz.size(); ++k) p.push_back({hz[k], amp[k], tau[k]});
    rg_test::tap_shape shape;
    shape.preroll_s = 0.3;
    shape.sound_s = 2.5;
    shape.noise_db = -90;
    std::vector<float> x = rg_test::make_tap(p, shape);
    const std::string path = dir + "/" + name;
    // A failed write is recorded but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(rg_wav_write_float(path.c_str(), x.data(), static_cast<int>(x.size()), 48000), 1);
    return path;
  }

  static std::vector<double> blank_modes() {
    rg_bar bar;
    // The same size and material as kBlankBar, cut into 200 elements. The two must change
    // together: the tests count on a tap made from these modes agreeing with the command's own
    // model of the blank.
    rg_bar_uniform(&bar, 500, 50, 10, *rg_bar_material_find("aluminium"), 200);
    rg_bar_modes m;
    EXPECT_EQ(rg_bar_solve(bar, &m), 1);
    return {m.hz[0], m.hz[1], m.hz[2]};
  }
};

// The options that come before the recording. Tests append their own options and put the wav path
// last.
const std::vector<std::string> kBlankBar = {"--json",      "--view", "multi",     "--taps",     "1",
                                            "--cut-guide", "--bar",  "500,50,10", "--material", "aluminium"};

// Takes the list by value, so the shared kBlankBar is never altered.
std::vector<std::string> with(std::vector<std::string> a, std::initializer_list<std::string> more) {
  a.insert(a.end(), more);
  return a;
}

// Goes round the whole loop: tap the blank, get a plan with its profile and predicted modes, then
// feed both back as a new tap and expect no cuts left.
TEST_F(CutGuide, BlankTappedAtItsModesReachesOneFourTenThroughThePlan) {
  const std::string wav = tap("blank.wav", blank_modes());
  const std::string csv = dir + "/after.csv", svg = dir + "/curves.svg";
  Result r = run(with(kBlankBar, {"--note", "A2", "--profile-out", csv, "--chart", svg, wav}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto model = r.events("model");
  ASSERT_EQ(model.size(), 1u) << r.out;
  EXPECT_NE(model[0].find("\"valid\":true"), std::string::npos) << model[0];
  EXPECT_NE(model[0].find("\"target_note\":\"A2\""), std::string::npos) << model[0];
  // The tap is the model's own blank: calibration changes nothing, and the
  // model's modes 2 and 3 are the tapped ones.
  EXPECT_NEAR(std::atof(model[0].c_str() + model[0].find("\"stiffness_scale\":") + 18), 1.0, 1e-4) << model[0];
  for (double off : list_of(model[0], "model_off_c")) EXPECT_NEAR(off, 0, 0.05) << model[0];
  const auto cuts = r.events("cut");
  // Must stop the test when it fails, as cuts.back() and cuts[0] below need events to be there.
  // The last cut event carries the modes expected once the whole plan is done.
  ASSERT_GE(cuts.size(), 3u) << r.out;
  const std::vector<double> hz = list_of(cuts.back(), "hz"), cents = list_of(cuts.back(), "cents");
  ASSERT_EQ(hz.size(), 3u) << cuts.back();
  // A2 is two octaves below A4, so 440 / 4 = 110 Hz. With no --target-ratios given the upper modes
  // are held to 4 and 10 times that, 440 and 1100 Hz.
  const double target[3] = {110, 440, 1100};
  for (int k = 0; k < 3; ++k) {
    // The frequencies are compared with the targets here, and the command's own cents are checked
    // apart from them, so an error in either one shows.
    EXPECT_NEAR(rg_cents(hz[k], target[k]), 0, 2) << cuts.back();
    EXPECT_NEAR(cents[k], 0, 2) << cuts.back();
  }
  EXPECT_NE(cuts[0].find("\"step\":1,\"round\":1,\"pos_mm\":"), std::string::npos) << cuts[0];
  // The profile after the plan, one row per element from one end, never
  // below the default minimum (a quarter of 10 mm).
  const std::vector<std::string> rows = rg_test::read_lines(csv);
  // One heading line and 200 elements.
  ASSERT_EQ(rows.size(), 201u);
  EXPECT_EQ(rows[0], "x_mm,thickness_mm");
  // Each element is 500 / 200 = 2.5 mm long and x is its middle, so the first row is at 1.25 mm.
  // Searching backwards from position 0 matches only at the start of the line.
  EXPECT_EQ(rows[1].rfind("1.250,", 0), 0u) << rows[1];
  double thinnest = 1e9;
  for (size_t i = 1; i < rows.size(); ++i)
    thinnest = std::min(thinnest, std::atof(rows[i].c_str() + rows[i].find(',') + 1));
  EXPECT_GE(thinnest, 2.5 - 1e-6);
  // The lower bound alone would pass for an uncut 10 mm bar. This one proves that the file holds
  // the profile after the cuts, with more than 1 mm taken off somewhere.
  EXPECT_LT(thinnest, 9.0);
  const std::string chart = rg_test::read_file(svg);
  EXPECT_EQ(chart.rfind("<svg", 0), 0u);
  EXPECT_EQ(std::count(chart.begin(), chart.end(), '\n') > 5, true);
  EXPECT_NE(chart.find("mode 3"), std::string::npos);

  // That profile tapped at the modes the plan predicts, given back as the
  // bar's profile, needs no more cuts.
  const std::string again = tap("after.wav", hz);
  // --bar still gives the blank's 10 mm, while --profile supplies the thickness along the bar.
  // Without the profile the model would start from an uncut blank that does not match this tap.
  Result r2 = run(with(kBlankBar, {"--note", "A2", "--profile", csv, again}));
  ASSERT_EQ(r2.status, 0) << r2.err;
  ASSERT_EQ(r2.events("model").size(), 1u) << r2.out;
  for (double off : list_of(r2.events("model")[0], "model_off_c")) EXPECT_NEAR(off, 0, 0.1) << r2.out;
  EXPECT_NE(r2.events("model")[0].find("\"cuts\":0"), std::string::npos) << r2.out;
  EXPECT_TRUE(r2.events("cut").empty()) << r2.out;
}

// Having no plan is a result, not an error: the command ends with status 0 and still writes one
// model event, which holds the reason, but no cut events.
TEST_F(CutGuide, NoPlanWithoutThreeModesOrPastTheMinimum) {
  const std::vector<double> m = blank_modes();
  struct Case {
    const char* name;
    std::vector<double> modes;
    std::vector<std::string> extra;
    const char* why;
  } cases[] = {
      {"two modes", {m[0], m[1]}, {"--note", "A2"}, "the tap gave 2 of the bar's first three modes"},
      {"past the minimum", m, {"--note", "A2", "--min-thickness", "8"}, "without cutting below the minimum thickness"},
  };
  // Each case writes t.wav anew, which is fine because the command has finished with it before the
  // next one starts.
  for (const Case& c : cases) {
    const std::string wav = tap("t.wav", c.modes);
    std::vector<std::string> args = kBlankBar;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(wav);
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    const auto model = r.events("model");
    ASSERT_EQ(model.size(), 1u) << c.name << r.out;
    EXPECT_NE(model[0].find(c.why), std::string::npos) << c.name << ": " << model[0];
    EXPECT_TRUE(r.events("cut").empty()) << c.name;
  }
  // The text form says it on the model's line.
  Result r = run({"--view", "multi", "--taps", "1", "--cut-guide", "--bar", "500,50,10", "--material", "aluminium",
                  tap("two.wav", {m[0], m[1]})});
  EXPECT_NE(r.out.find("model      no plan: the tap gave 2 of the bar's first three modes"), std::string::npos)
      << r.out;
}

TEST_F(CutGuide, BadBarOrMaterialIsAUsageError) {
  const std::string wav = tap("b.wav", blank_modes());
  // The wrong values include a bar 10 mm long and 20 mm thick, ratios that fall (10 then 4), and a
  // minimum of 12 mm for a bar 10 mm thick. The expected text is a part of the message, in some
  // cases only its beginning.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bar", "0,50,10", "--material", "aluminium"}, "--bar needs LENGTH,WIDTH,THICKNESS in mm, each above 0"},
      {{"--bar", "500,50", "--material", "aluminium"}, "--bar needs LENGTH,WIDTH,THICKNESS"},
      {{"--bar", "500,-5,10", "--material", "aluminium"}, "--bar needs"},
      {{"--bar", "10,50,20", "--material", "aluminium"}, "a bar is longer than it is thick"},
      {{"--material", "aluminium"}, "--cut-guide needs --bar"},
      {{"--bar", "500,50,10"}, "--cut-guide needs --material"},
      {{"--bar", "500,50,10", "--material", "oak"},
       "--material needs one of rosewood, padauk, maple, aluminium, brass"},
      {{"--bar", "500,50,10", "--material", "70,0"}, "--material needs"},
      {{"--bar", "500,50,10", "--material", "brass", "--target-ratios", "4"}, "--target-ratios needs R2,R3"},
      {{"--bar", "500,50,10", "--material", "brass", "--target-ratios", "10,4"}, "--target-ratios needs R2,R3"},
      {{"--bar", "500,50,10", "--material", "brass", "--note", "H9"}, "--note needs a note"},
      {{"--bar", "500,50,10", "--material", "brass", "--min-thickness", "12"}, "the minimum thickness 12.00 mm"},
      {{"--bar", "500,50,10", "--material", "brass", "--profile", "/nonexistent/p.csv"}, "cannot read the profile"},
  };
  for (const Case& c : cases) {
    // The recording is a good one and the view is the right one, so status 2 can come only from
    // the bar's options in the case.
    std::vector<std::string> args = {"--view", "multi", "--cut-guide"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(wav);
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.events("cut").empty());
  }
  // The dependency is checked both ways: the cut guide without the multi view, then a bar without
  // the cut guide.
  Result single = run({"--cut-guide", "--bar", "500,50,10", "--material", "brass", wav});
  EXPECT_EQ(single.status, 2);
  EXPECT_NE(single.err.find("it needs --view multi"), std::string::npos) << single.err;
  Result loose = run({"--view", "multi", "--bar", "500,50,10", wav});
  EXPECT_EQ(loose.status, 2);
  EXPECT_NE(loose.err.find("the bar's options need --cut-guide"), std::string::npos) << loose.err;
}

}  // namespace
