// ParseNumber on arbitrary bytes: it accepts exactly the texts of the number
// grammar, refuses the others with a message that shows the whole text, and
// reads an accepted text as the decimal value it spells, correctly rounded.

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lab/number_text.h"
#include "tests/lab/conversion_message.h"
#include "tests/lab/extended_bits.h"
#include "tests/lab/number_grammar.h"

// The reference is the C library's long double, x86's extended format.
static_assert(PENDULUM_HAVE_X87);

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "parse_number_fuzz: %s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

// The value of a grammatical text, spelt for the C library as an integer and
// a power of ten: sign, all the digits, "e", exponent less the fraction's
// digits. The grammar lets through no exponent above 4999.
long double ReferenceValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  std::string spelled;
  if (text[i] == '+' || text[i] == '-') spelled += text[i++];
  std::string digits;
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; i < text.size() && (text[i] == ',' || (text[i] >= '0' && text[i] <= '9')); ++i) {
    if (text[i] == ',') {
      inFraction = true;
    } else {
      digits += text[i];
      fractionDigits += inFraction;
    }
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    int sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) magnitude = magnitude * 10 + (text[i] - '0');
    exponent = sign * magnitude;
  }
  spelled += digits.empty() ? "0" : digits;
  spelled += 'e';  // not "e" + ...: GCC 12 warns falsely (-Wrestrict) at -O2
  spelled += std::to_string(exponent - fractionDigits);
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtold_l(spelled.c_str(), nullptr, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool grammatical = labtest::IsNumberText(text);
  try {
    const lab::Extended value = lab::ParseNumber(text);
    if (!grammatical) Fail("a text outside the grammar was accepted", text);
    if (labtest::Bits(value) != labtest::Bits(labtest::FromX87(ReferenceValue(text)))) {
      Fail("the value read is not the one the text spells", text);
    }
  } catch (const lab::ConversionError& error) {
    if (grammatical) Fail("a text of the grammar was refused", text);
    if (error.what() != labtest::ConversionMessage(text)) Fail("the error message does not show the text", text);
  }
  return 0;
}
