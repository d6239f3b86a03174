#include "lab/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace lab {
namespace {

constexpr std::size_t kDecimalFormDigits = 18;
constexpr int kFixedDigits = 4;
constexpr int kFixedDecimals = 2;
constexpr int kGeneralDigits = 15;
constexpr int kGeneralMinExponent = -3;  // 0.0001 = 0.1E-3
constexpr int kGeneralMaxExponent = 15;  // below 10^15 = 0.1E16
constexpr int kExponentLimit = 500;
constexpr int kExponentWidth = 3;

// value = 0.d1d2d3... × 10^exponent. No trailing zero digits; zero has none.
struct DecimalForm {
  std::string digits;
  int exponent = 0;
};

// A non-negative integer in base 10^9, least significant limb first. Every
// long double is m × 2^e, so its exact decimal digits are those of m × 2^e or
// of m × 5^-e; the largest needs about 11 500 digits.
class DecimalInteger {
 public:
  explicit DecimalInteger(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    }
  }

  void MultiplyByPowerOf2(int power) {
    for (; power > 0; power -= kMaxShift) {
      MultiplyBy(std::uint64_t{1} << std::min(power, kMaxShift));
    }
  }

  void MultiplyByPowerOf5(int power) {
    constexpr int kChunk = 13;  // 5^13 < 2^31
    for (; power > 0; power -= kChunk) {
      std::uint64_t factor = 1;
      for (int i = std::min(power, kChunk); i > 0; --i) factor *= 5;
      MultiplyBy(factor);
    }
  }

  std::string ToString() const {
    if (limbs_.empty()) return "0";
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text.append(kLimbDigits - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t kBase = 1'000'000'000;
  static constexpr std::size_t kLimbDigits = 9;
  static constexpr int kMaxShift = 32;  // limb × 2^32 + carry stays in 64 bits

  void MultiplyBy(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
    }
  }

  std::vector<std::uint32_t> limbs_;
};

void DropTrailingZeros(DecimalForm& form) {
  const auto last = form.digits.find_last_not_of('0');
  form.digits.resize(last == std::string::npos ? 0 : last + 1);
}

// All the digits of a finite non-negative value, exactly.
DecimalForm ExactDecimal(long double value) {
  if (value == 0) return {};
  int binaryExponent = 0;
  const long double fraction = std::frexp(value, &binaryExponent);
  // Both scalings are exact: the mantissa has 64 bits.
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  int power = binaryExponent - 64;
  for (; (mantissa & 1) == 0; mantissa >>= 1) ++power;

  DecimalInteger number(mantissa);
  if (power >= 0) {
    number.MultiplyByPowerOf2(power);
  } else {
    number.MultiplyByPowerOf5(-power);  // m × 2^-k = m × 5^k / 10^k
  }
  DecimalForm form{number.ToString(), 0};
  form.exponent = static_cast<int>(form.digits.size()) + std::min(power, 0);
  DropTrailingZeros(form);
  return form;
}

// Adds one unit at the last digit kept; "999" becomes "1" one place higher.
void RoundUp(DecimalForm& form) {
  while (!form.digits.empty() && form.digits.back() == '9') {
    form.digits.pop_back();
  }
  if (form.digits.empty()) {
    form.digits.push_back('1');  // not = "1": GCC 12 warns falsely (-Wrestrict) at -O2
    ++form.exponent;
  } else {
    ++form.digits.back();
  }
}

enum class Tie { kToEven, kUp };

// Keeps `count` significant digits (0 is allowed: 0.5 then becomes 1).
void RoundToDigits(DecimalForm& form, std::size_t count, Tie tie) {
  if (form.digits.size() <= count) return;
  const char next = form.digits[count];
  // Without trailing zeros, anything after `next` means "more than a tie".
  const bool beyondTie = form.digits.size() > count + 1;
  bool up = next >= '5';
  if (tie == Tie::kToEven && next == '5' && !beyondTie) {
    up = count > 0 && (form.digits[count - 1] - '0') % 2 == 1;
  }
  form.digits.resize(count);
  if (up) RoundUp(form);
  DropTrailingZeros(form);
}

DecimalForm DecimalForm18(long double magnitude) {
  DecimalForm form = ExactDecimal(magnitude);
  RoundToDigits(form, kDecimalFormDigits, Tie::kToEven);
  return form;
}

// The digit at 10^(exponent - 1 - index), "0" where the form has none.
char DigitAt(const DecimalForm& form, int index) {
  if (index < 0 || index >= static_cast<int>(form.digits.size())) return '0';
  return form.digits[static_cast<std::size_t>(index)];
}

// d,ddd...E+xxx with at least `minDigits` digits.
std::string ExponentForm(const DecimalForm& form, int minDigits) {
  const int count = std::max(static_cast<int>(form.digits.size()), minDigits);
  std::string text(1, DigitAt(form, 0));
  if (count > 1) text += ',';
  for (int i = 1; i < count; ++i) text += DigitAt(form, i);
  const int exponent = form.exponent - 1;
  text += exponent < 0 ? "E-" : "E+";
  const std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < kExponentWidth) text.append(kExponentWidth - digits.size(), '0');
  return text + digits;
}

std::string NotFinite(long double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

locale_t ClassicLocale() {
  static const locale_t locale = [] {
    const locale_t created = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (created == locale_t{}) throw std::bad_alloc();
    return created;
  }();
  return locale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control character written as itself would cut the message at a NUL or
// break it at a line feed; its picture shows that it is there. UTF-8 never
// uses these bytes inside a multi-byte character, so bytes can be mapped.
void AppendShown(std::string& out, std::string_view text) {
  constexpr unsigned char kDelete = 0x7F;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != kDelete) {
      out += c;
      continue;
    }
    const char32_t picture = byte == kDelete ? U'\u2421' : U'\u2400' + byte;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
  }
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) at -O2 on a
// literal + std::string.
std::string ConversionMessage(std::string_view text) {
  constexpr std::string_view kTail = "' is not a valid floating point value";
  std::string message;
  message.reserve(1 + text.size() + kTail.size());
  message += '\'';
  AppendShown(message, text);
  message += kTail;
  return message;
}

}  // namespace

ConversionError::ConversionError(std::string_view text) : std::runtime_error(ConversionMessage(text)) {}

std::string FormatFixed(long double value) {
  if (!std::isfinite(value)) return NotFinite(value);
  DecimalForm form = DecimalForm18(std::fabs(value));
  const int keep = std::min(form.exponent + kFixedDecimals, kFixedDigits);
  if (keep < 0) {
    form.digits.clear();
  } else {
    RoundToDigits(form, static_cast<std::size_t>(keep), Tie::kUp);
  }
  if (form.digits.empty()) return "0,00";

  std::string text = std::signbit(value) ? "-" : "";
  if (form.exponent > kFixedDigits) return text + ExponentForm(form, kFixedDigits);
  if (form.exponent <= 0) text += '0';
  for (int i = 0; i < form.exponent; ++i) text += DigitAt(form, i);
  text += ',';
  for (int i = 0; i < kFixedDecimals; ++i) text += DigitAt(form, form.exponent + i);
  return text;
}

std::string FormatGeneral(long double value) {
  if (!std::isfinite(value)) return NotFinite(value);
  DecimalForm form = DecimalForm18(std::fabs(value));
  RoundToDigits(form, kGeneralDigits, Tie::kUp);
  if (form.digits.empty()) return "0";

  std::string text = std::signbit(value) ? "-" : "";
  if (form.exponent < kGeneralMinExponent || form.exponent > kGeneralMaxExponent) {
    return text + ExponentForm(form, 1);
  }
  if (form.exponent <= 0) text += '0';
  for (int i = 0; i < form.exponent; ++i) text += DigitAt(form, i);
  const int count = static_cast<int>(form.digits.size());
  if (count > form.exponent) {
    text += ',';
    for (int i = form.exponent; i < count; ++i) text += DigitAt(form, i);
  }
  return text;
}

long double ParseNumber(std::string_view text) {
  // Checked here against our own grammar, then handed to the C library's
  // correctly rounded conversion in the spelling of the "C" locale.
  std::size_t pos = 0;
  const auto skipSpaces = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  const auto readDigits = [&](std::string& out) {
    while (pos < text.size() && IsDigit(text[pos])) out += text[pos++];
  };

  std::string spelled;
  skipSpaces();
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) spelled += text[pos++];
  spelled += '0';  // so that "," and ",5" read as C numbers too
  const std::size_t mantissaStart = pos;
  readDigits(spelled);
  if (pos < text.size() && text[pos] == ',') {
    spelled += '.';
    ++pos;
    readDigits(spelled);
  }
  if (pos == mantissaStart) throw ConversionError(text);

  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Reading stops once the exponent has reached the limit; a digit after
    // that is left over, and the check below refuses it.
    int exponent = 0;
    for (; pos < text.size() && IsDigit(text[pos]) && exponent < kExponentLimit; ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
    }
    spelled += negative ? "e-" : "e";
    spelled += std::to_string(exponent);
  }
  skipSpaces();
  if (pos != text.size()) throw ConversionError(text);

  char* end = nullptr;
  const long double value = strtold_l(spelled.c_str(), &end, ClassicLocale());
  if (end != spelled.c_str() + spelled.size()) throw ConversionError(text);
  return value;
}

}  // namespace lab
