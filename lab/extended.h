#pragma once
// The laboratory's arithmetic: binary floating point with a 64-bit
// significand (its integer bit explicit), a 15-bit exponent and subnormals,
// every result rounded to nearest, ties to even. That is x86's long double;
// done here in integers, it gives the same bits on every processor, also
// where long double is binary128, double-double or plain double.

#include <cstdint>

namespace lab {

class Extended {
 public:
  constexpr Extended() = default;  // +0
  Extended(int value);             // exact
  Extended(double value);          // exact

  // The value from its two fields: the sign and the exponent biased by
  // 0x3FFF (0 for zero and the subnormals, 0x7FFF for infinities and NaN),
  // and the significand with its integer bit.
  static constexpr Extended FromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
    Extended value;
    value.signAndExponent_ = signAndExponent;
    value.significand_ = significand;
    return value;
  }
  constexpr std::uint16_t SignAndExponent() const { return signAndExponent_; }
  constexpr std::uint64_t Significand() const { return significand_; }

  // (high · 2^64 + low) × 2^exponent, rounded; `sticky` stands for further
  // non-zero bits below low. Subnormal or zero below the range, infinite
  // above it.
  static Extended Rounded(bool negative, std::uint64_t high, std::uint64_t low, long long exponent, bool sticky);

  static Extended Infinity(bool negative);
  static Extended NaN();

  bool Negative() const { return (signAndExponent_ & kSignBit) != 0; }
  bool IsFinite() const { return (signAndExponent_ & kExponentMask) != kExponentMask; }
  bool IsNan() const;
  bool IsZero() const { return IsFinite() && significand_ == 0; }
  Extended Abs() const { return FromBits(signAndExponent_ & kExponentMask, significand_); }
  // A finite value is Significand() × 2^BinaryExponent().
  int BinaryExponent() const;

  // Rounded to nearest even, to a subnormal or an infinity where it must.
  double ToDouble() const;
  // The nearest integer, ties to even, of a finite value below 2^63.
  std::int64_t NearestInteger() const;

  friend Extended operator*(Extended a, Extended b);
  friend Extended operator/(Extended a, Extended b);
  friend Extended Sqrt(Extended value);
  // As the hardware compares: NaN equals nothing, -0 equals +0.
  friend bool operator==(Extended a, Extended b);

 private:
  static constexpr std::uint16_t kSignBit = 0x8000;
  static constexpr std::uint16_t kExponentMask = 0x7FFF;

  std::uint16_t signAndExponent_ = 0;
  std::uint64_t significand_ = 0;
};

}  // namespace lab
