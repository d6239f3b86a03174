// FormatFixed and FormatGeneral on Extended values: no value of any kind
// breaks them, and in the program's ranges each text is the value's 18-digit
// decimal form rounded half up, in its exact shape, and reads back to within
// half a unit of its last digit.
//
// Input: byte 0 chooses how the value is made (bits 0-1), whether it is
// rounded to a double first as the program's callers do (bit 2) and its sign
// (bit 3). Mode 0 with bits 4 and 5 takes bytes 1-10 as the 80-bit pattern
// (its exponent field XOR 0x3FFF, the integer bit as the field requires, as
// arithmetic makes them), any value at all (without them, mode 3);
// mode 3 takes bytes 1-8 as the 64-bit mantissa and byte 9 for a binary
// exponent from 2^-21 to 2^50, the program's ranges; modes 1 and 2 take
// a decimal, bytes 1-8 a mantissa below 10^18 and byte 9 a power of ten from
// -30 to 20, and mode 2 then moves it byte 10 (-4 to 4) units in the last
// place, so that ties and their neighbours come up often.

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lab/number_text.h"
#include "tests/lab/extended_bits.h"

// The reference is the C library's long double, x86's extended format.
static_assert(PENDULUM_HAVE_X87);

namespace {

[[noreturn]] void Fail(const char* what, long double value, const std::string& text, const std::string& expected) {
  std::fprintf(stderr, "format_number_fuzz: %s: value %.21Lg gave \"%s\", expected \"%s\"\n", what, value,
               text.c_str(), expected.c_str());
  std::abort();
}

long double MakeValue(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[11] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  // The raw pattern only with bits 4 and 5 too: extreme values take the
  // formats milliseconds, and the program's ranges deserve most of the time.
  int mode = bytes[0] & 3;
  if (mode == 0 && (bytes[0] & 48) != 48) mode = 3;
  long double value = 0;
  static_assert(sizeof(long double) >= 10);
  if (mode == 0) {
    // The exponent field goes in XOR 0x3FFF: missing bytes then give values
    // near 1, not the subnormals, which are the slowest of all.
    bytes[9] ^= 0xFF;
    bytes[10] ^= 0x3F;
    if ((bytes[9] | (bytes[10] & 0x7F)) != 0) {
      bytes[8] |= 0x80;
    } else {
      bytes[8] &= 0x7F;
    }
    std::memcpy(&value, bytes + 1, 10);
  } else if (mode == 3) {
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, bytes + 1, 8);
    mantissa |= 1ULL << 63;  // normal: the integer bit set
    value = std::ldexp(static_cast<long double>(mantissa), bytes[9] % 72 - 21 - 63);
  } else {
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, bytes + 1, 8);
    mantissa %= 1'000'000'000'000'000'000ULL;
    const int power = bytes[9] % 51 - 30;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    value = strtold_l((std::to_string(mantissa) + "e" + std::to_string(power)).c_str(), nullptr, c);
    if (mode == 2) {
      for (int ulps = bytes[10] % 9 - 4; ulps != 0; ulps += ulps < 0 ? 1 : -1) {
        value = std::nextafter(value, ulps < 0 ? 0.0L : 1e30L);
      }
    }
  }
  if (bytes[0] & 4) value = static_cast<double>(value);
  if (bytes[0] & 8) value = -value;
  return value;
}

// The 18-digit decimal form of |value| > 0: the digits, and E such that
// |value| = 0.d1d2...d18 × 10^E. The C library's conversion is exact and
// rounds an exact tie to even.
struct Form18 {
  char digits[19];
  int exponent;
};

Form18 Decimal18(long double magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", magnitude);  // d.ddddddddddddddddde±x
  Form18 form{};
  form.digits[0] = text[0];
  std::memcpy(form.digits + 1, text + 2, 17);
  form.exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
  return form;
}

// The first n digits as an integer, plus one if digit n + 1 is 5 or more.
std::uint64_t RoundedHalfUp(const Form18& form, int n) {
  std::uint64_t kept = 0;
  for (int i = 0; i < n; ++i) kept = kept * 10 + static_cast<std::uint64_t>(form.digits[i] - '0');
  return kept + (form.digits[n] >= '5' ? 1 : 0);
}

std::uint64_t PowerOf10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

long double Read(const std::string& text, long double value) {
  try {
    return labtest::ToX87(lab::ParseNumber(text));
  } catch (const lab::ConversionError&) {
    Fail("the text does not read back", value, text, "a number");
  }
}

void CheckFixed(long double value) {
  const std::string text = lab::FormatFixed(labtest::FromX87(value));
  const long double magnitude = std::fabs(value);
  // Hundredths, from K = min(E + 2, 4) digits rounded half up.
  std::uint64_t hundredths = 0;
  int exponent = 0;
  if (magnitude != 0) {
    const Form18 form = Decimal18(magnitude);
    exponent = form.exponent;
    const int keep = std::min(exponent + 2, 4);
    if (keep >= 0) hundredths = RoundedHalfUp(form, keep) * PowerOf10(std::max(0, exponent - 2));
  }
  if (hundredths >= 1'000'000) return;  // 10 000 and more: the exponent form, not met in the program
  char expected[32];
  std::snprintf(expected, sizeof expected, "%s%llu,%02llu", hundredths != 0 && std::signbit(value) ? "-" : "",
                static_cast<unsigned long long>(hundredths / 100), static_cast<unsigned long long>(hundredths % 100));
  if (text != expected) Fail("FormatFixed", value, text, expected);

  // Half a unit of the last digit kept, with room for the 18-digit form's
  // rounding and that of the text back to an extended value.
  const long double unit = exponent <= 2 ? 0.01L : exponent == 3 ? 0.1L : 1.0L;
  if (std::fabs(Read(text, value) - value) > unit / 2 * (1 + 1e-12L) + magnitude * 1e-15L) {
    Fail("FormatFixed does not read back to the value", value, text, expected);
  }
}

void CheckGeneral(long double value) {
  const std::string text = lab::FormatGeneral(labtest::FromX87(value));
  const long double magnitude = std::fabs(value);
  if (magnitude == 0) {
    if (text != "0") Fail("FormatGeneral", value, text, "0");
    return;
  }
  const Form18 form = Decimal18(magnitude);
  std::uint64_t kept = RoundedHalfUp(form, 15);
  int exponent = form.exponent;
  if (kept == PowerOf10(15)) {
    kept /= 10;
    ++exponent;
  }
  if (exponent < -3 || exponent > 15) return;  // the exponent form, not met in the program
  std::string digits = std::to_string(kept);  // 15 digits: the first is not 0
  digits.erase(digits.find_last_not_of('0') + 1);
  std::string expected = std::signbit(value) ? "-" : "";
  if (exponent <= 0) {
    expected += "0," + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent) {
    expected += digits + std::string(static_cast<std::size_t>(exponent) - digits.size(), '0');
  } else {
    expected += digits.substr(0, static_cast<std::size_t>(exponent)) + "," +
                digits.substr(static_cast<std::size_t>(exponent));
  }
  if (text != expected) Fail("FormatGeneral", value, text, expected);

  // Half a unit of the 15th digit, the 18-digit form's own rounding and the
  // rounding of the text back to the nearest extended value.
  const long double unit = std::pow(10.0L, static_cast<long double>(form.exponent - 15));
  const long double bound = unit / 2 + unit / 2000 + std::ldexp(magnitude, -63);
  if (std::fabs(Read(text, value) - value) > bound * (1 + 1e-9L)) {
    Fail("FormatGeneral does not read back to the value", value, text, expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const long double value = MakeValue(data, size);
  // Any value at all, NaN and infinities included, must format without harm.
  const std::string fixed = lab::FormatFixed(labtest::FromX87(value));
  const std::string general = lab::FormatGeneral(labtest::FromX87(value));
  if (fixed.empty() || general.empty()) Fail("an empty text", value, fixed, general);
  if (!std::isfinite(value)) return 0;
  const long double magnitude = std::fabs(value);
  // The program's ranges: times and answers for the fixed form, expected
  // answers for the general one.
  if (magnitude == 0 || (magnitude >= 1e-6L && magnitude < 1e4L)) CheckFixed(value);
  if (magnitude == 0 || (magnitude >= 1e-4L && magnitude < 1e15L)) CheckGeneral(value);
  return 0;
}
