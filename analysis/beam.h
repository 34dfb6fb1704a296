// Bar model and cut guide: where to take material off a bar so that its first
// three bending modes reach their targets.
//
// The bar is a free-free Timoshenko beam (shear and rotary inertia count: a
// marimba bar is about 1/20 as thick as it is long) of one width and a
// thickness that varies along it, cut into equal elements of constant
// thickness. Each element is the two-node Timoshenko element with
// interdependent interpolation (cubic deflection, quadratic rotation, exact
// for a uniform beam under end loads), its stiffness and consistent mass
// (translation and rotary inertia) integrated by Gauss-Legendre; shear
// coefficient 5/6 for a rectangle. The two rigid modes are known in closed
// form and kept out; the lowest bending modes come from subspace iteration on
// the banded stiffness shifted by the mass, with a Rayleigh-Ritz step on the
// block, so a 200-element bar costs a few banded solves.
//
// Tuning curves are first-order: the change of each eigenvalue with each
// element's thickness is the mode's own quotient of the element matrices'
// derivatives, so the curves are what the model does for a small cut.
// A cut plan is found by constrained least squares on those sensitivities,
// re-linearised after each step, removing material in symmetric blocks from
// the centre outwards and never below the minimum thickness.
//
//   rg_bar bar;  rg_bar_uniform(&bar, 500, 50, 10, *rg_bar_material_find("aluminium"), 200);
//   rg_bar_modes m;  rg_bar_solve(bar, &m);           // m.hz[0..2]
//   rg_cut_plan plan;  rg_bar_plan(bar, params, &plan);  // plan.cuts, plan.after
#pragma once

#include <vector>

// A material along the grain: Young's modulus, shear modulus and density.
struct rg_bar_material {
  const char* name;
  double e_gpa;
  double g_gpa;
  double density;  // kg/m^3
};

// The presets, and one found by name (case-insensitive; null when none).
extern const rg_bar_material rg_bar_materials[];
extern const int rg_bar_material_count;
const rg_bar_material* rg_bar_material_find(const char* name);

// A bar: length and width in mm, thickness per element (equal lengths, from
// one end) in mm, and its material in SI units.
struct rg_bar {
  double length_mm = 0;
  double width_mm = 0;
  std::vector<double> thickness_mm;
  double e_pa = 0;
  double g_pa = 0;
  double density = 0;
};

// Errors of the model and the plan.
enum {
  RG_BAR_OK = 0,
  RG_BAR_BAD_DIMENSIONS = 1,  // length, width or a thickness not positive or not a number
  RG_BAR_BAD_MATERIAL = 2,    // a modulus or the density not positive
  RG_BAR_NO_CONVERGENCE = 3,  // the eigen solver did not settle
  RG_BAR_IMPOSSIBLE = 4,      // the targets cannot be reached above the minimum thickness
  RG_BAR_BAD_TARGET = 5,      // a target not positive, or a minimum not below the bar
  RG_BAR_NO_MEMORY = 6,
};
// A clear sentence for each error, for the user.
const char* rg_bar_error_text(int error);

// Fills bar with a blank of the given size in elements (made even, at least
// 2) and the material's numbers.
void rg_bar_uniform(rg_bar* bar, double length_mm, double width_mm, double thickness_mm, const rg_bar_material& m,
                    int elements);
void rg_bar_set_material(rg_bar* bar, double e_gpa, double g_gpa, double density);

// The first three bending modes: frequencies, and the deflection at each of
// the elements + 1 nodes (for drawing, and finding the nodal points).
struct rg_bar_modes {
  int valid = 0;
  int error = 0;
  double hz[3] = {};
  std::vector<double> shape[3];
};
int rg_bar_solve(const rg_bar& bar, rg_bar_modes* out);

// Where mode k (0..2) does not move: positions in mm from the end at which
// its deflection changes sign.
std::vector<double> rg_bar_nodes(const rg_bar& bar, const rg_bar_modes& modes, int k);

// Scales the stiffness (E and G together) so that the model's mode 1 is
// measured_hz; returns the factor applied to E/rho, 0 when it cannot.
double rg_bar_calibrate(rg_bar* bar, double measured_hz, int* error);

// The tuning curves: at each of `points` positions from one end to the
// other, the change in cents of modes 1-3 when 0.1 mm is removed over the
// full width along a 5 mm strip centred there.
struct rg_bar_curves {
  int valid = 0;
  int error = 0;
  std::vector<double> x_mm;
  std::vector<double> cents[3];
};
int rg_bar_tuning_curves(const rg_bar& bar, int points, rg_bar_curves* out);

// What a plan aims at and how it may cut.
struct rg_cut_params {
  double target_hz[3] = {};      // modes 1-3
  double min_thickness_mm = 0;   // nothing is cut thinner
  double block_mm = 10;          // width of the cut blocks, about (whole elements)
  double pass_mm = 2;            // deepest a round cuts anywhere
  double tolerance_cents = 0.5;  // the model's own convergence
};

// One step: a cut at `pos_mm` from the centre (on both sides, or once across
// the centre when 0), this deep into the current surface and this wide each,
// and the modes the model predicts after it.
struct rg_cut {
  int round;  // from 1; tap again after each round
  double pos_mm;
  double depth_mm;
  double width_mm;
  double hz[3];
  double cents[3];  // from the targets
};

struct rg_cut_plan {
  int valid = 0;
  int error = 0;
  double hz_before[3] = {};
  std::vector<rg_cut> cuts;
  rg_bar after;  // the bar once every cut is made
};
int rg_bar_plan(const rg_bar& bar, const rg_cut_params& params, rg_cut_plan* out);

// Makes one step of a plan on bar: each element whose centre lies within
// the cut (at either side of the centre) made depth thinner, never below
// min_mm. The steps of a plan made in turn on its bar give its `after`.
void rg_bar_apply_cut(rg_bar* bar, const rg_cut& cut, double min_mm);
