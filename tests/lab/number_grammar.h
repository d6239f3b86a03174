#pragma once
// An independent recogniser of the texts the laboratory reads as numbers:
//   [spaces][+|-](digits[,digits] | ,digits | ,)([E|e][+|-][digits])[spaces]
// with space meaning character 32 only and either digit run allowed empty as
// long as a digit or the comma is there: "," and "5," are numbers, "E5" and
// "+" are not. Written as a state table so that it shares no code, and no
// way of thinking, with the parser it checks.

#include <cstdint>
#include <string_view>

namespace labtest {

inline bool IsNumberText(std::string_view text) {
  enum State : std::uint8_t {
    kLead,       // leading spaces
    kSign,       // after the sign
    kInteger,    // in the integer digits
    kComma,      // after the comma (a number already)
    kFraction,   // in the fraction digits
    kE,          // after E
    kExpSign,    // after the exponent's sign
    kExpDigits,  // in the exponent digits
    kTrail,      // trailing spaces
    kReject,
  };
  enum Class : std::uint8_t { cSpace, cSign, cDigit, cComma, cE, cOther };
  // kNext[state][class]
  static constexpr State kNext[][6] = {
      /* kLead     */ {kLead, kSign, kInteger, kComma, kReject, kReject},
      /* kSign     */ {kReject, kReject, kInteger, kComma, kReject, kReject},
      /* kInteger  */ {kTrail, kReject, kInteger, kComma, kE, kReject},
      /* kComma    */ {kTrail, kReject, kFraction, kReject, kE, kReject},
      /* kFraction */ {kTrail, kReject, kFraction, kReject, kE, kReject},
      /* kE        */ {kTrail, kExpSign, kExpDigits, kReject, kReject, kReject},
      /* kExpSign  */ {kTrail, kReject, kExpDigits, kReject, kReject, kReject},
      /* kExpDigits*/ {kTrail, kReject, kExpDigits, kReject, kReject, kReject},
      /* kTrail    */ {kTrail, kReject, kReject, kReject, kReject, kReject},
  };
  const auto classOf = [](char c) {
    if (c == ' ') return cSpace;
    if (c == '+' || c == '-') return cSign;
    if (c >= '0' && c <= '9') return cDigit;
    if (c == ',') return cComma;
    if (c == 'E' || c == 'e') return cE;
    return cOther;
  };
  State state = kLead;
  for (char c : text) {
    state = kNext[state][classOf(c)];
    if (state == kReject) return false;
  }
  return state != kLead && state != kSign;
}

}  // namespace labtest
