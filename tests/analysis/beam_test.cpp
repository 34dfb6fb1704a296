#include "analysis/beam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/cents.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const rg_bar_material& material(const char* name) {
  const rg_bar_material* m = rg_bar_material_find(name);
  EXPECT_NE(m, nullptr) << name;
  static const rg_bar_material none{"none", 1, 1, 1};
  return m ? *m : none;
}

rg_bar blank(double l, double w, double h, const char* mat, int elements) {
  rg_bar bar;
  rg_bar_uniform(&bar, l, w, h, material(mat), elements);
  return bar;
}

rg_bar_modes modes_of(const rg_bar& bar) {
  rg_bar_modes m;
  EXPECT_EQ(rg_bar_solve(bar, &m), 1) << rg_bar_error_text(m.error);
  return m;
}

// Free-free Euler-Bernoulli frequency for beta L.
double euler_hz(const rg_bar& bar, double beta_l) {
  const double l = bar.length_mm * 1e-3, h = bar.thickness_mm[0] * 1e-3;
  return beta_l * beta_l / (2 * kPi * l * l) * std::sqrt(bar.e_pa * h * h / 12.0 / bar.density);
}

// The free-free frequencies of a uniform Timoshenko beam found from the
// beam's own equations, not from elements: the frequency equation of
// T. C. Huang, "The effect of rotatory inertia and of shear deformation on
// the frequency and normal mode equations of uniform beams with simple end
// conditions", J. Appl. Mech. 28 (1961) 579-584, is the vanishing of the
// free end's moment and shear for the two solutions that start free. Here
// those two solutions are carried across the bar by fine Runge-Kutta steps of
//   kappa G A (w'' - psi') + rho A omega^2 w = 0,
//   E I psi'' + kappa G A (w' - psi) + rho I omega^2 psi = 0,
// and the determinant's sign changes are bisected.
std::vector<double> timoshenko_exact_hz(const rg_bar& bar, int count) {
  const double l = bar.length_mm * 1e-3, b = bar.width_mm * 1e-3, h = bar.thickness_mm[0] * 1e-3;
  const double a = b * h, i = b * h * h * h / 12, kga = 5.0 / 6.0 * bar.g_pa * a, ei = bar.e_pa * i;
  auto det = [&](double omega) {
    const double w2 = omega * omega;
    auto f = [&](const double* z, double* dz) {  // z = (w, w', psi, psi')
      dz[0] = z[1];
      dz[1] = z[3] - bar.density * a * w2 / kga * z[0];
      dz[2] = z[3];
      dz[3] = -kga / ei * (z[1] - z[2]) - bar.density * i * w2 / ei * z[2];
    };
    double end[2][4];
    const double start[2][4] = {{1, 0, 0, 0}, {0, 1, 1, 0}};
    const int steps = 4000;
    const double dx = l / steps;
    for (int s = 0; s < 2; ++s) {
      double z[4], k1[4], k2[4], k3[4], k4[4], t[4];
      std::copy(start[s], start[s] + 4, z);
      for (int n = 0; n < steps; ++n) {
        f(z, k1);
        for (int j = 0; j < 4; ++j) t[j] = z[j] + dx / 2 * k1[j];
        f(t, k2);
        for (int j = 0; j < 4; ++j) t[j] = z[j] + dx / 2 * k2[j];
        f(t, k3);
        for (int j = 0; j < 4; ++j) t[j] = z[j] + dx * k3[j];
        f(t, k4);
        for (int j = 0; j < 4; ++j) z[j] += dx / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
      }
      std::copy(z, z + 4, end[s]);
    }
    return end[0][3] * (end[1][1] - end[1][2]) - end[1][3] * (end[0][1] - end[0][2]);
  };
  std::vector<double> hz;
  const double step = 2 * kPi * euler_hz(bar, 4.73) / 200;
  double lo = step, dlo = det(lo);
  while (static_cast<int>(hz.size()) < count) {
    const double hi = lo + step, dhi = det(hi);
    if ((dlo < 0) != (dhi < 0)) {
      double x0 = lo, x1 = hi, d0 = dlo;
      for (int n = 0; n < 60; ++n) {
        const double mid = 0.5 * (x0 + x1), dm = det(mid);
        if ((dm < 0) == (d0 < 0))
          x0 = mid, d0 = dm;
        else
          x1 = mid;
      }
      hz.push_back(0.5 * (x0 + x1) / (2 * kPi));
    }
    lo = hi;
    dlo = dhi;
  }
  return hz;
}

TEST(BarModel, ThinUniformBarHasTheClosedFormFreeFreeModes) {
  // h/L = 1/1000: shear and rotary inertia are far below 0.1 %.
  const rg_bar bar = blank(1000, 20, 1, "aluminium", 200);
  const rg_bar_modes m = modes_of(bar);
  const double beta_l[3] = {4.7300408, 7.8532046, 10.9956078};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.hz[k] / euler_hz(bar, beta_l[k]), 1.0, 1e-3) << "mode " << k + 1;
}

TEST(BarModel, ThickBarAgreesWithTheExactTimoshenkoBeam) {
  struct Case {
    const char* material;
    double l, w, h;
  } cases[] = {{"aluminium", 500, 50, 25}, {"rosewood", 380, 60, 22}, {"brass", 200, 30, 15}};
  const double beta_l[3] = {4.7300408, 7.8532046, 10.9956078};
  for (const Case& c : cases) {
    const rg_bar bar = blank(c.l, c.w, c.h, c.material, 200);
    const rg_bar_modes m = modes_of(bar);
    const std::vector<double> exact = timoshenko_exact_hz(bar, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(m.hz[k] / exact[k], 1.0, 2e-4) << c.material << " mode " << k + 1;
      // The thick bar is where thin-beam theory goes wrong.
      EXPECT_LT(m.hz[k], euler_hz(bar, beta_l[k]) * 0.995) << c.material << " mode " << k + 1;
    }
  }
}

TEST(BarModel, ConvergesAsTheElementsGrow) {
  const rg_bar_modes fine = modes_of(blank(500, 50, 25, "aluminium", 400));
  double last[3] = {1, 1, 1};
  for (int ne : {10, 20, 40, 80}) {
    const rg_bar_modes m = modes_of(blank(500, 50, 25, "aluminium", ne));
    for (int k = 0; k < 3; ++k) {
      const double err = std::fabs(m.hz[k] / fine.hz[k] - 1);
      EXPECT_LT(err, last[k] / 3) << ne << " elements, mode " << k + 1;
      last[k] = err;
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_LT(last[k], 1e-4);
}

TEST(BarModel, NodesOfTheFirstModeSitAtTheFreeBarsPoints) {
  // 0.224 L from each end for a thin free-free bar.
  const rg_bar bar = blank(1000, 20, 2, "maple", 200);
  const rg_bar_modes m = modes_of(bar);
  const std::vector<double> nodes = rg_bar_nodes(bar, m, 0);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_NEAR(nodes[0], 224.2, 0.5);
  EXPECT_NEAR(nodes[1], 775.8, 0.5);
  EXPECT_EQ(rg_bar_nodes(bar, m, 1).size(), 3u);
  EXPECT_EQ(rg_bar_nodes(bar, m, 2).size(), 4u);
}

TEST(BarModel, CalibrationSetsModeOneAndKeepsTheRatios) {
  rg_bar bar = blank(400, 60, 20, "rosewood", 100);
  const rg_bar_modes before = modes_of(bar);
  int error = -1;
  const double factor = rg_bar_calibrate(&bar, 0.9 * before.hz[0], &error);
  EXPECT_EQ(error, RG_BAR_OK);
  EXPECT_NEAR(factor, 0.81, 1e-9);
  const rg_bar_modes after = modes_of(bar);
  EXPECT_NEAR(after.hz[0], 0.9 * before.hz[0], 1e-6);
  for (int k = 1; k < 3; ++k) EXPECT_NEAR(after.hz[k] / after.hz[0], before.hz[k] / before.hz[0], 1e-9);
  EXPECT_EQ(rg_bar_calibrate(&bar, 0, &error), 0.0);
  EXPECT_EQ(error, RG_BAR_BAD_TARGET);
}

TEST(BarModel, MaterialsAreFoundByNameInAnyCase) {
  ASSERT_NE(rg_bar_material_find("Aluminium"), nullptr);
  EXPECT_DOUBLE_EQ(rg_bar_material_find("aluminum")->e_gpa, 68.9);
  EXPECT_STREQ(rg_bar_material_find("BRASS")->name, "brass");
  for (const char* name : {"rosewood", "padauk", "maple"}) EXPECT_NE(rg_bar_material_find(name), nullptr) << name;
  EXPECT_EQ(rg_bar_material_find("oak"), nullptr);
  EXPECT_EQ(rg_bar_material_find(""), nullptr);
  EXPECT_EQ(rg_bar_material_find(nullptr), nullptr);
}

// Model frequencies with the elements [first, last] made thinner by mm.
rg_bar_modes after_removal(rg_bar bar, int first, int last, double mm) {
  for (int e = first; e <= last; ++e) bar.thickness_mm[e] -= mm;
  return modes_of(bar);
}

TEST(TuningCurves, MatchFiniteDifferencesOfTheModel) {
  // 2.5 mm elements: the 5 mm strip at every 5 mm is exactly two elements.
  rg_bar bar = blank(500, 50, 10, "aluminium", 200);
  for (int e = 0; e < 200; ++e) bar.thickness_mm[e] = 10 - 4 * std::exp(-std::pow((e - 99.5) / 40.0, 2));
  rg_bar_curves curves;
  ASSERT_EQ(rg_bar_tuning_curves(bar, 101, &curves), 1);
  // Central differences: 0.05 mm off against 0.05 mm on.
  for (int p : {1, 10, 22, 35, 50, 64, 80, 99}) {
    const rg_bar_modes cut = after_removal(bar, 2 * p - 1, 2 * p, 0.05);
    const rg_bar_modes added = after_removal(bar, 2 * p - 1, 2 * p, -0.05);
    for (int k = 0; k < 3; ++k) {
      const double fd = rg_cents(cut.hz[k], added.hz[k]);
      EXPECT_NEAR(curves.cents[k][p], fd, 0.003 * std::fabs(fd) + 1e-4) << "x " << curves.x_mm[p] << " mode " << k + 1;
    }
  }
  // What makers know: the centre lowers mode 1 most, the ends raise every mode.
  const auto& c1 = curves.cents[0];
  EXPECT_EQ(std::min_element(c1.begin(), c1.end()) - c1.begin(), 50);
  for (int k = 0; k < 3; ++k) EXPECT_GT(curves.cents[k][1], 0) << "mode " << k + 1;
}

TEST(TuningCurves, SymmetricBarGivesSymmetricCurves) {
  rg_bar bar = blank(420, 55, 20, "padauk", 120);
  for (int e = 0; e < 120; ++e) bar.thickness_mm[e] = 8 + 12 * std::pow(std::fabs(e - 59.5) / 59.5, 1.5);
  rg_bar_curves c;
  ASSERT_EQ(rg_bar_tuning_curves(bar, 85, &c), 1);
  for (int k = 0; k < 3; ++k) {
    double scale = 0;
    for (double v : c.cents[k]) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0);
    for (int p = 0; p < 85; ++p) EXPECT_NEAR(c.cents[k][p], c.cents[k][84 - p], 1e-6 * scale) << p << " mode " << k + 1;
  }
}

struct PlanCase {
  const char* name;
  const char* material;
  double l, w, h, min_mm;
  double f1, r2, r3;
};

TEST(CutPlan, ReachesItsTargetsInTheModelWithoutCuttingTooThin) {
  const PlanCase cases[] = {
      {"aluminium vibraphone-like 1:4:10", "aluminium", 500, 50, 10, 2.5, 110.0, 4, 10},
      {"rosewood marimba-like 1:4:10", "rosewood", 400, 60, 22, 5, 261.63, 4, 10},
      {"padauk xylophone-like 1:3:6", "padauk", 300, 40, 20, 6, 587.33, 3, 6},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const rg_bar bar = blank(c.l, c.w, c.h, c.material, 200);
    rg_cut_params p;
    p.target_hz[0] = c.f1;
    p.target_hz[1] = c.f1 * c.r2;
    p.target_hz[2] = c.f1 * c.r3;
    p.min_thickness_mm = c.min_mm;
    rg_cut_plan plan;
    ASSERT_EQ(rg_bar_plan(bar, p, &plan), 1) << rg_bar_error_text(plan.error);
    ASSERT_FALSE(plan.cuts.empty());
    // The bar after the plan, solved afresh, and the last step agree on the targets.
    const rg_bar_modes end = modes_of(plan.after);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rg_cents(end.hz[k], p.target_hz[k]), 0, 2) << "mode " << k + 1;
      EXPECT_NEAR(plan.cuts.back().cents[k], 0, 2) << "mode " << k + 1;
    }
    // Never below the minimum, and cut the same on both sides.
    const std::vector<double>& t = plan.after.thickness_mm;
    EXPECT_GE(*std::min_element(t.begin(), t.end()), c.min_mm - 1e-9);
    for (size_t e = 0; e < t.size(); ++e) EXPECT_NEAR(t[e], t[t.size() - 1 - e], 1e-9) << e;
    // The steps made one by one on the bar give the bar after the plan.
    rg_bar made = bar;
    for (const rg_cut& cut : plan.cuts) rg_bar_apply_cut(&made, cut, c.min_mm);
    for (size_t e = 0; e < t.size(); ++e) ASSERT_NEAR(made.thickness_mm[e], t[e], 1e-9) << e;
    // Each round stops short: mode 1 is never taken below its target
    // before the last step, and no pass is deeper than a round allows.
    for (const rg_cut& cut : plan.cuts) {
      EXPECT_GT(cut.cents[0], -2) << "round " << cut.round << " at " << cut.pos_mm;
      EXPECT_LE(cut.depth_mm, p.pass_mm + 1e-9);
      EXPECT_GE(cut.pos_mm, 0);
      EXPECT_LE(cut.pos_mm + cut.width_mm / 2, c.l / 2 + 1e-9);
    }
  }
}

TEST(CutPlan, RefusesWhatItCannotDoWithAClearReason) {
  const rg_bar good = blank(500, 50, 10, "aluminium", 200);
  rg_cut_params p;
  p.target_hz[0] = 110;
  p.target_hz[1] = 440;
  p.target_hz[2] = 1100;
  p.min_thickness_mm = 2.5;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    rg_bar bar;
    double min_mm;
    double f1;
    int error;
  } cases[] = {
      {"zero length", blank(0, 50, 10, "aluminium", 200), 2.5, 110, RG_BAR_BAD_DIMENSIONS},
      {"negative width", blank(500, -5, 10, "aluminium", 200), 2.5, 110, RG_BAR_BAD_DIMENSIONS},
      {"thickness not a number", blank(500, 50, nan, "aluminium", 200), 2.5, 110, RG_BAR_BAD_DIMENSIONS},
      {"no profile", rg_bar{}, 2.5, 110, RG_BAR_BAD_DIMENSIONS},
      {"no density",
       [] {
         rg_bar b = blank(500, 50, 10, "aluminium", 200);
         b.density = 0;
         return b;
       }(),
       2.5, 110, RG_BAR_BAD_MATERIAL},
      {"minimum past the blank", good, 12, 110, RG_BAR_BAD_TARGET},
      {"no target", good, 2.5, 0, RG_BAR_BAD_TARGET},
      {"past the minimum thickness", good, 8, 110, RG_BAR_IMPOSSIBLE},
      {"mode 1 far above the blank", good, 2.5, 400, RG_BAR_IMPOSSIBLE},
  };
  for (const Case& c : cases) {
    rg_cut_params q = p;
    q.min_thickness_mm = c.min_mm;
    q.target_hz[0] = c.f1;
    rg_cut_plan plan;
    EXPECT_EQ(rg_bar_plan(c.bar, q, &plan), 0) << c.name;
    EXPECT_EQ(plan.valid, 0) << c.name;
    EXPECT_EQ(plan.error, c.error) << c.name;
    EXPECT_TRUE(plan.cuts.empty()) << c.name;
    EXPECT_GT(std::string(rg_bar_error_text(plan.error)).size(), 20u) << c.name;
  }
}

TEST(CutPlan, BarAlreadyInTuneNeedsNoCut) {
  const rg_bar bar = blank(500, 50, 10, "aluminium", 200);
  const rg_bar_modes m = modes_of(bar);
  rg_cut_params p;
  for (int k = 0; k < 3; ++k) p.target_hz[k] = m.hz[k];
  p.min_thickness_mm = 2;
  rg_cut_plan plan;
  ASSERT_EQ(rg_bar_plan(bar, p, &plan), 1);
  EXPECT_TRUE(plan.cuts.empty());
  EXPECT_EQ(plan.after.thickness_mm, bar.thickness_mm);
}

}  // namespace
