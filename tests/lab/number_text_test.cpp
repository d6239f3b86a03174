#include "lab/number_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conversion_message.h"
#include "number_grammar.h"
#include "extended_bits.h"

namespace lab {
namespace {

// ---------------------------------------------------------------------------
// Slow, plain reference arithmetic: unbounded integers as one decimal digit
// per element, least significant first, grown one small factor at a time.

using Digits = std::vector<int>;

Digits ToDigits(std::uint64_t value) {
  Digits digits;
  for (; value != 0; value /= 10) digits.push_back(static_cast<int>(value % 10));
  return digits;
}

Digits ToDigits(const std::string& decimal) {
  Digits digits;
  for (auto c = decimal.rbegin(); c != decimal.rend(); ++c) digits.push_back(*c - '0');
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
  return digits;
}

// number × factor^times; several factors go in at once while the carry of
// one digit stays small.
void Multiply(Digits& number, int factor, int times = 1) {
  while (times > 0) {
    std::int64_t combined = 1;
    for (; times > 0 && combined * factor <= 1'000'000'000; --times) combined *= factor;
    std::int64_t carry = 0;
    for (int& digit : number) {
      const std::int64_t product = digit * combined + carry;
      digit = static_cast<int>(product % 10);
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) number.push_back(static_cast<int>(carry % 10));
  }
}

Digits Add(const Digits& a, const Digits& b) {
  Digits sum;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
    const int digit = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
    sum.push_back(digit % 10);
    carry = digit / 10;
  }
  return sum;
}

int Compare(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// A finite value as mantissa × 2^exponent, read from its two fields.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
  bool negative;
};

Binary Decompose(Extended value) {
  const int biased = value.SignAndExponent() & 0x7fff;
  // Subnormals share the exponent of the smallest normal numbers.
  return {value.Significand(), (biased == 0 ? 1 : biased) - 16383 - 63, (value.SignAndExponent() & 0x8000) != 0};
}

const Extended kTrueMin = Extended::FromBits(0, 1);
const Extended kMax = Extended::FromBits(0x7ffe, ~std::uint64_t{0});

bool IsNormal(Extended value) {
  const int biased = value.SignAndExponent() & 0x7fff;
  return biased != 0 && biased != 0x7fff;
}

// The neighbours of a positive finite value, one unit in the last place away.
Extended NextUp(Extended value) {
  std::uint16_t field = value.SignAndExponent();
  std::uint64_t significand = value.Significand() + 1;
  if (significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++field;
  } else if (field == 0 && significand == std::uint64_t{1} << 63) {
    field = 1;  // the least normal
  }
  return Extended::FromBits(field, significand);
}

Extended NextDown(Extended value) {
  std::uint16_t field = value.SignAndExponent();
  std::uint64_t significand = value.Significand();
  if (field > 1 && significand == std::uint64_t{1} << 63) {
    significand = ~std::uint64_t{0};
    --field;
  } else {
    --significand;
    if (field == 1 && significand >> 63 == 0) field = 0;  // the largest subnormal
  }
  return Extended::FromBits(field, significand);
}

// A decimal constant in C's spelling, to the nearest Extended.
Extended E(std::string decimal) {
  std::replace(decimal.begin(), decimal.end(), '.', ',');
  return ParseNumber(decimal);
}

// Exact decimal expansion: the digits (most significant first, no trailing
// zeros) and E with value = 0.digits × 10^E.
struct Expansion {
  std::string digits;
  int exponent = 0;
};

Expansion Expand(Extended magnitude) {
  const Binary binary = Decompose(magnitude);
  if (binary.mantissa == 0) return {};
  Digits number = ToDigits(binary.mantissa);
  int decimalShift = 0;
  if (binary.exponent >= 0) {
    Multiply(number, 2, binary.exponent);
  } else {
    Multiply(number, 5, -binary.exponent);
    decimalShift = binary.exponent;
  }
  Expansion expansion;
  for (auto d = number.rbegin(); d != number.rend(); ++d) expansion.digits += char('0' + *d);
  expansion.exponent = static_cast<int>(expansion.digits.size()) + decimalShift;
  expansion.digits.erase(expansion.digits.find_last_not_of('0') + 1);
  return expansion;
}

// The 18-digit decimal form as an integer: value ≈ scaled × 10^power with
// 10^17 <= scaled < 10^18; ties to even.
struct Scaled {
  std::uint64_t scaled = 0;
  int power = 0;
};

Scaled Decimal18(Extended magnitude) {
  const Expansion exact = Expand(magnitude);
  if (exact.digits.empty()) return {};
  std::string head = exact.digits.substr(0, 18);
  head.resize(18, '0');
  Scaled form{std::stoull(head), exact.exponent - 18};
  const std::string tail = exact.digits.size() > 18 ? exact.digits.substr(18) : "";
  const bool tie = tail == "5";
  if ((!tail.empty() && tail[0] > '5') || (tail.size() > 1 && tail[0] == '5') ||
      (tie && form.scaled % 2 == 1)) {
    if (++form.scaled == 1'000'000'000'000'000'000) {
      form.scaled /= 10;
      ++form.power;
    }
  }
  return form;
}

std::uint64_t PowerOf10(int power) {
  std::uint64_t result = 1;
  while (power-- > 0) result *= 10;
  return result;
}

std::string ExponentText(const std::string& mantissa, int exponent) {
  std::string text = mantissa.substr(0, 1);
  if (mantissa.size() > 1) text += "," + mantissa.substr(1);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + buffer;
}

// Fixed form as "round to the unit 10^p", p = max(E - 4, -2), half up.
std::string ReferenceFixed(Extended value) {
  const Scaled form = Decimal18(value.Abs());
  if (form.scaled == 0) return "0,00";
  const int exponent = form.power + 18;
  int unit = std::max(exponent - 4, -2);
  const int drop = unit - form.power;  // always >= 14
  std::uint64_t units = 0;
  if (drop <= 18) units = (form.scaled + 5 * PowerOf10(drop - 1)) / PowerOf10(drop);
  if (units == 0) return "0,00";
  const std::string sign = value.Negative() ? "-" : "";
  const std::string unitDigits = std::to_string(units);
  if (static_cast<int>(unitDigits.size()) + unit > 4) {
    std::string mantissa = unitDigits.substr(0, 4);
    mantissa.resize(4, '0');
    return sign + ExponentText(mantissa, static_cast<int>(unitDigits.size()) + unit - 1);
  }
  const std::uint64_t hundredths = units * PowerOf10(unit + 2);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llu,%02llu", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
  return sign + buffer;
}

// General form: 15 digits half up on the 18, then the decimal point placed.
std::string ReferenceGeneral(Extended value) {
  const Scaled form = Decimal18(value.Abs());
  if (form.scaled == 0) return "0";
  std::uint64_t kept = (form.scaled + 500) / 1000;
  int power = form.power + 3;
  for (; kept % 10 == 0; kept /= 10) ++power;
  const std::string sign = value.Negative() ? "-" : "";
  const std::string digits = std::to_string(kept);
  const int exponent = static_cast<int>(digits.size()) + power;
  if (exponent < -3 || exponent > 15) return sign + ExponentText(digits, exponent - 1);
  if (power >= 0) return sign + digits + std::string(static_cast<std::size_t>(power), '0');
  if (exponent > 0) {
    return sign + digits.substr(0, static_cast<std::size_t>(exponent)) + "," +
           digits.substr(static_cast<std::size_t>(exponent));
  }
  return sign + "0," + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
}

// Whether `value` is the Extended nearest to digits × 10^power (ties to
// even), judged by exact comparison with the midpoints to its neighbours.
bool IsNearest(Extended value, const std::string& digits, int power) {
  const Digits exact = ToDigits(digits);
  if (exact.empty()) return value == 0;
  if (!IsNormal(value)) return false;
  const Extended magnitude = value.Abs();
  const Binary self = Decompose(magnitude);
  // Is exact × 10^power compared with (self + other) / 2 below (-1), equal or above?
  const auto compareWithMidpoint = [&](Extended neighbour) {
    const Binary other = Decompose(neighbour);
    const int common = std::min(self.exponent, other.exponent);
    Digits a = ToDigits(self.mantissa);
    Digits b = ToDigits(other.mantissa);
    Multiply(a, 2, self.exponent - common);
    Multiply(b, 2, other.exponent - common);
    Digits left = exact;
    Digits right = Add(a, b);
    const int twos = common - 1;
    if (power >= 0) Multiply(left, 10, power); else Multiply(right, 10, -power);
    if (twos >= 0) Multiply(right, 2, twos); else Multiply(left, 2, -twos);
    return Compare(left, right);
  };
  const int low = compareWithMidpoint(NextDown(magnitude));
  const int high = compareWithMidpoint(NextUp(magnitude));
  const bool even = self.mantissa % 2 == 0;
  return (low > 0 || (low == 0 && even)) && (high < 0 || (high == 0 && even));
}

// ---------------------------------------------------------------------------
// Every test runs under "C" and under a locale whose separator is the comma,
// as the window does once Qt has applied the user's locale.

class NumberTextTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, GetParam()) == nullptr) {
      GTEST_SKIP() << "locale " << GetParam() << " is not installed (see tools/install-deps.sh)";
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    ASSERT_STREQ(buffer, std::strcmp(GetParam(), "C") == 0 ? "0.5" : "0,5")
        << "locale " << GetParam() << " is not really active";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

INSTANTIATE_TEST_SUITE_P(Locales, NumberTextTest, ::testing::Values("C", "ru_RU.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

struct FormatCase {
  const char* source;  // the value as written, to name a failing row
  Extended value;
  const char* text;
};
#define ROW(value, text) FormatCase{#value, value, text}

TEST_P(NumberTextTest, FormatFixedRoundsHalfUpToTwoDecimalsAndFourDigits) {
  const FormatCase cases[] = {
      ROW(20.0403, "20,04"),
      ROW(100.2014, "100,20"),  // four digits, not 100,21 nor 100,2
      ROW(9.82028, "9,82"),
      ROW(9.807, "9,81"),
      ROW(9.82, "9,82"),
      ROW(9.8, "9,80"),
      ROW(7.09, "7,09"),
      ROW(0.0, "0,00"),
      ROW(-0.0, "0,00"),
      ROW(0.004, "0,00"),
      ROW(0.005, "0,01"),
      ROW(E("0.005"), "0,01"),
      ROW(0.0049999, "0,00"),
      ROW(0.0005, "0,00"),
      ROW(0.00999, "0,01"),
      ROW(0.0999, "0,10"),
      ROW(0.05, "0,05"),
      ROW(0.5, "0,50"),
      ROW(1.0, "1,00"),
      ROW(E("1e-300"), "0,00"),
      ROW(kTrueMin, "0,00"),
      // ties of the 18-digit form round up
      ROW(9.125, "9,13"),
      ROW(E("9.995"), "10,00"),  // 9.99499999999999999989... has the 18 digits 9.99500000000000000
      ROW(E("9.9949999999999999996"), "10,00"),
      ROW(E("999.995"), "1000,00"),
      ROW(E("99.995"), "100,00"),
      // just below a tie is not a tie
      ROW(9.825, "9,82"),   // 9.82499999999999929...
      ROW(9.995, "9,99"),   // 9.99499999999999922...
      ROW(E("9.99499999999999"), "9,99"),
      ROW(1234.5678, "1235,00"),
      ROW(9999.4, "9999,00"),
      ROW(E("9999.49"), "9999,00"),
      ROW(-9.807, "-9,81"),
      ROW(-0.004, "0,00"),
      ROW(-0.005, "-0,01"),
      // from 10 000 on: exponent form
      ROW(9999.5, "1,000E+004"),
      ROW(10000.0, "1,000E+004"),
      ROW(12345.0, "1,235E+004"),
      ROW(-12345.0, "-1,235E+004"),
      ROW(E("1e300"), "1,000E+300"),
      ROW(kMax, "1,190E+4932"),
      ROW(INFINITY, "INF"),
      ROW(-INFINITY, "-INF"),
      ROW(NAN, "NAN"),
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value), c.text) << "value " << c.source;
  }
}

TEST_P(NumberTextTest, FormatGeneralWritesTheShortestPlainForm) {
  const FormatCase cases[] = {
      ROW(9.82, "9,82"),
      ROW(9.8, "9,8"),
      ROW(10.0, "10"),
      ROW(0.0, "0"),
      ROW(-0.0, "0"),
      ROW(100.2, "100,2"),
      ROW(0.1, "0,1"),
      ROW(E("0.1"), "0,1"),
      ROW(9.825, "9,825"),  // 9.82499999999999929 rounds up at the 15th digit
      ROW(Extended(1) / 3, "0,333333333333333"),
      ROW(Extended(2) / 3, "0,666666666666667"),
      ROW(12345678901234.5, "12345678901234,5"),
      ROW(123456789012345.0, "123456789012345"),
      ROW(E("999999999999999.9"), "1E+015"),  // carried to 10^15
      ROW(1e14, "100000000000000"),
      ROW(1e15, "1E+015"),
      ROW(0.0001, "0,0001"),
      ROW(0.00012345, "0,00012345"),
      ROW(0.00001, "1E-005"),
      ROW(0.000015, "1,5E-005"),
      ROW(-9.82, "-9,82"),
      // 15 digits half up on the 18-digit form, not on the exact value
      ROW(E("1.0000000000000049995"), "1,00000000000001"),
      ROW(E("1.00000000000000499"), "1"),
      ROW(E("123456789012345678.0"), "1,23456789012346E+017"),
      ROW(E("1e300"), "1E+300"),
      ROW(kTrueMin, "3,64519953188247E-4951"),
      ROW(INFINITY, "INF"),
      ROW(-INFINITY, "-INF"),
      ROW(NAN, "NAN"),
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value), c.text) << "value " << c.source;
  }
}

// The value each text has on x86, as its two fields.
struct ParseCase {
  const char* text;
  std::uint16_t signAndExponent;
  std::uint64_t significand;
};

TEST_P(NumberTextTest, ParseNumberReadsTheCommaGrammar) {
  const ParseCase cases[] = {
      {"9,82", 0x4002, 0x9d1eb851eb851eb8},
      {"  9,82  ", 0x4002, 0x9d1eb851eb851eb8},
      {"+9,82", 0x4002, 0x9d1eb851eb851eb8},
      {"-9,82", 0xc002, 0x9d1eb851eb851eb8},
      {"09,82", 0x4002, 0x9d1eb851eb851eb8},
      {"9,820", 0x4002, 0x9d1eb851eb851eb8},
      {"20,04", 0x4003, 0xa051eb851eb851ec},
      {"100,20", 0x4005, 0xc866666666666666},
      {",", 0x0000, 0x0000000000000000},
      {"-,", 0x8000, 0x0000000000000000},
      {"5,", 0x4001, 0xa000000000000000},
      {",5", 0x3ffe, 0x8000000000000000},
      {"0", 0x0000, 0x0000000000000000},
      {"1E3", 0x4008, 0xfa00000000000000},
      {"1e3", 0x4008, 0xfa00000000000000},
      {"1E+3", 0x4008, 0xfa00000000000000},
      {"1E-3", 0x3ff5, 0x83126e978d4fdf3b},
      {"1,5E2", 0x4006, 0x9600000000000000},
      {"-,5e-1", 0xbffa, 0xcccccccccccccccd},
      {",E5", 0x0000, 0x0000000000000000},
      {"5E", 0x4001, 0xa000000000000000},
      {"5e+ ", 0x4001, 0xa000000000000000},
      {"1E0003", 0x4008, 0xfa00000000000000},
      {"123456789012345678901234567890", 0x405f, 0xc77487fb61b9f077},
      {"0,1000000000000000000000000000000000000000000000000000001", 0x3ffb, 0xcccccccccccccccd},
      {"1E4932", 0x7ffe, 0xd72cb2a95c7ef6cd},
      {"1E-4950", 0x0000, 0x0000000000000003},  // subnormal
      {"1E4933", 0x7fff, 0x8000000000000000},
      {"1E-4952", 0x0000, 0x0000000000000000},
      // The exponent's digits are read until it reaches 500: a last digit
      // that takes it there or past is still read.
      {"1E499", 0x4678, 0xc7c265ea160544ac},
      {"1E500", 0x467b, 0xf9b2ff649b8695d7},
      {"1E-500", 0x3982, 0x833ada2003db9a80},
      {"1E999", 0x4cf5, 0xc2d7c194b0fe2338},
      {"1E4999", 0x7fff, 0x8000000000000000},
      {"1E-4999", 0x0000, 0x0000000000000000},
      {"1E0005", 0x400f, 0xc350000000000000},  // leading zeros leave it at 0
      {"1E+000000000000000000000499", 0x4678, 0xc7c265ea160544ac},
      {"3E675", 0x48c2, 0xec9ea677cdb67982},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(labtest::Bits(ParseNumber(c.text)), labtest::Bits(Extended::FromBits(c.signAndExponent, c.significand)))
        << "text \"" << c.text << "\"";
    EXPECT_TRUE(labtest::IsNumberText(c.text)) << "the tests' own grammar refuses \"" << c.text << "\"";
  }
  EXPECT_TRUE(ParseNumber("-0").Negative());
  EXPECT_TRUE(ParseNumber("-,").Negative());
  EXPECT_FALSE(ParseNumber(",").Negative());
}

// Where processors whose long double is not x86's disagreed: subnormals, the
// ends of the range, ties at the digit a format rounds to, and the rounding
// to double the check does. Each text's value as its two fields, both formats
// of it, and the double nearest it, as x86 gives them.
TEST_P(NumberTextTest, ValuesAndTextsAreTheSameOnEveryProcessor) {
  struct Case {
    const char* text;
    std::uint16_t signAndExponent;
    std::uint64_t significand;
    const char* fixed;
    const char* general;
    double nearestDouble;
  };
  const Case cases[] = {
      // subnormal: 10 of its 64 bits
      {"1E-4940", 0x0000, 0x0000000663278e62, "0,00", "9,99999999996053E-4941", 0x0p+0},
      {"1E-4950", 0x0000, 0x0000000000000003, "0,00", "1,09355985956474E-4950", 0x0p+0},
      // the least subnormal
      {"3,6451995318824746E-4951", 0x0000, 0x0000000000000001, "0,00", "3,64519953188247E-4951", 0x0p+0},
      // half of it: zero
      {"1,8225E-4951", 0x0000, 0x0000000000000000, "0,00", "0", 0x0p+0},
      // the least normal
      {"3,3621031431120935063E-4932", 0x0001, 0x8000000000000000, "0,00", "3,36210314311209E-4932", 0x0p+0},
      {"3,36210314311209350E-4932", 0x0000, 0x7fffffffffffffef, "0,00", "3,36210314311209E-4932", 0x0p+0},
      // ties of the 18-digit form round up
      {"37,455", 0x4004, 0x95d1eb851eb851ec, "37,46", "37,455", 0x1.2ba3d70a3d70ap+5},
      {"2,675", 0x4000, 0xab33333333333333, "2,68", "2,675", 0x1.5666666666666p+1},
      {"9,995", 0x4002, 0x9feb851eb851eb85, "10,00", "9,995", 0x1.3fd70a3d70a3dp+3},
      {"0,005", 0x3ff7, 0xa3d70a3d70a3d70a, "0,01", "0,005", 0x1.47ae147ae147bp-8},
      {"1,005", 0x3fff, 0x80a3d70a3d70a3d7, "1,01", "1,005", 0x1.0147ae147ae14p+0},
      {"100,205", 0x4005, 0xc868f5c28f5c28f6, "100,20", "100,205", 0x1.90d1eb851eb85p+6},
      {"9,825", 0x4002, 0x9d33333333333333, "9,83", "9,825", 0x1.3a66666666666p+3},
      {"0,125", 0x3ffc, 0x8000000000000000, "0,13", "0,125", 0x1p-3},
      // a tie at the 15th digit: the Extended is below it
      {"1,0000000000000005", 0x3fff, 0x8000000000001204, "1,00", "1", 0x1.0000000000002p+0},
      {"0,1234567890123455", 0x3ffb, 0xfcd6e9ba37b291c1, "0,12", "0,123456789012346", 0x1.f9add3746f652p-4},
      // the largest finite value, and just above it
      {"1,18973149535723176502E4932", 0x7ffe, 0xffffffffffffffff, "1,190E+4932", "1,18973149535723E+4932",
       INFINITY},
      {"1,1897314953572317651E4932", 0x7fff, 0x8000000000000000, "INF", "INF", INFINITY},
      {"1E4932", 0x7ffe, 0xd72cb2a95c7ef6cd, "1,000E+4932", "1E+4932", INFINITY},
      {"1E499", 0x4678, 0xc7c265ea160544ac, "1,000E+499", "1E+499", INFINITY},
      {"1E-499", 0x3985, 0xa40990a804d2811f, "0,00", "1E-499", 0x0p+0},
      // the largest double, and beyond it
      {"1,7976931348623158E308", 0x43fe, 0xfffffffffffffbaf, "1,798E+308", "1,79769313486232E+308",
       0x1.fffffffffffffp+1023},
      {"1,797693134862316E308", 0x43ff, 0x80000000000001d9, "1,798E+308", "1,79769313486232E+308", INFINITY},
      // subnormal doubles, and below half the least
      {"1E-320", 0x3bd7, 0xfd00b897478238d1, "0,00", "1E-320", 0x0.00000000007e8p-1022},
      {"2,4703282292062328E-324", 0x3bcc, 0x8000000000000127, "0,00", "2,47032822920623E-324", 0x0.0000000000001p-1022},
      {"2,4703282292062327E-324", 0x3bcb, 0xffffffffffffff64, "0,00", "2,47032822920623E-324", 0x0p+0},
      // rounded twice, to 64 bits and to 53: the tie goes to even
      {"9007199254740993", 0x4034, 0x8000000000000400, "9,007E+015", "9,00719925474099E+015", 0x1p+53},
      {"9007199254740993,0000000001", 0x4034, 0x8000000000000400, "9,007E+015", "9,00719925474099E+015", 0x1p+53},
      {"99999999999999,995", 0x402d, 0xb5e620f47ffffd71, "1,000E+014", "100000000000000", 0x1.6bcc41e9p+46},
  };
  for (const Case& c : cases) {
    const Extended value = ParseNumber(c.text);
    EXPECT_EQ(labtest::Bits(value), labtest::Bits(Extended::FromBits(c.signAndExponent, c.significand))) << c.text;
    EXPECT_EQ(FormatFixed(value), c.fixed) << c.text;
    EXPECT_EQ(FormatGeneral(value), c.general) << c.text;
    EXPECT_EQ(value.ToDouble(), c.nearestDouble) << c.text;
    EXPECT_FALSE(std::signbit(value.ToDouble())) << c.text;
  }
}

TEST_P(NumberTextTest, ParseNumberCopesWithHugeTexts) {
  const std::string zeros(100000, '0');
  EXPECT_EQ(ParseNumber(zeros + "1"), 1);
  EXPECT_EQ(ParseNumber("1," + zeros), 1);
  EXPECT_EQ(ParseNumber("0," + std::string(100000, '3')), Extended(1) / 3);
  EXPECT_EQ(ParseNumber("1" + zeros), INFINITY);
  EXPECT_EQ(ParseNumber("," + zeros + "1E4999"), 0);
  EXPECT_EQ(ParseNumber("," + std::string(4000, '0') + "1E4002"), 10);
  EXPECT_EQ(ParseNumber("1E" + zeros + "5"), 100000);
  EXPECT_EQ(ParseNumber("982" + std::string(500, '0') + "E-502"), ParseNumber("9,82"));
  // Digits left over once the exponent has reached 500: not a number, however
  // close the value would come to a right answer.
  EXPECT_THROW(ParseNumber("982" + std::string(500, '0') + "E-5020"), ConversionError);
  EXPECT_THROW(ParseNumber("1E" + std::string(100000, '9')), ConversionError);
  EXPECT_THROW(ParseNumber("1E-" + std::string(100000, '9')), ConversionError);
  EXPECT_THROW(ParseNumber("1E" + zeros + "5000"), ConversionError);
}

TEST_P(NumberTextTest, ParseNumberRejectsTextsOutsideTheGrammar) {
  const char* const texts[] = {
      "",      " ",     "E5",    "e5",   "9.82",  "+",     "-",     "--5",  "+-5",
      "9,82,", "9,8,2", "9 82",  "9,82a", "\t9",  "9\t",   "9\n",   "1E5E5", "1E+-5",
      "1E5,",  "0x10",  "inf",   "nan",  "1 000", "- 5",   "\xd9\xa3", "9,82 x",
      // digits left over once the exponent has reached 500
      "1E5000", "3E6756", "1E5001", "1E-5000", "3E-6756", "1E10000", "1E00005000", "1E5000 ",
      "1E99999999999999999999", "1E-99999999999999999999",
  };
  for (const char* text : texts) {
    EXPECT_FALSE(labtest::IsNumberText(text)) << "the tests' own grammar takes \"" << text << "\"";
    try {
      ParseNumber(text);
      ADD_FAILURE() << "no error for \"" << text << "\"";
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.what(), labtest::ConversionMessage(text));
    }
  }
  const std::string withNul("9\0", 2);
  EXPECT_THROW(ParseNumber(withNul), ConversionError);
}

TEST_P(NumberTextTest, ConversionErrorCarriesTheWholeTextWithControlsAsPictures) {
  struct MessageCase {
    std::string text;
    const char* shown;
  };
  const MessageCase cases[] = {
      {"9.82", "9.82"},
      {"", ""},
      {std::string("9,8\0" "2", 5), "9,8␀2"},  // not cut at the NUL
      {std::string("\0", 1), "␀"},
      {"\t9\r\n", "␉9␍␊"},
      {"\x01\x1b\x1f", "␁␛␟"},
      {"9\x7f", "9␡"},
      {" ~", " ~"},  // the printable neighbours stay
      {"ж\t€😀\xd9\xa3", "ж␉€😀\xd9\xa3"},  // multi-byte characters untouched
      {"'%s'<b>", "'%s'<b>"},
  };
  for (const MessageCase& c : cases) {
    const ConversionError error(c.text);
    const std::string expected = std::string("'").append(c.shown).append("' is not a valid floating point value");
    EXPECT_EQ(error.what(), expected);
    EXPECT_EQ(error.what(), labtest::ConversionMessage(c.text)) << "the tests' own version";
  }
  const std::runtime_error& base = ConversionError("9.82");
  EXPECT_STREQ(base.what(), "'9.82' is not a valid floating point value");
}

// The check rounds g by formatting and reading it back; the pupil's typed
// answer must then compare equal as a double.
TEST_P(NumberTextTest, RoundedValueReadsBackAsTheTypedAnswer) {
  struct CheckCase {
    int lengthCm;
    int swings;
    const char* shownTime;
    const char* answer;
  };
  const CheckCase cases[] = {
      {100, 10, "20,04", "9,82"},
      {50, 5, "7,09", "9,81"},
      {100, 50, "100,20", "9,82"},
  };
  for (const CheckCase& c : cases) {
    const Extended t = ParseNumber(c.shownTime);
    const Extended k = Extended(c.lengthCm) / 100 * E("39.4384");
    const double g = (Extended(c.swings) * (Extended(c.swings) * k) / (t * t)).ToDouble();
    const std::string rounded = FormatFixed(g);
    EXPECT_EQ(rounded, c.answer) << c.shownTime;
    EXPECT_EQ(ParseNumber(rounded).ToDouble(), ParseNumber(c.answer).ToDouble());
  }

  const double typed = ParseNumber("9,82").ToDouble();
  EXPECT_EQ(ParseNumber("9,820").ToDouble(), typed);
  EXPECT_EQ(ParseNumber("09,82").ToDouble(), typed);
  // Every Extended from 9.815 to 9.825 (one binade), and the double nearest each.
  const Extended low = E("9.815"), high = E("9.825");
  std::mt19937_64 random(982);
  std::uniform_int_distribution<std::uint64_t> nearby(low.Significand(), high.Significand());
  for (int i = 0; i < 10000; ++i) {
    const Extended value = Extended::FromBits(low.SignAndExponent(), nearby(random));
    for (const Extended v : {value, Extended(value.ToDouble())}) {
      ASSERT_EQ(ParseNumber(FormatFixed(v)).ToDouble(), typed) << FormatGeneral(v);
    }
  }
}

// ---------------------------------------------------------------------------
// Properties over many values, against the reference above.

// Random unless NUMBER_TEXT_SEED repeats the seed a failure printed.
std::uint64_t Seed() {
  static const std::uint64_t seed = [] {
    const char* given = std::getenv("NUMBER_TEXT_SEED");
    return given != nullptr ? std::stoull(given) : std::random_device{}();
  }();
  return seed;
}

Extended Negated(Extended value) {
  return Extended::FromBits(value.SignAndExponent() ^ 0x8000, value.Significand());
}

// A normal value with 64 random significand bits and a decimal magnitude
// spread evenly between 10^lowest and 10^highest.
Extended RandomValue(std::mt19937_64& random, int lowest, int highest) {
  const double decimal = std::uniform_real_distribution<double>(lowest, highest)(random);
  const int field = std::clamp(static_cast<int>(std::floor(decimal * std::log2(10.0))) + 0x3fff, 1, 0x7ffe);
  const Extended value = Extended::FromBits(static_cast<std::uint16_t>(field), random() | (std::uint64_t{1} << 63));
  return (random() & 1) ? value : Negated(value);
}

TEST(NumberTextReference, ExpansionAgreesWithGlibcPrintf) {
#if !PENDULUM_HAVE_X87
  GTEST_SKIP() << "long double is not x86's extended format here";
#else
  // glibc prints long doubles exactly; with enough digits nothing is rounded.
  const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(classic, locale_t{});
  const locale_t previous = uselocale(classic);
  std::mt19937_64 random(Seed());
  for (int i = 0; i < 2000; ++i) {
    const Extended value = RandomValue(random, -40, 40).Abs();
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.300Le", labtest::ToX87(value));
    const std::string printed = buffer;
    std::string digits = printed.substr(0, 1) + printed.substr(2, printed.find('e') - 2);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int exponent = std::stoi(printed.substr(printed.find('e') + 1)) + 1;
    const Expansion expansion = Expand(value);
    ASSERT_EQ(expansion.digits, digits) << printed << " seed " << Seed();
    ASSERT_EQ(expansion.exponent, exponent) << printed << " seed " << Seed();
  }
  uselocale(previous);
  freelocale(classic);
#endif
}

// The exact value, for failure messages.
std::string ExactText(Extended value) {
  const Expansion expansion = Expand(value.Abs());
  return (value.Negative() ? "-0." : "0.") + expansion.digits + "E" + std::to_string(expansion.exponent);
}

::testing::AssertionResult FormatsMatchReference(Extended value) {
  const std::string fixed = FormatFixed(value);
  const std::string general = FormatGeneral(value);
  if (fixed == ReferenceFixed(value) && general == ReferenceGeneral(value)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ExactText(value) << " gives \"" << fixed << "\" and \"" << general
                                       << "\", expected \"" << ReferenceFixed(value) << "\" and \""
                                       << ReferenceGeneral(value) << "\"";
}

// A value within a few steps of a tie of either rounding, e.g. the Extended
// or the double nearest 9.825, where a slip to a coarser type or a skipped
// 18-digit step shows.
Extended NearTie(std::mt19937_64& random) {
  const auto pick = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  const bool general = pick(0, 1) == 1;
  const int kept = general ? 15 : pick(0, 4);
  // Where the fixed rounding keeps `kept` digits: min(E + 2, 4) = kept.
  const int exponent = general ? pick(-3, 15) : kept == 4 ? pick(2, 4) : kept - 2;
  std::string digits;
  for (int i = 0; i < kept; ++i) digits += char('0' + pick(i == 0 ? 1 : 0, 9));
  Extended value = ParseNumber("0," + digits + "5E" + std::to_string(exponent));
  for (int steps = pick(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1) {
    value = steps < 0 ? NextDown(value) : NextUp(value);
  }
  if (pick(0, 2) == 0) value = value.ToDouble();
  return pick(0, 1) == 1 ? Negated(value) : value;
}

TEST_P(NumberTextTest, FormatsAgreeWithTheReferenceOnRandomValues) {
  std::mt19937_64 random(Seed());
  struct Range {
    int lowest, highest, count;
  };
  // The laboratory's values, a wide band, and the whole exponent range.
  const Range ranges[] = {{-6, 6, 150000}, {-30, 30, 50000}, {-4950, 4931, 50}};
  for (const Range& range : ranges) {
    for (int i = 0; i < range.count; ++i) {
      ASSERT_TRUE(FormatsMatchReference(RandomValue(random, range.lowest, range.highest))) << "seed " << Seed();
    }
  }
  for (int i = 0; i < 50000; ++i) {
    ASSERT_TRUE(FormatsMatchReference(NearTie(random))) << "seed " << Seed();
  }
}

TEST_P(NumberTextTest, ParseNumberIsCorrectlyRoundedOnRandomTexts) {
  std::mt19937_64 random(Seed());
  const auto pick = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  const auto digitRun = [&](int length) {
    std::string run;
    for (int i = 0; i < length; ++i) run += char('0' + pick(0, 9));
    return run;
  };
  for (int i = 0; i < 50000; ++i) {
    std::string text(static_cast<std::size_t>(pick(0, 2)), ' ');
    const int sign = pick(0, 2);
    text += sign == 0 ? "" : sign == 1 ? "+" : "-";
    const std::string whole = digitRun(pick(0, 22));
    const bool comma = whole.empty() || pick(0, 3) != 0;
    const std::string fraction = comma ? digitRun(pick(0, 22)) : "";
    text += whole + (comma ? "," : "") + fraction;
    int exponent = 0;
    if (pick(0, 2) == 0) {
      exponent = pick(-60, 60);
      text += pick(0, 1) ? "E" : "e";
      text += exponent < 0 ? "-" : pick(0, 1) ? "+" : "";
      text += std::string(static_cast<std::size_t>(pick(0, 2)), '0') + std::to_string(std::abs(exponent));
    }
    text += std::string(static_cast<std::size_t>(pick(0, 2)), ' ');

    const Extended value = ParseNumber(text);
    const int power = exponent - static_cast<int>(fraction.size());
    ASSERT_TRUE(IsNearest(value, whole + fraction, power)) << "\"" << text << "\" seed " << Seed();
    ASSERT_EQ(value.Negative(), sign == 2) << "\"" << text << "\"";
  }
}

// Where long double is x86's format, the C library's correctly rounded
// strtold is a second opinion on every text, to the far ends of the range.
TEST(NumberTextReference, ParseNumberAgreesWithTheCLibraryOnX86) {
#if !PENDULUM_HAVE_X87
  GTEST_SKIP() << "long double is not x86's extended format here";
#else
  const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(classic, locale_t{});
  std::mt19937_64 random(Seed());
  const auto pick = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    for (int d = pick(1, pick(0, 9) == 0 ? 60 : 21); d > 0; --d) digits += char('0' + pick(0, 9));
    // Anywhere, at the subnormals, near the overflow, or near 1.
    const int band = pick(0, 3);
    const int power = band == 0 ? pick(-4980, 4950) : band == 1 ? pick(-4980, -4920) : band == 2 ? pick(4900, 4940)
                                                                                                 : pick(-40, 40);
    const int exponent = power + static_cast<int>(digits.size()) - 1;
    if (std::abs(exponent) > 4999) continue;
    const std::string text = digits.substr(0, 1) + "," + digits.substr(1) + "E" + std::to_string(exponent);
    const std::string spelled = digits + "e" + std::to_string(power);
    const long double expected = strtold_l(spelled.c_str(), nullptr, classic);
    ASSERT_EQ(labtest::Bits(ParseNumber(text)), labtest::Bits(labtest::FromX87(expected)))
        << text << " seed " << Seed();
  }
  freelocale(classic);
#endif
}

}  // namespace
}  // namespace lab
