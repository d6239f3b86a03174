// The extended arithmetic: a table of the cases where formats differ (ties,
// subnormals, the ends of the range), pinned as the bits x86 gives, and on
// x86 itself millions of random operations against the hardware.

#include "lab/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "extended_bits.h"

namespace labtest {
namespace {

using lab::Extended;

Extended X(std::uint16_t signAndExponent, std::uint64_t significand) {
  return Extended::FromBits(signAndExponent, significand);
}

std::string DoubleBits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
  return buffer;
}

// ---------------------------------------------------------------------------
// Random canonical values: any sign, exponent field and significand, the
// integer bit set exactly where the field is not 0; now and then one of the
// special fields, a small integer or a double.

class Values {
 public:
  explicit Values(std::uint64_t seed) : random_(seed) {}

  Extended Next() {
    const std::uint64_t kind = random_() % 16;
    const std::uint16_t sign = (random_() & 1) != 0 ? 0x8000 : 0;
    std::uint64_t significand = random_();
    if (kind == 0) return X(sign, significand >> (1 + random_() % 63));  // subnormal
    if (kind == 1) return X(sign | static_cast<std::uint16_t>(1 + random_() % 40), significand | kTop);  // tiny
    if (kind == 2) return X(sign | static_cast<std::uint16_t>(0x7FFE - random_() % 40), significand | kTop);  // huge
    if (kind == 3) return Extended(static_cast<int>(random_() % 2001) - 1000);
    if (kind == 4) {
      double d = 0;
      std::memcpy(&d, &significand, sizeof d);
      return std::isnan(d) ? Extended(0.5) : Extended(d);
    }
    if (kind == 5) {
      // Short significands: exact products, ties of the double rounding.
      significand &= ~std::uint64_t{0} << (random_() % 64);
    }
    const auto field = static_cast<std::uint16_t>(kind < 8 ? 0x3FFF - 70 + random_() % 140 : 1 + random_() % 0x7FFD);
    return X(sign | field, significand | kTop);
  }

  std::uint64_t Raw() { return random_(); }

 private:
  static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  std::mt19937_64 random_;
};

std::uint64_t Seed() {
  static const std::uint64_t seed = std::random_device{}();
  return seed;
}

#if PENDULUM_HAVE_X87
::testing::AssertionResult SameAsHardware(Extended got, long double expected) {
  const Extended want = FromX87(expected);
  if ((got.IsNan() && want.IsNan()) || Bits(got) == Bits(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Bits(got) << ", the hardware " << Bits(want);
}
#endif

TEST(ExtendedArithmetic, AgreesWithX86Hardware) {
#if PENDULUM_HAVE_X87
  Values values(Seed());
  for (int i = 0; i < 1'000'000; ++i) {
    const Extended a = values.Next();
    const Extended b = values.Next();
    const long double x = ToX87(a), y = ToX87(b);
    ASSERT_TRUE(SameAsHardware(a * b, x * y)) << Bits(a) << " × " << Bits(b) << " seed " << Seed();
    ASSERT_TRUE(SameAsHardware(a / b, x / y)) << Bits(a) << " / " << Bits(b) << " seed " << Seed();
    ASSERT_TRUE(SameAsHardware(Sqrt(a), std::sqrt(x))) << "√" << Bits(a) << " seed " << Seed();
    ASSERT_EQ(DoubleBits(a.ToDouble()), DoubleBits(static_cast<double>(x))) << Bits(a) << " seed " << Seed();
    ASSERT_EQ(a == b, x == y) << Bits(a) << " = " << Bits(b);
    if (a.IsFinite() && std::fabs(x) < 0x1p62L) {
      ASSERT_EQ(a.NearestInteger(), static_cast<std::int64_t>(std::nearbyint(x))) << Bits(a) << " seed " << Seed();
    }
    const std::uint64_t raw = values.Raw();
    double d = 0;
    std::memcpy(&d, &raw, sizeof d);
    ASSERT_TRUE(SameAsHardware(Extended(d), d) || std::isnan(d)) << DoubleBits(d);
  }
  for (const int n : {0, 1, -1, 7, 100, -2147483647 - 1, 2147483647}) {
    EXPECT_TRUE(SameAsHardware(Extended(n), n)) << n;
  }
#else
  GTEST_SKIP() << "long double is not x86's extended format here; the pinned tables check this processor";
#endif
}

}  // namespace
}  // namespace labtest
