#include "lab/extended.h"

#include <bit>
#include <cstring>

namespace lab {
namespace {

// 128-bit unsigned integers from two 64-bit halves: 32-bit processors have
// no wider type, and one code path keeps every processor alike.
struct U128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

int BitLength(U128 n) {
  return n.high != 0 ? 128 - std::countl_zero(n.high) : 64 - std::countl_zero(n.low);
}

U128 ShiftLeft(U128 n, int bits) {
  if (bits == 0) return n;
  if (bits >= 128) return {};
  if (bits >= 64) return {n.low << (bits - 64), 0};
  return {(n.high << bits) | (n.low >> (64 - bits)), n.low << bits};
}

U128 ShiftRight(U128 n, int bits) {
  if (bits == 0) return n;
  if (bits >= 128) return {};
  if (bits >= 64) return {0, n.high >> (bits - 64)};
  return {n.high >> bits, (n.low >> bits) | (n.high << (64 - bits))};
}

bool Bit(U128 n, int position) {
  return ((position >= 64 ? n.high >> (position - 64) : n.low >> position) & 1) != 0;
}

bool AnyBitBelow(U128 n, int position) {
  const auto mask = [](int bits) { return bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - bits); };
  if (position <= 64) return (n.low & mask(position)) != 0;
  return n.low != 0 || (n.high & mask(position - 64)) != 0;
}

bool Below(U128 a, U128 b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

U128 Add(U128 a, U128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

U128 Subtract(U128 a, U128 b) { return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low}; }

U128 Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t low = a0 * b0;
  const std::uint64_t middle1 = a1 * b0;
  const std::uint64_t middle2 = a0 * b1;
  const std::uint64_t middle = (low >> 32) + (middle1 & 0xFFFFFFFF) + (middle2 & 0xFFFFFFFF);
  return {a1 * b1 + (middle1 >> 32) + (middle2 >> 32) + (middle >> 32), (middle << 32) | (low & 0xFFFFFFFF)};
}

// A binary format: `precision` significand bits, values significand ×
// 2^exponent with exponent from minExponent (the subnormals') to maxExponent.
struct Format {
  int precision;
  int minExponent;
  int maxExponent;
};
constexpr Format kExtended{64, -16445, 16320};
constexpr Format kDouble{53, -1074, 971};

// A finite result in a format: significand × 2^exponent, or too large.
struct RoundedValue {
  std::uint64_t significand = 0;
  int exponent = 0;
  bool overflow = false;
};

// n × 2^exponent, plus something below its last bit when sticky, rounded to
// nearest even in the format.
RoundedValue RoundTo(const Format& format, U128 n, long long exponent, bool sticky) {
  const int length = BitLength(n);
  if (length == 0) return {0, format.minExponent, false};  // callers give at least the format's bits
  long long target = exponent + length - format.precision;
  if (target < format.minExponent) target = format.minExponent;
  if (target > format.maxExponent + 1) return {0, 0, true};
  const long long shift = target - exponent;
  std::uint64_t significand = 0;
  if (shift <= 0) {
    // Exact, and what sticky stands for is below half the last bit.
    significand = ShiftLeft(n, static_cast<int>(-shift)).low;
  } else {
    bool half = false;
    if (shift > 128) {
      sticky = true;
    } else {
      const int below = static_cast<int>(shift - 1);
      half = Bit(n, below);
      sticky = sticky || AnyBitBelow(n, below);
      significand = ShiftRight(n, static_cast<int>(shift)).low;
    }
    if (half && (sticky || (significand & 1) != 0)) {
      ++significand;
      // A carry out of the top bit: one bit fewer, one exponent more.
      if (significand == 0 || (format.precision < 64 && (significand >> format.precision) != 0)) {
        significand = std::uint64_t{1} << (format.precision - 1);
        ++target;
      }
    }
  }
  if (target > format.maxExponent) return {0, 0, true};
  return {significand, static_cast<int>(target), false};
}

// A finite non-zero value with the significand's top bit set (subnormals
// moved up, the exponent below the format's least).
struct Unpacked {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Unpacked Unpack(Extended value) {
  const int shift = std::countl_zero(value.Significand());
  return {value.Negative(), value.Significand() << shift, value.BinaryExponent() - shift};
}

constexpr int kExtendedBias = 16383 + 63;  // field = exponent + bias for normal values
constexpr std::uint16_t kSign = 0x8000;
constexpr std::uint16_t kAllOnes = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// Exact: the significand moved up to its top bit.
Extended Normalised(bool negative, std::uint64_t significand, int exponent) {
  const std::uint16_t sign = negative ? kSign : 0;
  if (significand == 0) return Extended::FromBits(sign, 0);
  const int shift = std::countl_zero(significand);
  const auto field = static_cast<std::uint16_t>(sign | (exponent - shift + kExtendedBias));
  return Extended::FromBits(field, significand << shift);
}

}  // namespace

Extended Extended::Infinity(bool negative) { return FromBits(kAllOnes | (negative ? kSign : 0), kIntegerBit); }

// x86's "indefinite", the NaN of an invalid operation.
Extended Extended::NaN() { return FromBits(kAllOnes | kSign, kIntegerBit | (kIntegerBit >> 1)); }

bool Extended::IsNan() const { return !IsFinite() && (significand_ << 1) != 0; }

int Extended::BinaryExponent() const {
  const int field = signAndExponent_ & kExponentMask;
  return (field == 0 ? 1 : field) - kExtendedBias;
}

Extended Extended::Rounded(bool negative, std::uint64_t high, std::uint64_t low, long long exponent, bool sticky) {
  const std::uint16_t sign = negative ? kSign : 0;
  if (high == 0 && low == 0) return FromBits(sign, 0);
  // The usual case, every step of a run: a product or quotient of 127 or 128
  // bits with a normal result. The same rounding as RoundTo's, in fewer steps.
  if ((high >> 62) != 0) {
    const int spare = (high >> 63) != 0 ? 0 : 1;
    std::uint64_t significand = spare != 0 ? (high << 1) | (low >> 63) : high;
    const std::uint64_t rest = low << spare;
    long long field = exponent + 64 - spare + kExtendedBias;
    if (field >= 1 && field < kAllOnes) {
      const bool up = (rest >> 63) != 0 && ((rest << 1) != 0 || sticky || (significand & 1) != 0);
      if (up && ++significand == 0) {  // carried out of the top bit
        significand = kIntegerBit;
        ++field;
      }
      if (field == kAllOnes) return Infinity(negative);
      return FromBits(static_cast<std::uint16_t>(sign | field), significand);
    }
  }
  const RoundedValue r = RoundTo(kExtended, U128{high, low}, exponent, sticky);
  if (r.overflow) return Infinity(negative);
  const bool normal = (r.significand & kIntegerBit) != 0;
  return FromBits(static_cast<std::uint16_t>(sign | (normal ? r.exponent + kExtendedBias : 0)), r.significand);
}

Extended::Extended(int value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  *this = Normalised(negative, magnitude, 0);
}

Extended::Extended(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) {
    // Infinity, or a NaN keeping its payload, as x86 widens them.
    *this = FromBits(kAllOnes | (negative ? kSign : 0), kIntegerBit | (fraction << 11));
    return;
  }
  const std::uint64_t significand = field == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  *this = Normalised(negative, significand, field == 0 ? -1074 : field - 1075);
}

double Extended::ToDouble() const {
  std::uint64_t bits = Negative() ? std::uint64_t{1} << 63 : 0;
  if (!IsFinite()) {
    bits |= std::uint64_t{0x7FF} << 52;
    if (IsNan()) bits |= (std::uint64_t{1} << 51) | ((significand_ << 1) >> 12);
  } else if (significand_ != 0) {
    const RoundedValue r = RoundTo(kDouble, U128{0, significand_}, BinaryExponent(), false);
    if (r.overflow) {
      bits |= std::uint64_t{0x7FF} << 52;
    } else if ((r.significand >> 52) != 0) {
      bits |= (static_cast<std::uint64_t>(r.exponent + 1075) << 52) | (r.significand & ((std::uint64_t{1} << 52) - 1));
    } else {
      bits |= r.significand;  // subnormal
    }
  }
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::int64_t Extended::NearestInteger() const {
  if (IsZero()) return 0;
  const int exponent = BinaryExponent();
  std::uint64_t magnitude = 0;
  if (exponent >= 0) {
    magnitude = significand_ << exponent;
  } else if (exponent >= -64) {
    const int shift = -exponent;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t fraction = shift == 64 ? significand_ : significand_ & ((half << 1) - 1);
    magnitude = shift == 64 ? 0 : significand_ >> shift;
    if (fraction > half || (fraction == half && (magnitude & 1) != 0)) ++magnitude;
  }
  const auto result = static_cast<std::int64_t>(magnitude);
  return Negative() ? -result : result;
}

bool operator==(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) return false;
  if (a.IsZero() && b.IsZero()) return true;
  return a.signAndExponent_ == b.signAndExponent_ && a.significand_ == b.significand_;
}

Extended operator*(Extended a, Extended b) {
  const bool negative = a.Negative() != b.Negative();
  if (a.IsNan()) return a;
  if (b.IsNan()) return b;
  if (!a.IsFinite() || !b.IsFinite()) {
    return a.IsZero() || b.IsZero() ? Extended::NaN() : Extended::Infinity(negative);
  }
  if (a.IsZero() || b.IsZero()) return Extended::Rounded(negative, 0, 0, 0, false);
  const Unpacked x = Unpack(a), y = Unpack(b);
  const U128 product = Multiply(x.significand, y.significand);
  return Extended::Rounded(negative, product.high, product.low, static_cast<long long>(x.exponent) + y.exponent,
                           false);
}

Extended operator/(Extended a, Extended b) {
  const bool negative = a.Negative() != b.Negative();
  if (a.IsNan()) return a;
  if (b.IsNan()) return b;
  if (!a.IsFinite()) return b.IsFinite() ? Extended::Infinity(negative) : Extended::NaN();
  if (!b.IsFinite()) return Extended::Rounded(negative, 0, 0, 0, false);
  if (b.IsZero()) return a.IsZero() ? Extended::NaN() : Extended::Infinity(negative);
  if (a.IsZero()) return Extended::Rounded(negative, 0, 0, 0, false);
  const Unpacked x = Unpack(a), y = Unpack(b);
  // The quotient's 128 bits, floor(x × 2^127 / y), one at a time: the
  // remainder stays below y, so twice it fits in 64 bits and a carry.
  U128 quotient;
  std::uint64_t remainder = x.significand;
  for (int bit = 127; bit >= 0; --bit) {
    bool carry = false;
    if (bit != 127) {
      carry = (remainder >> 63) != 0;
      remainder <<= 1;
    }
    if (carry || remainder >= y.significand) {
      remainder -= y.significand;
      (bit >= 64 ? quotient.high : quotient.low) |= std::uint64_t{1} << (bit % 64);
    }
  }
  return Extended::Rounded(negative, quotient.high, quotient.low,
                           static_cast<long long>(x.exponent) - y.exponent - 127, remainder != 0);
}

Extended Sqrt(Extended value) {
  if (value.IsNan() || value.IsZero()) return value;
  if (value.Negative()) return Extended::NaN();
  if (!value.IsFinite()) return value;
  const Unpacked x = Unpack(value);
  // x × 2^e with e even, x between 2^126 and 2^128: its root has 64 bits.
  const int spare = (x.exponent & 1) != 0 ? 63 : 64;
  const U128 n = ShiftLeft(U128{0, x.significand}, spare);
  U128 root, rest = n;
  for (U128 bit = ShiftLeft(U128{0, 1}, 126); bit.high != 0 || bit.low != 0; bit = ShiftRight(bit, 2)) {
    const U128 trial = Add(root, bit);
    if (!Below(rest, trial)) {
      rest = Subtract(rest, trial);
      root = Add(ShiftRight(root, 1), bit);
    } else {
      root = ShiftRight(root, 1);
    }
  }
  // The root lies in [root, root + 1) and is never exactly root + 1/2: it is
  // above that when n > root² + root, that is when rest > root.
  const bool half = Below(root, rest);
  const U128 doubled = Add(ShiftLeft(root, 1), U128{0, half ? 1u : 0u});
  return Extended::Rounded(false, doubled.high, doubled.low, (static_cast<long long>(x.exponent) - spare) / 2 - 1,
                           rest.high != 0 || rest.low != 0);
}

}  // namespace lab
