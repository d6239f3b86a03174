#include "lab/number_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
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
// Extended is m × 2^e, so its exact decimal digits are those of m × 2^e or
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
DecimalForm ExactDecimal(Extended value) {
  if (value.IsZero()) return {};
  std::uint64_t mantissa = value.Significand();
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  const int power = value.BinaryExponent() + zeros;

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

DecimalForm DecimalForm18(Extended magnitude) {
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

std::string NotFinite(Extended value) {
  if (value.IsNan()) return "NAN";
  return value.Negative() ? "-INF" : "INF";
}

// A non-negative integer in base 2^32, least significant limb first: a
// decimal text's exact value on its way to the nearest Extended.
class BinaryInteger {
 public:
  explicit BinaryInteger(std::string_view digits) {
    constexpr std::size_t kChunk = 9;  // 10^9 < 2^32
    std::size_t length = digits.size() % kChunk == 0 ? kChunk : digits.size() % kChunk;
    for (std::size_t start = 0; start < digits.size(); start += length, length = kChunk) {
      std::uint32_t chunk = 0;
      std::uint32_t scale = 1;
      for (const char c : digits.substr(start, length)) {
        chunk = chunk * 10 + static_cast<std::uint32_t>(c - '0');
        scale *= 10;
      }
      MultiplyAdd(scale, chunk);
    }
  }

  void MultiplyByPowerOf5(long long power) {
    constexpr int kChunk = 13;  // 5^13 < 2^32
    for (; power > 0; power -= kChunk) {
      std::uint32_t factor = 1;
      for (long long i = std::min<long long>(power, kChunk); i > 0; --i) factor *= 5;
      MultiplyAdd(factor, 0);
    }
  }

  void ShiftLeft(long long bits) {
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0);
    const int shift = static_cast<int>(bits % 32);
    if (shift == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - shift);
      limb = (limb << shift) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  void ShiftRightByOne() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0;
      limbs_[i] = (limbs_[i] >> 1) | high;
    }
    Trim();
  }

  long long BitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<long long>(limbs_.size()) * 32 - std::countl_zero(limbs_.back());
  }

  bool IsZero() const { return limbs_.empty(); }

  // Bits [from, from + 64).
  std::uint64_t Bits(long long from) const {
    std::uint64_t result = 0;
    for (int i = 0; i < 64; ++i) {
      if (Bit(from + i)) result |= std::uint64_t{1} << i;
    }
    return result;
  }

  bool AnyBitBelow(long long position) const {
    const auto whole = static_cast<std::size_t>(position / 32);
    for (std::size_t i = 0; i < whole && i < limbs_.size(); ++i) {
      if (limbs_[i] != 0) return true;
    }
    const int rest = static_cast<int>(position % 32);
    return rest != 0 && whole < limbs_.size() && (limbs_[whole] & ((std::uint32_t{1} << rest) - 1)) != 0;
  }

  bool Below(const BinaryInteger& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size();
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i];
    }
    return false;
  }

  // this − other, where other is not larger.
  void Subtract(const BinaryInteger& other) {
    bool borrow = false;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t subtrahend = std::uint64_t{i < other.limbs_.size() ? other.limbs_[i] : 0} + borrow;
      borrow = limbs_[i] < subtrahend;
      limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - subtrahend);
    }
    Trim();
  }

 private:
  bool Bit(long long position) const {
    if (position < 0) return false;
    const auto limb = static_cast<std::size_t>(position / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (position % 32)) & 1) != 0;
  }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// From 10^4933 on beyond the largest finite value (1.19E4932), below
// 10^-4951 under half the least subnormal (3.6E-4951).
constexpr long long kOverflowDecimalExponent = 4933;
constexpr long long kUnderflowDecimalExponent = -4951;
// A midpoint between neighbouring Extended values has at most 11 516
// significant digits (odd × 2^-16446 at the bottom of the range), so what
// follows this many digits counts only by being there.
constexpr std::size_t kDecidingDigits = 11600;
// Quotient bits of a division: at least 66, for 64 and the rounding bit.
constexpr int kQuotientBits = 67;

// The Extended nearest to ±digits × 10^power; digits has no leading zero.
Extended NearestExtended(bool negative, std::string_view digits, long long power) {
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++power;
  }
  const auto length = static_cast<long long>(digits.size());
  if (digits.empty() || length + power < kUnderflowDecimalExponent) return Extended::Rounded(negative, 0, 0, 0, false);
  if (length + power > kOverflowDecimalExponent) return Extended::Infinity(negative);
  // The digits left out end in a non-zero one.
  const bool cut = digits.size() > kDecidingDigits;
  if (cut) {
    power += static_cast<long long>(digits.size() - kDecidingDigits);
    digits = digits.substr(0, kDecidingDigits);
  }

  BinaryInteger value(digits);
  if (power >= 0) {
    // digits × 5^power × 2^power: its top 128 bits and whether more follow.
    value.MultiplyByPowerOf5(power);
    const long long from = std::max(0LL, value.BitLength() - 128);
    return Extended::Rounded(negative, value.Bits(from + 64), value.Bits(from), from + power,
                             cut || value.AnyBitBelow(from));
  }
  // digits / 5^q × 2^-q with q = −power, the division scaled by 2^scale so
  // that its quotient has kQuotientBits or one fewer.
  BinaryInteger divisor("1");
  divisor.MultiplyByPowerOf5(-power);
  const long long scale = divisor.BitLength() - value.BitLength() + kQuotientBits - 1;
  if (scale >= 0) {
    value.ShiftLeft(scale);
  } else {
    divisor.ShiftLeft(-scale);
  }
  divisor.ShiftLeft(kQuotientBits);
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (int bit = kQuotientBits - 1; bit >= 0; --bit) {
    divisor.ShiftRightByOne();
    if (!value.Below(divisor)) {
      value.Subtract(divisor);
      (bit >= 64 ? high : low) |= std::uint64_t{1} << (bit % 64);
    }
  }
  return Extended::Rounded(negative, high, low, power - scale, cut || !value.IsZero());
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

std::string FormatFixed(Extended value) {
  if (!value.IsFinite()) return NotFinite(value);
  DecimalForm form = DecimalForm18(value.Abs());
  const int keep = std::min(form.exponent + kFixedDecimals, kFixedDigits);
  if (keep < 0) {
    form.digits.clear();
  } else {
    RoundToDigits(form, static_cast<std::size_t>(keep), Tie::kUp);
  }
  if (form.digits.empty()) return "0,00";

  std::string text = value.Negative() ? "-" : "";
  if (form.exponent > kFixedDigits) return text + ExponentForm(form, kFixedDigits);
  if (form.exponent <= 0) text += '0';
  for (int i = 0; i < form.exponent; ++i) text += DigitAt(form, i);
  text += ',';
  for (int i = 0; i < kFixedDecimals; ++i) text += DigitAt(form, form.exponent + i);
  return text;
}

std::string FormatGeneral(Extended value) {
  if (!value.IsFinite()) return NotFinite(value);
  DecimalForm form = DecimalForm18(value.Abs());
  RoundToDigits(form, kGeneralDigits, Tie::kUp);
  if (form.digits.empty()) return "0";

  std::string text = value.Negative() ? "-" : "";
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

Extended ParseNumber(std::string_view text) {
  std::size_t pos = 0;
  const auto skipSpaces = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  const auto readDigits = [&](std::string& out) {
    while (pos < text.size() && IsDigit(text[pos])) out += text[pos++];
  };

  skipSpaces();
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const std::size_t mantissaStart = pos;
  std::string digits;
  readDigits(digits);
  long long fractionDigits = 0;
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    const std::size_t whole = digits.size();
    readDigits(digits);
    fractionDigits = static_cast<long long>(digits.size() - whole);
  }
  if (pos == mantissaStart) throw ConversionError(text);

  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
    // Reading stops once the exponent has reached the limit; a digit after
    // that is left over, and the check below refuses it.
    for (; pos < text.size() && IsDigit(text[pos]) && exponent < kExponentLimit; ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  skipSpaces();
  if (pos != text.size()) throw ConversionError(text);

  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  return NearestExtended(negative, std::string_view(digits).substr(first), exponent - fractionDigits);
}

}  // namespace lab
