/*
 * Escapes each control byte and DEL as \x plus two lowercase hex digits. A tab becomes \x09; bytes
 * 0x80 and above pass through unchanged.
 */
#include <string>
#include <string_view>

#include "varnick/engine.h"

namespace varnick {

std::string PrintableText(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

}  // namespace varnick
