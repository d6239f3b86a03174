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

// A finite long double as mantissa × 2^exponent, read from its x87 bits.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
  bool negative;
};

Binary Decompose(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t mantissa;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  const int signAndExponent = bytes[8] | (bytes[9] << 8);
  const int biased = signAndExponent & 0x7fff;
  // Subnormals share the exponent of the smallest normal numbers.
  return {mantissa, (biased == 0 ? 1 : biased) - 16383 - 63, (signAndExponent & 0x8000) != 0};
}

// Exact decimal expansion: the digits (most significant first, no trailing
// zeros) and E with value = 0.digits × 10^E.
struct Expansion {
  std::string digits;
  int exponent = 0;
};

Expansion Expand(long double magnitude) {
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

Scaled Decimal18(long double magnitude) {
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
std::string ReferenceFixed(long double value) {
  const Scaled form = Decimal18(std::fabs(value));
  if (form.scaled == 0) return "0,00";
  const int exponent = form.power + 18;
  int unit = std::max(exponent - 4, -2);
  const int drop = unit - form.power;  // always >= 14
  std::uint64_t units = 0;
  if (drop <= 18) units = (form.scaled + 5 * PowerOf10(drop - 1)) / PowerOf10(drop);
  if (units == 0) return "0,00";
  const std::string sign = std::signbit(value) ? "-" : "";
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
std::string ReferenceGeneral(long double value) {
  const Scaled form = Decimal18(std::fabs(value));
  if (form.scaled == 0) return "0";
  std::uint64_t kept = (form.scaled + 500) / 1000;
  int power = form.power + 3;
  for (; kept % 10 == 0; kept /= 10) ++power;
  const std::string sign = std::signbit(value) ? "-" : "";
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

// Whether `value` is the long double nearest to digits × 10^power (ties to
// even), judged by exact comparison with the midpoints to its neighbours.
bool IsNearest(long double value, const std::string& digits, int power) {
  const Digits exact = ToDigits(digits);
  if (exact.empty()) return value == 0;
  if (!std::isnormal(value)) return false;
  const long double magnitude = std::fabs(value);
  const Binary self = Decompose(magnitude);
  // Is exact × 10^power compared with (self + other) / 2 below (-1), equal or above?
  const auto compareWithMidpoint = [&](long double neighbour) {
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
  const int low = compareWithMidpoint(std::nextafter(magnitude, 0.0L));
  const int high = compareWithMidpoint(std::nextafter(magnitude, HUGE_VALL));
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
  long double value;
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
      ROW(0.005L, "0,01"),
      ROW(0.0049999, "0,00"),
      ROW(0.0005, "0,00"),
      ROW(0.00999, "0,01"),
      ROW(0.0999, "0,10"),
      ROW(0.05, "0,05"),
      ROW(0.5, "0,50"),
      ROW(1.0, "1,00"),
      ROW(1e-300L, "0,00"),
      ROW(LDBL_TRUE_MIN, "0,00"),
      // ties of the 18-digit form round up
      ROW(9.125, "9,13"),
      ROW(9.995L, "10,00"),  // 9.99499999999999999989... has the 18 digits 9.99500000000000000
      ROW(9.9949999999999999996L, "10,00"),
      ROW(999.995L, "1000,00"),
      ROW(99.995L, "100,00"),
      // just below a tie is not a tie
      ROW(9.825, "9,82"),   // 9.82499999999999929...
      ROW(9.995, "9,99"),   // 9.99499999999999922...
      ROW(9.99499999999999L, "9,99"),
      ROW(1234.5678, "1235,00"),
      ROW(9999.4, "9999,00"),
      ROW(9999.49L, "9999,00"),
      ROW(-9.807, "-9,81"),
      ROW(-0.004, "0,00"),
      ROW(-0.005, "-0,01"),
      // from 10 000 on: exponent form
      ROW(9999.5, "1,000E+004"),
      ROW(10000.0, "1,000E+004"),
      ROW(12345.0, "1,235E+004"),
      ROW(-12345.0, "-1,235E+004"),
      ROW(1e300L, "1,000E+300"),
      ROW(LDBL_MAX, "1,190E+4932"),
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
      ROW(0.1L, "0,1"),
      ROW(9.825, "9,825"),  // 9.82499999999999929 rounds up at the 15th digit
      ROW(1.0L / 3, "0,333333333333333"),
      ROW(2.0L / 3, "0,666666666666667"),
      ROW(12345678901234.5, "12345678901234,5"),
      ROW(123456789012345.0, "123456789012345"),
      ROW(999999999999999.9L, "1E+015"),  // carried to 10^15
      ROW(1e14, "100000000000000"),
      ROW(1e15, "1E+015"),
      ROW(0.0001, "0,0001"),
      ROW(0.00012345, "0,00012345"),
      ROW(0.00001, "1E-005"),
      ROW(0.000015, "1,5E-005"),
      ROW(-9.82, "-9,82"),
      // 15 digits half up on the 18-digit form, not on the exact value
      ROW(1.0000000000000049995L, "1,00000000000001"),
      ROW(1.00000000000000499L, "1"),
      ROW(123456789012345678.0L, "1,23456789012346E+017"),
      ROW(1e300L, "1E+300"),
      ROW(LDBL_TRUE_MIN, "3,64519953188247E-4951"),
      ROW(INFINITY, "INF"),
      ROW(-INFINITY, "-INF"),
      ROW(NAN, "NAN"),
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value), c.text) << "value " << c.source;
  }
}

struct ParseCase {
  const char* text;
  long double value;
};

TEST_P(NumberTextTest, ParseNumberReadsTheCommaGrammar) {
  const ParseCase cases[] = {
      {"9,82", 9.82L},
      {"  9,82  ", 9.82L},
      {"+9,82", 9.82L},
      {"-9,82", -9.82L},
      {"09,82", 9.82L},
      {"9,820", 9.82L},
      {"20,04", 20.04L},
      {"100,20", 100.2L},
      {",", 0},
      {"-,", 0},
      {"5,", 5},
      {",5", 0.5L},
      {"0", 0},
      {"1E3", 1000},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1E-3", 0.001L},
      {"1,5E2", 150},
      {"-,5e-1", -0.05L},
      {",E5", 0},
      {"5E", 5},
      {"5e+ ", 5},
      {"1E0003", 1000},
      {"123456789012345678901234567890", 123456789012345678901234567890.0L},
      {"0,1000000000000000000000000000000000000000000000000000001", 0.1L},
      {"1E4932", 1e4932L},
      {"1E-4950", 1e-4950L},  // subnormal
      {"1E4933", INFINITY},
      {"1E-4952", 0},
      // The exponent's digits are read until it reaches 500: a last digit
      // that takes it there or past is still read.
      {"1E499", 1e499L},
      {"1E500", 1e500L},
      {"1E-500", 1e-500L},
      {"1E999", 1e999L},
      {"1E4999", INFINITY},
      {"1E-4999", 0},
      {"1E0005", 100000},  // leading zeros leave it at 0
      {"1E+000000000000000000000499", 1e499L},
      {"3E675", 3e675L},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << "text \"" << c.text << "\"";
    EXPECT_TRUE(labtest::IsNumberText(c.text)) << "the tests' own grammar refuses \"" << c.text << "\"";
  }
  EXPECT_TRUE(std::signbit(ParseNumber("-0")));
  EXPECT_TRUE(std::signbit(ParseNumber("-,")));
  EXPECT_FALSE(std::signbit(ParseNumber(",")));
}

TEST_P(NumberTextTest, ParseNumberCopesWithHugeTexts) {
  const std::string zeros(100000, '0');
  EXPECT_EQ(ParseNumber(zeros + "1"), 1);
  EXPECT_EQ(ParseNumber("1," + zeros), 1);
  EXPECT_EQ(ParseNumber("0," + std::string(100000, '3')), 1.0L / 3);
  EXPECT_EQ(ParseNumber("1" + zeros), INFINITY);
  EXPECT_EQ(ParseNumber("," + zeros + "1E4999"), 0);
  EXPECT_EQ(ParseNumber("," + std::string(4000, '0') + "1E4002"), 10);
  EXPECT_EQ(ParseNumber("1E" + zeros + "5"), 100000);
  EXPECT_EQ(ParseNumber("982" + std::string(500, '0') + "E-502"), 9.82L);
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
    const long double t = ParseNumber(c.shownTime);
    const long double k = c.lengthCm / 100.0L * 39.4384L;
    const double g = static_cast<double>(c.swings * (c.swings * k) / (t * t));
    const std::string rounded = FormatFixed(g);
    EXPECT_EQ(rounded, c.answer) << c.shownTime;
    EXPECT_EQ(static_cast<double>(ParseNumber(rounded)), static_cast<double>(ParseNumber(c.answer)));
  }

  const double typed = static_cast<double>(ParseNumber("9,82"));
  EXPECT_EQ(static_cast<double>(ParseNumber("9,820")), typed);
  EXPECT_EQ(static_cast<double>(ParseNumber("09,82")), typed);
  std::mt19937_64 random(982);
  std::uniform_real_distribution<long double> nearby(9.815L, 9.825L);
  for (int i = 0; i < 10000; ++i) {
    const long double value = nearby(random);
    for (const long double v : {value, static_cast<long double>(static_cast<double>(value))}) {
      ASSERT_EQ(static_cast<double>(ParseNumber(FormatFixed(v))), typed) << FormatGeneral(v);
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

// A long double with random mantissa bits and a decimal magnitude spread
// evenly between 10^lowest and 10^highest.
long double RandomValue(std::mt19937_64& random, int lowest, int highest) {
  std::uniform_real_distribution<long double> magnitude(lowest, highest);
  long double value = std::pow(10.0L, magnitude(random));
  int exponent = 0;
  std::frexp(value, &exponent);
  // Replace the mantissa by 64 random bits (top bit set) at that binary exponent.
  const std::uint64_t bits = random() | (std::uint64_t{1} << 63);
  value = std::ldexp(static_cast<long double>(bits), exponent - 64);
  return (random() & 1) ? value : -value;
}

TEST(NumberTextReference, ExpansionAgreesWithGlibcPrintf) {
  // glibc prints long doubles exactly; with enough digits nothing is rounded.
  const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(classic, locale_t{});
  const locale_t previous = uselocale(classic);
  std::mt19937_64 random(Seed());
  for (int i = 0; i < 2000; ++i) {
    const long double value = std::fabs(RandomValue(random, -40, 40));
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.300Le", value);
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
}

// The exact value, for failure messages.
std::string ExactText(long double value) {
  const Expansion expansion = Expand(std::fabs(value));
  return (std::signbit(value) ? "-0." : "0.") + expansion.digits + "E" + std::to_string(expansion.exponent);
}

::testing::AssertionResult FormatsMatchReference(long double value) {
  const std::string fixed = FormatFixed(value);
  const std::string general = FormatGeneral(value);
  if (fixed == ReferenceFixed(value) && general == ReferenceGeneral(value)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ExactText(value) << " gives \"" << fixed << "\" and \"" << general
                                       << "\", expected \"" << ReferenceFixed(value) << "\" and \""
                                       << ReferenceGeneral(value) << "\"";
}

// A value within a few steps of a tie of either rounding, e.g. the long
// double or the double nearest 9.825, where a slip to a coarser type or a
// skipped 18-digit step shows.
long double NearTie(std::mt19937_64& random) {
  const auto pick = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  const bool general = pick(0, 1) == 1;
  const int kept = general ? 15 : pick(0, 4);
  // Where the fixed rounding keeps `kept` digits: min(E + 2, 4) = kept.
  const int exponent = general ? pick(-3, 15) : kept == 4 ? pick(2, 4) : kept - 2;
  std::string digits;
  for (int i = 0; i < kept; ++i) digits += char('0' + pick(i == 0 ? 1 : 0, 9));
  long double value = ParseNumber("0," + digits + "5E" + std::to_string(exponent));
  for (int steps = pick(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1) {
    value = std::nextafter(value, steps < 0 ? 0.0L : HUGE_VALL);
  }
  if (pick(0, 2) == 0) value = static_cast<double>(value);
  return pick(0, 1) == 1 ? -value : value;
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

    const long double value = ParseNumber(text);
    const int power = exponent - static_cast<int>(fraction.size());
    ASSERT_TRUE(IsNearest(value, whole + fraction, power)) << "\"" << text << "\" seed " << Seed();
    ASSERT_EQ(std::signbit(value), sign == 2) << "\"" << text << "\"";
  }
}

}  // namespace
}  // namespace lab
