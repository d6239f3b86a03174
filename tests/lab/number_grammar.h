#pragma once
// An independent recogniser of the texts the laboratory reads as numbers:
//   [spaces][+|-](digits[,digits] | ,digits | ,)([E|e][+|-][exponent])[spaces]
// with space meaning character 32 only and either digit run allowed empty as
// long as a digit or the comma is there: "," and "5," are numbers, "E5" and
// "+" are not. The exponent's digits are read only until its value reaches
// 500, so after any leading zeros it has at most three digits, or four if
// the first is 1 to 4: "1E0499" and "1E4999" are numbers, "1E5000" is not.
// Written as a state table so that it shares no code, and no way of
// thinking, with the parser it checks.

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
    kExpZeros,   // in the exponent's leading zeros
    kExpLow1,    // one exponent digit, 1 to 4: three more may follow
    kExpLow2,
    kExpLow3,
    kExpHigh1,   // one exponent digit, 5 to 9: two more may follow
    kExpHigh2,
    kExpFull,    // the exponent has reached 500 or has four digits
    kTrail,      // trailing spaces
    kReject,
  };
  enum Class : std::uint8_t { cSpace, cSign, cZero, cLow, cHigh, cComma, cE, cOther };
  // kNext[state][class]; cZero, cLow and cHigh are the digits 0, 1 to 4 and 5 to 9.
  static constexpr State kNext[][8] = {
      /* kLead     */ {kLead, kSign, kInteger, kInteger, kInteger, kComma, kReject, kReject},
      /* kSign     */ {kReject, kReject, kInteger, kInteger, kInteger, kComma, kReject, kReject},
      /* kInteger  */ {kTrail, kReject, kInteger, kInteger, kInteger, kComma, kE, kReject},
      /* kComma    */ {kTrail, kReject, kFraction, kFraction, kFraction, kReject, kE, kReject},
      /* kFraction */ {kTrail, kReject, kFraction, kFraction, kFraction, kReject, kE, kReject},
      /* kE        */ {kTrail, kExpSign, kExpZeros, kExpLow1, kExpHigh1, kReject, kReject, kReject},
      /* kExpSign  */ {kTrail, kReject, kExpZeros, kExpLow1, kExpHigh1, kReject, kReject, kReject},
      /* kExpZeros */ {kTrail, kReject, kExpZeros, kExpLow1, kExpHigh1, kReject, kReject, kReject},
      /* kExpLow1  */ {kTrail, kReject, kExpLow2, kExpLow2, kExpLow2, kReject, kReject, kReject},
      /* kExpLow2  */ {kTrail, kReject, kExpLow3, kExpLow3, kExpLow3, kReject, kReject, kReject},
      /* kExpLow3  */ {kTrail, kReject, kExpFull, kExpFull, kExpFull, kReject, kReject, kReject},
      /* kExpHigh1 */ {kTrail, kReject, kExpHigh2, kExpHigh2, kExpHigh2, kReject, kReject, kReject},
      /* kExpHigh2 */ {kTrail, kReject, kExpFull, kExpFull, kExpFull, kReject, kReject, kReject},
      /* kExpFull  */ {kTrail, kReject, kReject, kReject, kReject, kReject, kReject, kReject},
      /* kTrail    */ {kTrail, kReject, kReject, kReject, kReject, kReject, kReject, kReject},
  };
  const auto classOf = [](char c) {
    if (c == ' ') return cSpace;
    if (c == '+' || c == '-') return cSign;
    if (c == '0') return cZero;
    if (c >= '1' && c <= '4') return cLow;
    if (c >= '5' && c <= '9') return cHigh;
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
