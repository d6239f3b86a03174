#pragma once
// Extended values as the tests show and compare them: their two fields in
// hex. Where long double is x86's extended format, its values and the
// laboratory's Extended are the same bits: the hardware is then the
// reference the arithmetic is checked against.

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "lab/extended.h"

#define PENDULUM_HAVE_X87 (LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384)

namespace labtest {

// "sign and exponent:significand", e.g. 4002:9d1eb851eb851eb8 for 9.82.
inline std::string Bits(lab::Extended value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04x:%016llx", value.SignAndExponent(),
                static_cast<unsigned long long>(value.Significand()));
  return buffer;
}

#if PENDULUM_HAVE_X87
inline lab::Extended FromX87(long double value) {
  unsigned char bytes[sizeof value] = {};
  std::memcpy(bytes, &value, 10);
  std::uint64_t significand = 0;
  std::memcpy(&significand, bytes, sizeof significand);
  return lab::Extended::FromBits(static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8)), significand);
}

inline long double ToX87(lab::Extended value) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t significand = value.Significand();
  std::memcpy(bytes, &significand, sizeof significand);
  bytes[8] = static_cast<unsigned char>(value.SignAndExponent() & 0xFF);
  bytes[9] = static_cast<unsigned char>(value.SignAndExponent() >> 8);
  long double result = 0;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}
#endif

}  // namespace labtest

namespace lab {
inline void PrintTo(const Extended& value, std::ostream* out) { *out << labtest::Bits(value); }
}  // namespace lab
