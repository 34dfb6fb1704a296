// Cents: the interval between two frequencies, 1200 · log2(f / ref). Every
// layer measures intervals with this one function, so that a reading, its
// modes and its readout can never disagree on the formula.
#pragma once

#include <cmath>

inline double rg_cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// The same interval from the two frequencies' log2, for sums of logs (a
// geometric mean and its spread).
inline double rg_cents_log2(double log2_f, double log2_ref) { return 1200.0 * (log2_f - log2_ref); }
