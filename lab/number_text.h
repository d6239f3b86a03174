#pragma once
// Decimal numbers as the laboratory's fields show and read them. The answer
// check compares values that have been through these texts, so the rounding
// here decides whether an answer counts as right. The separator is always the
// comma, whatever the process locale says.
//
// Both formats start from the value's 18-digit decimal form: the first 18
// significant digits of the exact binary value, rounded to nearest (an exact
// tie goes to the even digit; no text below can tell that from ties up).
// Their own rounding is then half up on those 18 digits, so an extended value
// a hair below 9.995 still shows as 10,00, while the double nearest 9.995
// (9.99499999999999922...) shows as 9,99.

#include <stdexcept>
#include <string>
#include <string_view>

#include "lab/extended.h"

namespace lab {

// Raised by ParseNumber on a text that is not a number. what() is
// "'<text>' is not a valid floating point value" with the text as given,
// except that each control character (0x00 to 0x1F and 0x7F) is written as
// its picture, U+2400 to U+241F and U+2421, so that the message box shows
// the whole text: "9,8", NUL, "2" gives "'9,8␀2' is not ...".
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
};

// Fixed point with exactly 2 decimals and at most 4 significant digits,
// rounded half up on the value's 18-digit decimal form: 20.0403 -> "20,04",
// 100.2014 -> "100,20", 0.005 -> "0,01". A value that rounds to zero has no
// sign. From 10 000 on the text is an exponent form with 4 digits,
// "1,235E+004"; infinities and NaN give "INF", "-INF" and "NAN".
std::string FormatFixed(Extended value);

// Shortest plain form with at most 15 significant digits, rounded half up on
// the 18-digit form: 9.8 -> "9,8", 10 -> "10", 0 -> "0". Below 0.0001 and from
// 10^15 on the text is an exponent form, "1,5E-005"; infinities and NaN as
// for FormatFixed.
std::string FormatGeneral(Extended value);

// Reads [spaces][sign]digits[,digits][E[sign]digits][spaces], spaces being
// character 32 only. Either digit run may be empty, but not both together
// with the comma: "," is 0, "5," is 5, ",5" is 0.5; so may the exponent's
// ("5E" is 5). The exponent's digits are read only until its value has
// reached 500, so a digit after that is left over: "1E500", "1E999" and
// "1E4999" are read whole, "1E5000" and "1E10000" are not numbers; leading
// zeros do not count ("1E0005" is 1E5). The result is the decimal value
// correctly rounded to Extended: inf on overflow, 0 or a subnormal on
// underflow. Throws ConversionError for anything else, e.g. "", "E5", "9.82".
Extended ParseNumber(std::string_view text);

}  // namespace lab
