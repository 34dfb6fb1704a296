/*
 * Checks a complex and a real FFT by a chain of references. The complex one, which works in place,
 * is compared with a directly summed transform at small sizes, then serves as the reference for
 * the real one at 65536 points. A pure tone checks scale and leakage, bad sizes and a null pointer
 * must be refused, and repeated runs must equal results computed on a fresh thread.
 */
#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "tests/support/signals.h"

namespace {

// Sums the definition in double precision, with a negative exponent and no scaling, so the tested
// transform must keep the same sign and scale. The cost grows with n squared, hence the small
// sizes.
std::vector<std::complex<double>> naive_dft(const std::vector<float>& re, const std::vector<float>& im) {
  const std::size_t n = re.size();
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<double> s;
    for (std::size_t t = 0; t < n; ++t) {
      // Reducing k * t modulo n keeps the angle within one turn without changing the term: for n =
      // 8, k = 3, t = 5, 15 becomes 7.
      s +=
          std::complex<double>(re[t], im[t]) * std::polar(1.0, -2.0 * std::numbers::pi * double(k * t % n) / double(n));
    }
    out[k] = s;
  }
  return out;
}

}  // namespace

TEST(Fft, MatchesTheDefinitionAtSeveralSizes) {
  for (int n : {1, 2, 4, 8, 64, 1024}) {
    std::vector<float> re = rg_test::uniform_noise(n, 11), im = rg_test::uniform_noise(n, 12);
    // Must come before rg_fft, which overwrites re and im.
    const auto want = naive_dft(re, im);
    ASSERT_EQ(rg_fft(re.data(), im.data(), n), 1) << n;
    double err = 0, scale = 0;
    for (int k = 0; k < n; ++k) {
      err = std::max(err, std::abs(std::complex<double>(re[k], im[k]) - want[std::size_t(k)]));
      scale = std::max(scale, std::abs(want[std::size_t(k)]));
    }
    // The error is relative to the largest bin; the floor of 1 keeps the bound usable when a tiny
    // size gives small bins.
    EXPECT_LT(err, 1e-5 * std::max(scale, 1.0)) << n;
  }
}

TEST(Fft, RealTransformGivesTheSameBinsAsTheComplexOne) {
  const int n = 65536;
  std::vector<float> x = rg_test::white_noise(n, 0.3, 5);
  std::vector<float> re = x, im(std::size_t(n), 0.0f);
  ASSERT_EQ(rg_fft(re.data(), im.data(), n), 1);
  // Real input makes the upper bins conjugate mirrors, so 0 to n / 2 suffice.
  std::vector<float> rr(std::size_t(n / 2 + 1)), ri(std::size_t(n / 2 + 1));
  ASSERT_EQ(rg_fft_real(x.data(), n, rr.data(), ri.data()), 1);
  double err = 0, peak = 0;
  for (int k = 0; k <= n / 2; ++k) {
    err = std::max(
        err, double(std::hypot(rr[std::size_t(k)] - re[std::size_t(k)], ri[std::size_t(k)] - im[std::size_t(k)])));
    peak = std::max(peak, double(std::hypot(re[std::size_t(k)], im[std::size_t(k)])));
  }
  EXPECT_LT(err, 1e-5 * peak);
}

TEST(Fft, ASinusoidLandsInItsBinWithSinglePrecisionLeakage) {
  // A tone exactly on bin 1000 of 65536: everything else stays ~120 dB down.
  const int n = 65536;
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(std::cos(2.0 * std::numbers::pi * 1000.0 * i / n));
  std::vector<float> re(std::size_t(n / 2 + 1)), im(std::size_t(n / 2 + 1));
  ASSERT_EQ(rg_fft_real(x.data(), n, re.data(), im.data()), 1);
  // A unit cosine splits evenly between bins 1000 and n - 1000, leaving 32768 here.
  EXPECT_NEAR(re[1000], n / 2.0, 1e-3 * n);
  double other = 0;
  for (int k = 0; k <= n / 2; ++k) {
    if (k != 1000) other = std::max(other, double(std::hypot(re[std::size_t(k)], im[std::size_t(k)])));
  }
  EXPECT_LT(other, 1e-5 * n / 2.0);
}

TEST(Fft, RejectsSizesThatAreNotPowersOfTwo) {
  std::vector<float> re(12, 1.0f), im(12, 0.0f);
  for (int n : {0, -4, 3, 6, 12}) {
    EXPECT_EQ(rg_fft(re.data(), im.data(), n), 0) << n;
    // re is also the output here, so the check of re[0] below covers both functions.
    EXPECT_EQ(rg_fft_real(re.data(), n, re.data(), im.data()), 0) << n;
  }
  EXPECT_EQ(re[0], 1.0f);  // untouched
  EXPECT_EQ(rg_fft(nullptr, im.data(), 8), 0);
}

// Each thread keeps the tables of the last few lengths it used: lengths
// taken in turn, more of them than are kept, and again in the other order,
// give the very bits a first use gives, real and complex alike, on this
// thread and on another.
TEST(Fft, KeptTablesGiveTheBitsOfAFirstUse) {
  const std::vector<int> sizes = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4096, 65536};
  // Seeds depend only on n, so each call repeats the same input.
  auto transform = [](int n) {
    std::vector<float> x = rg_test::uniform_noise(n, static_cast<unsigned>(n)), re(std::size_t(n) / 2 + 1),
                       im(std::size_t(n) / 2 + 1);
    EXPECT_EQ(rg_fft_real(x.data(), n, re.data(), im.data()), 1) << n;
    std::vector<float> cr = rg_test::uniform_noise(n, 7), ci = rg_test::uniform_noise(n, 8);
    EXPECT_EQ(rg_fft(cr.data(), ci.data(), n), 1) << n;
    re.insert(re.end(), im.begin(), im.end());
    re.insert(re.end(), cr.begin(), cr.end());
    re.insert(re.end(), ci.begin(), ci.end());
    return re;
  };
  std::vector<std::vector<float>> first;
  // A new thread starts without kept tables; join finishes it before first is read.
  std::thread([&] {
    for (int n : sizes) first.push_back(transform(n));
  }).join();
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const std::size_t i = pass ? sizes.size() - 1 - k : k;
      EXPECT_EQ(transform(sizes[i]), first[i]) << sizes[i] << " in pass " << pass;
    }
}
