// The extended arithmetic: a table of the cases where rounding is hardest
// (ties, subnormals, the ends of the range), pinned as the bits x86 gives,
// and on x86 itself a million random operations against the hardware.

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

// Rounding where it is hardest, as x86 gives it: ties of products, results
// that fall into the subnormals, out of them or off the top, quotients,
// roots; the conversion to double, rounded a second time; the nearest
// integer, whose ties go to even.
TEST(ExtendedArithmetic, RoundsHardCasesAsX86) {
  struct Operation {
    char op;  // '*', '/' or 'r' (the root of a)
    Extended a, b, result;
  };
  const Operation operations[] = {
      {'*', X(0x401f, 0x8000000080000000), X(0x401f, 0x8000000080000000), X(0x403f, 0x8000000100000000)},
      {'*', X(0x3fff, 0xffffffffffffffff), X(0x3fff, 0xffffffffffffffff), X(0x4000, 0xfffffffffffffffe)},
      {'*', X(0x0001, 0x8000000000000001), X(0x3ffe, 0x8000000000000000), X(0x0000, 0x4000000000000000)},
      {'*', X(0x0001, 0x8000000000000003), X(0x3ffe, 0x8000000000000000), X(0x0000, 0x4000000000000002)},
      {'*', X(0x0000, 0x0000000000000001), X(0x3ffe, 0x8000000000000000), X(0x0000, 0x0000000000000000)},
      {'*', X(0x0000, 0x0000000000000001), X(0x3ffe, 0xc000000000000000), X(0x0000, 0x0000000000000001)},
      {'*', X(0x7ffe, 0xffffffffffffffff), X(0x3fff, 0x8000000000000001), X(0x7fff, 0x8000000000000000)},
      {'*', X(0x0000, 0x4000000000000000), X(0x4000, 0x8000000000000000), X(0x0001, 0x8000000000000000)},
      {'/', X(0x3fff, 0x8000000000000000), X(0x4000, 0xc000000000000000), X(0x3ffd, 0xaaaaaaaaaaaaaaab)},
      {'/', X(0x3fff, 0x8000000000000000), X(0x3fff, 0xffffffffffffffff), X(0x3ffe, 0x8000000000000001)},
      {'/', X(0x0001, 0x8000000000000000), X(0x4000, 0xc000000000000000), X(0x0000, 0x2aaaaaaaaaaaaaab)},
      {'/', X(0x7ffe, 0xffffffffffffffff), X(0x3ffe, 0x8000000000000000), X(0x7fff, 0x8000000000000000)},
      {'/', X(0xbfff, 0x8000000000000000), X(0x0000, 0x0000000000000000), X(0xffff, 0x8000000000000000)},
      {'/', X(0x0000, 0x0000000000000000), X(0x0000, 0x0000000000000000), X(0xffff, 0xc000000000000000)},
      {'r', X(0x4000, 0x8000000000000000), X(0x0000, 0x0000000000000000), X(0x3fff, 0xb504f333f9de6484)},
      {'r', X(0x3fff, 0xffffffffffffffff), X(0x0000, 0x0000000000000000), X(0x3fff, 0xb504f333f9de6484)},
      {'r', X(0x0000, 0x0000000000000001), X(0x0000, 0x0000000000000000), X(0x1fe0, 0xb504f333f9de6484)},
      {'r', X(0x3ffc, 0xcccccccccccccccd), X(0x0000, 0x0000000000000000), X(0x3ffd, 0xe4f92e2dff6ec9ab)},
      {'r', X(0x8000, 0x0000000000000000), X(0x0000, 0x0000000000000000), X(0x8000, 0x0000000000000000)},
  };
  for (const Operation& o : operations) {
    const Extended got = o.op == '*' ? o.a * o.b : o.op == '/' ? o.a / o.b : Sqrt(o.a);
    EXPECT_EQ(Bits(got), Bits(o.result)) << Bits(o.a) << " " << o.op << " " << Bits(o.b);
  }

  struct ToDoubleCase {
    Extended value;
    double nearest;
  };
  const ToDoubleCase doubles[] = {
      {X(0x4034, 0x8000000000000400), 0x1p53},                     // 2^53 + 1: a tie, to even
      {X(0x4034, 0x8000000000000c00), 0x1.0000000000002p53},       // 2^53 + 3: a tie, to even
      {X(0x4034, 0x8000000000000401), 0x1.0000000000001p53},       // just above a tie
      {X(0x43fe, 0xfffffffffffffbff), 0x1.fffffffffffffp1023},     // just below the overflow
      {X(0x43fe, 0xfffffffffffffc00), std::numeric_limits<double>::infinity()},
      {X(0x3bcd, 0x8000000000000000), 0x0.0000000000001p-1022},    // the least subnormal double
      {X(0x3bcc, 0x8000000000000000), 0.0},                        // half of it: a tie, to even
      {X(0x3bcc, 0x8000000000000001), 0x0.0000000000001p-1022},
      {X(0x3c00, 0xfffffffffffff800), 0x1p-1022},                  // up into the normals
  };
  for (const ToDoubleCase& c : doubles) EXPECT_EQ(c.value.ToDouble(), c.nearest) << Bits(c.value);

  struct IntegerCase {
    Extended value;
    std::int64_t nearest;
  };
  const IntegerCase integers[] = {
      {Extended(0.5), 0}, {Extended(1.5), 2}, {Extended(2.5), 2}, {Extended(-2.5), -2}, {Extended(2.4999999), 2},
      {Extended(0x1.0000000000001p-1), 1}, {X(0x403c, 0xfffffffffffffffe), 0x4000000000000000},
      {X(0x403c, 0xfffffffffffffffa), 0x3ffffffffffffffe}, {Extended(-7), -7},
  };
  for (const IntegerCase& c : integers) EXPECT_EQ(c.value.NearestInteger(), c.nearest) << Bits(c.value);
}

#if PENDULUM_HAVE_X87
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
