// Small dense linear systems: the normal equations of the least-squares fits
// (the tone fit's Gauss-Newton and Levenberg-Marquardt steps, the timpani
// earlier-ring model and early joint fit), a handful to a few dozen unknowns.
//
// Gaussian elimination with partial pivoting: column by column, the row whose
// entry in that column is largest in magnitude is swapped in (with its
// right-hand side), the rows below are cleared, then back substitution.
// Pivoting keeps the elimination stable on the ill-scaled systems these fits
// give (coefficients of a cosine beside those of t times it); the smallest
// pivot allowed is the caller's, since what counts as singular depends on
// how the system was scaled.
#pragma once

#include <cmath>
#include <utility>

// Solves a·v = b for the n × n row-major matrix a (destroyed). Returns 1 with
// v in b, or 0 when n < 1 or a pivot's magnitude is below min_pivot (or is
// not a number); b is then left part-way. The solution is not checked for
// overflow: a caller that needs finite values checks them.
inline int rg_solve_linear(double* a, double* b, int n, double min_pivot) {
  if (!a || !b || n < 1) return 0;
  for (int col = 0; col < n; ++col) {
    int best = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[best * n + col])) best = r;
    if (!(std::fabs(a[best * n + col]) >= min_pivot)) return 0;
    if (best != col) {
      for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[best * n + c]);
      std::swap(b[best], b[col]);
    }
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      if (f == 0.0) continue;
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double v = b[r];
    for (int c = r + 1; c < n; ++c) v -= a[r * n + c] * b[c];
    b[r] = v / a[r * n + r];
  }
  return 1;
}
