#pragma once
// The message of the conversion error as the pupil must see it, worked out
// independently of the laboratory's own: the text between quotes, with every
// control character shown as its picture.

#include <string>
#include <string_view>

namespace labtest {

inline std::string ConversionMessage(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\x7f') {
      shown += "␡";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // ␀ to ␟ differ only in their last UTF-8 byte, in the order of the codes.
      std::string picture = "␀";
      picture.back() = static_cast<char>(picture.back() + c);
      shown += picture;
    } else {
      shown += c;
    }
  }
  return std::string("'").append(shown).append("' is not a valid floating point value");
}

}  // namespace labtest
