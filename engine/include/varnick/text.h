// Text from files as it is shown: the one printable-text rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnick {

// The one rule for text from files wherever it is shown (a terminal, a log,
// JSON, the report page, a window): a printable ASCII character, and valid
// UTF-8 for a character from U+00A0 on, are shown as they are; a control
// character (C0 0x00-0x1F, DEL 0x7F, and C1 U+0080-U+009F, in UTF-8 the
// byte pairs C2 80 to C2 9F) and a byte that is not part of valid UTF-8 are
// escaped, each output in its own form. So no escape sequence reaches a
// terminal (also one that reads 8-bit controls) and no line break forges a
// line of a log.
struct TextPiece {
  enum class Kind { Shown, Control, NotUtf8 };
  Kind kind = Kind::Shown;
  std::size_t size = 1;    // bytes: 1 to 4 when shown, 1 or (a C1 control) 2 when not
  unsigned codePoint = 0;  // of a control character; the byte's value when it is not UTF-8
};
// The piece of `text` that starts at `at` (which is less than its size).
TextPiece TextPieceAt(std::string_view text, std::size_t at);

// Text to show on a terminal, in a log or in a window: each byte of a
// piece that is escaped written as \xNN, the rest as it is.
std::string PrintableText(std::string_view text);

}  // namespace varnick
