#include "analysis/beam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

#include "analysis/linear_solve.h"

// Numbers along the grain at about 12 % moisture for the woods.
// Maple (hard, Acer saccharum): E and density from the USDA Forest Products
// Laboratory's Wood Handbook (FPL-GTR-190, 2010), tables 5-3a and 4-3a; its
// shear modulus as the Handbook's ratio G_LR/E_L of about 0.075 for hardwoods
// (table 5-1). Honduras rosewood (Dalbergia stevensonii) and African padauk
// (Pterocarpus soyauxii): E and density as the Wood Database lists them, G by
// the same hardwood ratio; woods vary by tens of percent, which is why the
// tapped mode 1 calibrates the model. Aluminium 6061-T6: ASM Handbook vol. 2
// (E 68.9 GPa, G 26 GPa, 2700 kg/m^3). Brass, cartridge (C26000): the Copper
// Development Association's data (E 110 GPa, G 40 GPa, 8530 kg/m^3).
const rg_bar_material rg_bar_materials[] = {
    {"rosewood", 20.0, 1.5, 1050.0},   {"padauk", 11.7, 0.88, 745.0},  {"maple", 12.6, 0.95, 705.0},
    {"aluminium", 68.9, 26.0, 2700.0}, {"brass", 110.0, 40.0, 8530.0},
};
const int rg_bar_material_count = sizeof rg_bar_materials / sizeof rg_bar_materials[0];

namespace {

constexpr double kShear = 5.0 / 6.0;  // rectangle
constexpr double kPi = 3.14159265358979323846;
constexpr int kBand = 3;   // half-bandwidth: an element joins four neighbouring unknowns
constexpr int kBlock = 6;  // the three modes wanted and three that speed them up

bool eq_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

int check_bar(const rg_bar& bar) {
  if (!positive(bar.length_mm) || !positive(bar.width_mm) || bar.thickness_mm.size() < 2) return RG_BAR_BAD_DIMENSIONS;
  for (double h : bar.thickness_mm)
    if (!positive(h)) return RG_BAR_BAD_DIMENSIONS;
  if (!positive(bar.e_pa) || !positive(bar.g_pa) || !positive(bar.density)) return RG_BAR_BAD_MATERIAL;
  return RG_BAR_OK;
}

// Element matrices of a Timoshenko element of length le (m), width b and
// thickness h (m); unknowns (w1, theta1, w2, theta2), theta the rotation of
// the section. The shape functions solve the homogeneous static equations,
// with phi = 12 EI / (kappa G A le^2) the shear's share.
void element(double le, double b, double h, double e, double g, double rho, double k[16], double m[16]) {
  const double area = b * h, inertia = b * h * h * h / 12.0;
  const double phi = 12.0 * e * inertia / (kShear * g * area * le * le);
  const double c = 1.0 / (1.0 + phi);
  static const double gx[4] = {0.0694318442029737, 0.3300094782075719, 0.6699905217924281, 0.9305681557970263};
  static const double gw[4] = {0.1739274225687269, 0.3260725774312731, 0.3260725774312731, 0.1739274225687269};
  std::fill(k, k + 16, 0.0);
  std::fill(m, m + 16, 0.0);
  for (int q = 0; q < 4; ++q) {
    const double x = gx[q], x2 = x * x, x3 = x2 * x;
    const double nw[4] = {c * (2 * x3 - 3 * x2 - phi * x + 1 + phi),
                          le * c * (x3 - (2 + phi / 2) * x2 + (1 + phi / 2) * x), -c * (2 * x3 - 3 * x2 - phi * x),
                          le * c * (x3 - (1 - phi / 2) * x2 - (phi / 2) * x)};
    const double dw[4] = {c * (6 * x2 - 6 * x - phi) / le, c * (3 * x2 - 2 * (2 + phi / 2) * x + 1 + phi / 2),
                          -c * (6 * x2 - 6 * x - phi) / le, c * (3 * x2 - 2 * (1 - phi / 2) * x - phi / 2)};
    const double nt[4] = {6 * c * (x2 - x) / le, c * (3 * x2 - (4 + phi) * x + 1 + phi), -6 * c * (x2 - x) / le,
                          c * (3 * x2 - (2 - phi) * x)};
    const double dt[4] = {6 * c * (2 * x - 1) / (le * le), c * (6 * x - (4 + phi)) / le,
                          -6 * c * (2 * x - 1) / (le * le), c * (6 * x - (2 - phi)) / le};
    const double wq = gw[q] * le;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        k[i * 4 + j] += wq * (e * inertia * dt[i] * dt[j] + kShear * g * area * (dw[i] - nt[i]) * (dw[j] - nt[j]));
        m[i * 4 + j] += wq * rho * (area * nw[i] * nw[j] + inertia * nt[i] * nt[j]);
      }
  }
}

// A symmetric banded matrix: a[i * (kBand + 1) + d] is entry (i, i + d).
struct Banded {
  int n = 0;
  std::vector<double> a;
  void reset(int size) {
    n = size;
    a.assign(static_cast<size_t>(size) * (kBand + 1), 0.0);
  }
  double& at(int i, int d) { return a[static_cast<size_t>(i) * (kBand + 1) + d]; }
  void multiply(const double* x, double* y) const {
    for (int i = 0; i < n; ++i) y[i] = 0;
    for (int i = 0; i < n; ++i) {
      const double* row = &a[static_cast<size_t>(i) * (kBand + 1)];
      double s = row[0] * x[i];
      for (int d = 1; d <= kBand && i + d < n; ++d) {
        s += row[d] * x[i + d];
        y[i + d] += row[d] * x[i];
      }
      y[i] += s;
    }
  }
};

struct Model {
  int elements = 0;
  double le = 0;  // m
  Banded k, m;
};

void assemble(const rg_bar& bar, Model* model) {
  const int ne = static_cast<int>(bar.thickness_mm.size());
  model->elements = ne;
  model->le = bar.length_mm * 1e-3 / ne;
  const int n = 2 * (ne + 1);
  model->k.reset(n);
  model->m.reset(n);
  double ke[16], me[16];
  for (int e = 0; e < ne; ++e) {
    element(model->le, bar.width_mm * 1e-3, bar.thickness_mm[e] * 1e-3, bar.e_pa, bar.g_pa, bar.density, ke, me);
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j) {
        model->k.at(2 * e + i, j - i) += ke[i * 4 + j];
        model->m.at(2 * e + i, j - i) += me[i * 4 + j];
      }
  }
}

// Banded Cholesky in place: on return a holds the upper factor U (A = U'U).
bool cholesky(Banded* b) {
  const int n = b->n;
  for (int i = 0; i < n; ++i) {
    double d = b->at(i, 0);
    for (int p = std::max(0, i - kBand); p < i; ++p) {
      const double u = b->at(p, i - p);
      d -= u * u;
    }
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    b->at(i, 0) = d;
    for (int j = i + 1; j <= std::min(n - 1, i + kBand); ++j) {
      double s = b->at(i, j - i);
      for (int p = std::max(0, j - kBand); p < i; ++p) s -= b->at(p, i - p) * b->at(p, j - p);
      b->at(i, j - i) = s / d;
    }
  }
  return true;
}

void cholesky_solve(Banded& u, double* x) {
  const int n = u.n;
  for (int i = 0; i < n; ++i) {  // U' y = x
    double s = x[i];
    for (int p = std::max(0, i - kBand); p < i; ++p) s -= u.at(p, i - p) * x[p];
    x[i] = s / u.at(i, 0);
  }
  for (int i = n - 1; i >= 0; --i) {  // U x = y
    double s = x[i];
    for (int j = i + 1; j <= std::min(n - 1, i + kBand); ++j) s -= u.at(i, j - i) * x[j];
    x[i] = s / u.at(i, 0);
  }
}

// Cyclic Jacobi on a small symmetric matrix: eigenvalues in d, vectors in
// the columns of v (row-major p x p).
void jacobi(std::vector<double>& a, int p, std::vector<double>& d, std::vector<double>& v) {
  v.assign(static_cast<size_t>(p) * p, 0.0);
  for (int i = 0; i < p; ++i) v[i * p + i] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0, diag = 0;
    for (int i = 0; i < p; ++i) {
      diag += a[i * p + i] * a[i * p + i];
      for (int j = i + 1; j < p; ++j) off += a[i * p + j] * a[i * p + j];
    }
    if (off <= 1e-30 * diag) break;
    for (int r = 0; r < p; ++r)
      for (int s = r + 1; s < p; ++s) {
        const double ars = a[r * p + s];
        if (ars == 0.0) continue;
        const double theta = (a[s * p + s] - a[r * p + r]) / (2 * ars);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
        for (int i = 0; i < p; ++i) {  // columns r, s
          const double air = a[i * p + r], ais = a[i * p + s];
          a[i * p + r] = c * air - sn * ais;
          a[i * p + s] = sn * air + c * ais;
        }
        for (int i = 0; i < p; ++i) {  // rows r, s
          const double ari = a[r * p + i], asi = a[s * p + i];
          a[r * p + i] = c * ari - sn * asi;
          a[s * p + i] = sn * ari + c * asi;
        }
        for (int i = 0; i < p; ++i) {
          const double vir = v[i * p + r], vis = v[i * p + s];
          v[i * p + r] = c * vir - sn * vis;
          v[i * p + s] = sn * vir + c * vis;
        }
      }
  }
  d.resize(p);
  for (int i = 0; i < p; ++i) d[i] = a[i * p + i];
}

// The lowest three bending eigenpairs (lambda = omega^2, vectors
// M-normalised, each of n unknowns).
struct Eigen {
  double lambda[3];
  std::vector<double> vec[3];
};

int solve_eigen(const rg_bar& bar, const Model& model, Eigen* out) {
  const int n = model.k.n, ne = model.elements;
  const double le = model.le, length = bar.length_mm * 1e-3;
  // Shift by about mode 1 of the mean bar, as thin beam theory has it, so
  // that K + s M is definite and the lowest modes converge fastest.
  double mean_h = 0;
  for (double h : bar.thickness_mm) mean_h += h * 1e-3 / ne;
  const double w1 = 22.373 / (length * length) * std::sqrt(bar.e_pa * mean_h * mean_h / 12.0 / bar.density);
  const double shift = w1 * w1;
  Banded a = model.k;
  for (size_t i = 0; i < a.a.size(); ++i) a.a[i] += shift * model.m.a[i];
  if (!cholesky(&a)) return RG_BAR_NO_CONVERGENCE;

  // The rigid modes, M-orthonormal: translation, and rotation about the
  // centre (deflection linear, section rotation one).
  std::vector<double> rigid[2];
  for (int r = 0; r < 2; ++r) {
    rigid[r].assign(n, 0.0);
    for (int i = 0; i <= ne; ++i) {
      rigid[r][2 * i] = r == 0 ? 1.0 : i * le - length / 2;
      rigid[r][2 * i + 1] = r == 0 ? 0.0 : 1.0;
    }
  }
  // Modified Gram-Schmidt in the mass's inner product, against the fixed
  // vectors and the earlier columns; xm receives M times each column.
  std::vector<double> rigid_m[2];
  auto dot = [n](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
  };
  auto orthonormalise = [&](std::vector<double>* x, std::vector<double>* xm, int count, int fixed) {
    for (int c = 0; c < count; ++c) {
      std::vector<double>& xc = x[c];
      xm[c].resize(n);
      for (int pass = 0; pass < 2; ++pass) {
        for (int f = 0; f < fixed; ++f) {
          const double d = dot(rigid_m[f], xc);
          for (int i = 0; i < n; ++i) xc[i] -= d * rigid[f][i];
        }
        for (int o = 0; o < c; ++o) {
          const double d = dot(xm[o], xc);
          for (int i = 0; i < n; ++i) xc[i] -= d * x[o][i];
        }
      }
      model.m.multiply(xc.data(), xm[c].data());
      const double nn = dot(xc, xm[c]);
      if (!(nn > 0) || !std::isfinite(nn)) return false;
      const double s = 1 / std::sqrt(nn);
      for (int i = 0; i < n; ++i) {
        xc[i] *= s;
        xm[c][i] *= s;
      }
    }
    return true;
  };
  if (!orthonormalise(rigid, rigid_m, 2, 0)) return RG_BAR_NO_CONVERGENCE;
  // Start from the free bar's shapes roughly, with a little of each higher
  // one so that no mode is missed by symmetry.
  std::vector<double> x[kBlock], xm[kBlock], y[kBlock], ym[kBlock];
  for (int c = 0; c < kBlock; ++c) {
    x[c].assign(n, 0.0);
    for (int i = 0; i <= ne; ++i) {
      const double u = static_cast<double>(i) / ne;
      x[c][2 * i] = std::cos((c + 2) * kPi * u) + 0.01 * std::sin(37.0 * (c + 1) * u + c);
    }
  }
  if (!orthonormalise(x, xm, kBlock, 2)) return RG_BAR_NO_CONVERGENCE;
  double last[3] = {0, 0, 0};
  std::vector<double> kr(kBlock * kBlock), d, q;
  for (int iter = 0; iter < 300; ++iter) {
    for (int c = 0; c < kBlock; ++c) {
      y[c] = xm[c];
      cholesky_solve(a, y[c].data());
    }
    if (!orthonormalise(y, ym, kBlock, 2)) return RG_BAR_NO_CONVERGENCE;
    std::vector<double> ky[kBlock];
    for (int c = 0; c < kBlock; ++c) {
      ky[c].resize(n);
      model.k.multiply(y[c].data(), ky[c].data());
    }
    for (int r = 0; r < kBlock; ++r)
      for (int c = 0; c < kBlock; ++c) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += y[r][i] * ky[c][i];
        kr[r * kBlock + c] = s;
      }
    for (int r = 0; r < kBlock; ++r)
      for (int c = r + 1; c < kBlock; ++c)
        kr[r * kBlock + c] = kr[c * kBlock + r] = 0.5 * (kr[r * kBlock + c] + kr[c * kBlock + r]);
    std::vector<double> work = kr;
    jacobi(work, kBlock, d, q);
    int order[kBlock];
    for (int i = 0; i < kBlock; ++i) order[i] = i;
    std::sort(order, order + kBlock, [&](int l, int r) { return d[l] < d[r]; });
    for (int c = 0; c < kBlock; ++c) {
      x[c].assign(n, 0.0);
      xm[c].assign(n, 0.0);
      for (int r = 0; r < kBlock; ++r) {
        const double coef = q[r * kBlock + order[c]];
        for (int i = 0; i < n; ++i) {
          x[c][i] += coef * y[r][i];
          xm[c][i] += coef * ym[r][i];
        }
      }
    }
    bool settled = true;
    for (int i = 0; i < 3; ++i) {
      const double li = d[order[i]];
      if (!std::isfinite(li) || !(std::fabs(li - last[i]) <= 1e-10 * std::fabs(li))) settled = false;
      last[i] = li;
    }
    if (settled && iter > 1) {
      for (int i = 0; i < 3; ++i) {
        if (!(last[i] > 0)) return RG_BAR_NO_CONVERGENCE;
        out->lambda[i] = last[i];
        out->vec[i] = x[i];
      }
      return RG_BAR_OK;
    }
  }
  return RG_BAR_NO_CONVERGENCE;
}

double hz_of(double lambda) { return std::sqrt(lambda) / (2 * kPi); }

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// d lambda_k / d h_e (per metre of thickness) for every element: the mode's
// quotient of the element matrices' derivatives, by a central difference on
// the element alone (its matrices are smooth in h).
void sensitivities(const rg_bar& bar, const Model& model, const Eigen& eig, std::vector<double>* dl) {
  const int ne = model.elements;
  double kp[16], mp[16], km[16], mm[16];
  for (int k = 0; k < 3; ++k) dl[k].assign(ne, 0.0);
  for (int e = 0; e < ne; ++e) {
    const double h = bar.thickness_mm[e] * 1e-3, dh = h * 1e-4;
    element(model.le, bar.width_mm * 1e-3, h + dh, bar.e_pa, bar.g_pa, bar.density, kp, mp);
    element(model.le, bar.width_mm * 1e-3, h - dh, bar.e_pa, bar.g_pa, bar.density, km, mm);
    for (int k = 0; k < 3; ++k) {
      const double* v = eig.vec[k].data() + 2 * e;
      double s = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          s += v[i] * v[j] * ((kp[i * 4 + j] - km[i * 4 + j]) - eig.lambda[k] * (mp[i * 4 + j] - mm[i * 4 + j]));
      dl[k][e] = s / (2 * dh);
    }
  }
}

int solve(const rg_bar& bar, Model* model, Eigen* eig) {
  const int bad = check_bar(bar);
  if (bad) return bad;
  assemble(bar, model);
  return solve_eigen(bar, *model, eig);
}

}  // namespace

const rg_bar_material* rg_bar_material_find(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < rg_bar_material_count; ++i)
    if (eq_nocase(name, rg_bar_materials[i].name)) return &rg_bar_materials[i];
  if (eq_nocase(name, "aluminum")) return rg_bar_material_find("aluminium");
  return nullptr;
}

const char* rg_bar_error_text(int error) {
  switch (error) {
    case RG_BAR_OK:
      return "";
    case RG_BAR_BAD_DIMENSIONS:
      return "the bar's length, width and thickness must all be above 0 mm";
    case RG_BAR_BAD_MATERIAL:
      return "the material's stiffness and density must be above 0";
    case RG_BAR_NO_CONVERGENCE:
      return "the bar model did not settle on its modes";
    case RG_BAR_IMPOSSIBLE:
      return "the targets cannot be reached without cutting below the minimum thickness";
    case RG_BAR_BAD_TARGET:
      return "the targets must be above 0 Hz and the minimum thickness below the bar's";
    case RG_BAR_NO_MEMORY:
      return "not enough memory for the bar model";
    default:
      return "the bar model failed";
  }
}

void rg_bar_set_material(rg_bar* bar, double e_gpa, double g_gpa, double density) {
  bar->e_pa = e_gpa * 1e9;
  bar->g_pa = g_gpa * 1e9;
  bar->density = density;
}

void rg_bar_uniform(rg_bar* bar, double length_mm, double width_mm, double thickness_mm, const rg_bar_material& m,
                    int elements) {
  elements = std::max(2, elements + (elements & 1));
  bar->length_mm = length_mm;
  bar->width_mm = width_mm;
  try {
    bar->thickness_mm.assign(elements, thickness_mm);
  } catch (...) {
    bar->thickness_mm.clear();
  }
  rg_bar_set_material(bar, m.e_gpa, m.g_gpa, m.density);
}

int rg_bar_solve(const rg_bar& bar, rg_bar_modes* out) {
  *out = rg_bar_modes{};
  try {
    Model model;
    Eigen eig;
    out->error = solve(bar, &model, &eig);
    if (out->error) return 0;
    for (int k = 0; k < 3; ++k) {
      out->hz[k] = hz_of(eig.lambda[k]);
      // Deflections, signed so that each mode starts upwards at the end.
      const double sign = eig.vec[k][0] < 0 ? -1.0 : 1.0;
      out->shape[k].resize(model.elements + 1);
      for (int i = 0; i <= model.elements; ++i) out->shape[k][i] = sign * eig.vec[k][2 * i];
    }
    out->valid = 1;
    return 1;
  } catch (...) {
    *out = rg_bar_modes{};
    out->error = RG_BAR_NO_MEMORY;
    return 0;
  }
}

std::vector<double> rg_bar_nodes(const rg_bar& bar, const rg_bar_modes& modes, int k) {
  std::vector<double> nodes;
  if (!modes.valid || k < 0 || k > 2) return nodes;
  const std::vector<double>& s = modes.shape[k];
  const double step = bar.length_mm / (s.size() - 1);
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) nodes.push_back(step * (i - 1 + s[i - 1] / (s[i - 1] - s[i])));
  return nodes;
}

double rg_bar_calibrate(rg_bar* bar, double measured_hz, int* error) {
  rg_bar_modes m;
  if (!positive(measured_hz)) {
    if (error) *error = RG_BAR_BAD_TARGET;
    return 0;
  }
  if (!rg_bar_solve(*bar, &m)) {
    if (error) *error = m.error;
    return 0;
  }
  // Every frequency of the model goes as the square root of stiffness over
  // density when E and G keep their ratio.
  const double f = (measured_hz / m.hz[0]) * (measured_hz / m.hz[0]);
  bar->e_pa *= f;
  bar->g_pa *= f;
  if (error) *error = RG_BAR_OK;
  return f;
}

int rg_bar_tuning_curves(const rg_bar& bar, int points, rg_bar_curves* out) {
  *out = rg_bar_curves{};
  try {
    Model model;
    Eigen eig;
    out->error = points < 2 ? RG_BAR_BAD_DIMENSIONS : solve(bar, &model, &eig);
    if (out->error) return 0;
    std::vector<double> dl[3];
    sensitivities(bar, model, eig, dl);
    const double cell = bar.length_mm / model.elements, strip = 5.0, removed = 0.1;
    out->x_mm.resize(points);
    for (int k = 0; k < 3; ++k) out->cents[k].assign(points, 0.0);
    for (int p = 0; p < points; ++p) {
      const double x = bar.length_mm * p / (points - 1);
      out->x_mm[p] = x;
      // The strip is cut short by the bar's ends.
      const double a = std::max(0.0, x - strip / 2), b = std::min(bar.length_mm, x + strip / 2);
      const int e0 = std::max(0, static_cast<int>(a / cell)),
                e1 = std::min(model.elements - 1, static_cast<int>(b / cell));
      for (int e = e0; e <= e1; ++e) {
        const double overlap = std::min(b, (e + 1) * cell) - std::max(a, e * cell);
        if (overlap <= 0) continue;
        const double dh = -removed * 1e-3 * overlap / cell;
        for (int k = 0; k < 3; ++k) out->cents[k][p] += 600.0 / std::log(2.0) * dl[k][e] * dh / eig.lambda[k];
      }
    }
    out->valid = 1;
    return 1;
  } catch (...) {
    *out = rg_bar_curves{};
    out->error = RG_BAR_NO_MEMORY;
    return 0;
  }
}

namespace {

// The cut blocks: from the centre outwards, block 0 straddles the centre
// (one cut 2 * m elements wide), block j > 0 is a pair of cuts m elements
// wide at either side.
struct Blocks {
  int m = 1, count = 0, half = 0;
  std::vector<int> cells(int j) const {
    std::vector<int> c;
    const int lo = j * m, hi = std::min(half, (j + 1) * m);
    for (int i = lo; i < hi; ++i) {
      c.push_back(half + i);
      c.push_back(half - 1 - i);
    }
    return c;
  }
};

// Minimises |S d - r|^2 + mu |d|^2 over 0 <= d <= ub by an active set:
// solve on the free blocks, fix those that leave their bounds, again.
void bounded_least_squares(const std::vector<double>* s, const double* r, const std::vector<double>& ub,
                           std::vector<double>* d) {
  const int nb = static_cast<int>(ub.size());
  std::vector<int> state(nb, 0);  // 0 free, 1 at zero, 2 at its bound
  for (int j = 0; j < nb; ++j)
    if (ub[j] <= 0) state[j] = 1;
  double mu = 0;
  for (int j = 0; j < nb; ++j)
    for (int k = 0; k < 3; ++k) mu += s[k][j] * s[k][j];
  mu = 1e-6 * mu / std::max(1, nb);
  d->assign(nb, 0.0);
  for (int round = 0; round <= nb; ++round) {
    std::vector<int> free;
    double rr[3] = {r[0], r[1], r[2]};
    for (int j = 0; j < nb; ++j) {
      const double v = state[j] == 2 ? ub[j] : 0.0;
      (*d)[j] = v;
      if (state[j] == 0)
        free.push_back(j);
      else
        for (int k = 0; k < 3; ++k) rr[k] -= s[k][j] * v;
    }
    const int nf = static_cast<int>(free.size());
    if (nf == 0) return;
    std::vector<double> a(static_cast<size_t>(nf) * nf), b(nf);
    for (int p = 0; p < nf; ++p) {
      for (int q = 0; q < nf; ++q) {
        double v = p == q ? mu : 0.0;
        for (int k = 0; k < 3; ++k) v += s[k][free[p]] * s[k][free[q]];
        a[static_cast<size_t>(p) * nf + q] = v;
      }
      double v = 0;
      for (int k = 0; k < 3; ++k) v += s[k][free[p]] * rr[k];
      b[p] = v;
    }
    if (!rg_solve_linear(a.data(), b.data(), nf, 1e-300)) return;
    bool moved = false;
    for (int p = 0; p < nf; ++p) {
      const int j = free[p];
      if (b[p] < 0) {
        state[j] = 1;
        moved = true;
      } else if (b[p] > ub[j]) {
        state[j] = 2;
        moved = true;
      } else {
        (*d)[j] = b[p];
      }
    }
    if (!moved) return;
  }
}

double max_error(const double* hz, const double* target) {
  double e = 0;
  for (int k = 0; k < 3; ++k) e = std::max(e, std::fabs(cents(hz[k], target[k])));
  return e;
}

}  // namespace

namespace {

struct Layout {
  Blocks blocks;
  std::vector<std::vector<int>> cells;
  double cell = 0;
};

// The whole removal per block that brings the model to the targets, found on
// the model re-linearised after each move (a move goes at most a fifth of
// the thickness deep); blocks not allowed stay uncut. Returns an error, or
// RG_BAR_OK with total filled.
int optimise(const rg_bar& bar, const rg_cut_params& params, const Layout& lay, const std::vector<char>& allowed,
             std::vector<double>* total) {
  const int nb = lay.blocks.count;
  Model model;
  Eigen eig;
  int err = solve(bar, &model, &eig);
  if (err) return err;
  rg_bar cur = bar;
  total->assign(nb, 0.0);
  double hz[3];
  for (int k = 0; k < 3; ++k) hz[k] = hz_of(eig.lambda[k]);
  double last_err = max_error(hz, params.target_hz);
  int stalls = 0;
  for (int iter = 0; iter < 80; ++iter) {
    if (last_err <= params.tolerance_cents) return RG_BAR_OK;
    std::vector<double> dl[3];
    sensitivities(cur, model, eig, dl);
    std::vector<double> s[3], ub(nb);
    double r[3];
    for (int k = 0; k < 3; ++k) {
      s[k].assign(nb, 0.0);
      r[k] = cents(params.target_hz[k], hz[k]);
    }
    double limit = 1e300;
    for (int j = 0; j < nb; ++j) {
      double thinnest = 1e300;
      for (int e : lay.cells[j]) {
        thinnest = std::min(thinnest, cur.thickness_mm[e]);
        for (int k = 0; k < 3; ++k) s[k][j] -= 600.0 / std::log(2.0) * dl[k][e] * 1e-3 / eig.lambda[k];
      }
      ub[j] = allowed[j] ? std::max(0.0, thinnest - params.min_thickness_mm) : 0.0;
      limit = std::min(limit, 0.2 * thinnest);
    }
    std::vector<double> d;
    bounded_least_squares(s, r, ub, &d);
    double deepest = 0;
    for (double v : d) deepest = std::max(deepest, v);
    if (deepest <= 1e-9) break;
    const double scale = deepest > limit ? limit / deepest : 1.0;
    for (int j = 0; j < nb; ++j) {
      const double v = d[j] * scale;
      if (v <= 0) continue;
      (*total)[j] += v;
      for (int e : lay.cells[j]) cur.thickness_mm[e] = std::max(params.min_thickness_mm, cur.thickness_mm[e] - v);
    }
    err = solve(cur, &model, &eig);
    if (err) return err;
    for (int k = 0; k < 3; ++k) hz[k] = hz_of(eig.lambda[k]);
    const double e = max_error(hz, params.target_hz);
    stalls = e > 0.98 * last_err ? stalls + 1 : 0;
    if (stalls >= 4) break;
    last_err = e;
  }
  return last_err <= params.tolerance_cents ? RG_BAR_OK : RG_BAR_IMPOSSIBLE;
}

}  // namespace

int rg_bar_plan(const rg_bar& bar, const rg_cut_params& params, rg_cut_plan* out) {
  *out = rg_cut_plan{};
  try {
    rg_bar_modes before;
    int err = rg_bar_solve(bar, &before) ? RG_BAR_OK : before.error;
    const int ne = static_cast<int>(bar.thickness_mm.size());
    if (!err && (ne % 2 != 0)) err = RG_BAR_BAD_DIMENSIONS;
    if (!err) {
      for (int k = 0; k < 3; ++k)
        if (!positive(params.target_hz[k])) err = RG_BAR_BAD_TARGET;
      if (!std::isfinite(params.min_thickness_mm) || params.min_thickness_mm < 0) err = RG_BAR_BAD_TARGET;
      for (double h : bar.thickness_mm)
        if (h < params.min_thickness_mm) err = RG_BAR_BAD_TARGET;
    }
    if (err) {
      out->error = err;
      return 0;
    }
    for (int k = 0; k < 3; ++k) out->hz_before[k] = before.hz[k];
    Layout lay;
    lay.cell = bar.length_mm / ne;
    lay.blocks.half = ne / 2;
    lay.blocks.m = std::max(1, static_cast<int>(std::lround(params.block_mm / lay.cell)));
    lay.blocks.count = (lay.blocks.half + lay.blocks.m - 1) / lay.blocks.m;
    const int nb = lay.blocks.count;
    lay.cells.resize(nb);
    for (int j = 0; j < nb; ++j) lay.cells[j] = lay.blocks.cells(j);

    std::vector<char> allowed(nb, 1);
    std::vector<double> total;
    err = optimise(bar, params, lay, allowed, &total);
    if (err) {
      out->error = err;
      return 0;
    }
    // Cuts too shallow to make are left out when the others can do their
    // work without them.
    for (int again = 0; again < 3; ++again) {
      bool shallow = false;
      std::vector<char> fewer_allowed = allowed;
      for (int j = 0; j < nb; ++j)
        if (total[j] > 0 && total[j] < 0.1) fewer_allowed[j] = 0, shallow = true;
      std::vector<double> fewer;
      if (!shallow || optimise(bar, params, lay, fewer_allowed, &fewer) != RG_BAR_OK) break;
      total = fewer;
      allowed = fewer_allowed;
    }

    // The steps go in rounds of at most pass_mm deep, each round a share of
    // every cut, so that the bar comes down towards its targets together and
    // each round ends short of them, for a tap before the next. In a round
    // the cuts that raise mode 1 (near the ends) come before those that
    // lower it.
    const double pass = params.pass_mm > 0 ? params.pass_mm : 1.0;
    double deepest = 0;
    for (double v : total) deepest = std::max(deepest, v);
    const int rounds = std::max(1, static_cast<int>(std::ceil(deepest / pass - 1e-9)));
    std::vector<int> order;
    for (int j = 0; j < nb; ++j)
      if (total[j] > 0) order.push_back(j);
    {
      Model model;
      Eigen eig;
      err = solve(bar, &model, &eig);
      if (err) {
        out->error = err;
        return 0;
      }
      std::vector<double> dl[3];
      sensitivities(bar, model, eig, dl);
      std::vector<double> lift(nb, 0.0);
      for (int j = 0; j < nb; ++j)
        for (int e : lay.cells[j]) lift[j] -= dl[0][e];
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lift[a] > lift[b]; });
    }
    rg_bar step = bar;
    for (int round = 0; round < rounds; ++round) {
      for (int j : order) {
        const double depth = total[j] / rounds;
        for (int e : lay.cells[j])
          step.thickness_mm[e] = std::max(params.min_thickness_mm, step.thickness_mm[e] - depth);
        rg_bar_modes m;
        if (!rg_bar_solve(step, &m)) {
          *out = rg_cut_plan{};
          out->error = m.error;
          return 0;
        }
        rg_cut c{};
        const int width_cells = std::min(lay.blocks.half, (j + 1) * lay.blocks.m) - j * lay.blocks.m;
        c.round = round + 1;
        c.pos_mm = j == 0 ? 0.0 : (j * lay.blocks.m + 0.5 * width_cells) * lay.cell;
        c.width_mm = (j == 0 ? 2 : 1) * width_cells * lay.cell;
        c.depth_mm = depth;
        for (int k = 0; k < 3; ++k) {
          c.hz[k] = m.hz[k];
          c.cents[k] = cents(m.hz[k], params.target_hz[k]);
        }
        out->cuts.push_back(c);
      }
    }
    out->after = step;
    out->valid = 1;
    return 1;
  } catch (...) {
    *out = rg_cut_plan{};
    out->error = RG_BAR_NO_MEMORY;
    return 0;
  }
}

void rg_bar_apply_cut(rg_bar* bar, const rg_cut& cut, double min_mm) {
  const int ne = static_cast<int>(bar->thickness_mm.size());
  if (ne < 1 || !(cut.depth_mm > 0)) return;
  const double cell = bar->length_mm / ne, centre = bar->length_mm / 2, half = cut.width_mm / 2;
  for (int e = 0; e < ne; ++e) {
    // Elements are whole inside a cut or outside it; the half-cell margin
    // keeps rounding from deciding which.
    const double from_centre = std::fabs((e + 0.5) * cell - centre);
    if (std::fabs(from_centre - cut.pos_mm) < half - 0.25 * cell)
      bar->thickness_mm[e] = std::max(min_mm, bar->thickness_mm[e] - cut.depth_mm);
  }
}
