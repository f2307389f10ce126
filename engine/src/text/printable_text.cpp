/*
 * Makes text fit to show. TextPieceAt sorts the piece starting at a byte into one of three kinds:
 * an ASCII or C1 control, a byte that starts no valid UTF-8 sequence, or a character that can be
 * shown. PrintableText walks the text piece by piece. It copies shown pieces as they are and
 * writes every byte of the others as a lowercase \xNN escape.
 */
#include <string>
#include <string_view>

#include "varnick/engine.h"

namespace varnick {
namespace {

// The length of the valid UTF-8 sequence that `lead` starts, with the
// range its second byte must be in (no overlong form, no surrogate, nothing
// past U+10FFFF); 0 when `lead` starts none.
struct Utf8Lead {
  std::size_t length;
  unsigned char low, high;
};
Utf8Lead LeadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

TextPiece TextPieceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    // Printable ASCII, space to tilde, gets the default piece.
    if (lead >= 0x20 && lead != 0x7F) return {};
    return {TextPiece::Kind::Control, 1, lead};
  }
  const TextPiece notUtf8{TextPiece::Kind::NotUtf8, 1, lead};
  const Utf8Lead form = LeadOf(lead);
  // Too few bytes left for the sequence is one bad byte, and so is a byte that leads none: 0x80 to
  // 0xC1, or 0xF5 and up. The scan then goes on at the next byte.
  if (form.length == 0 || text.size() - at < form.length) return notUtf8;
  if (byte(at + 1) < form.low || byte(at + 1) > form.high) return notUtf8;
  for (std::size_t i = 2; i < form.length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return notUtf8;
  }
  // C2 80 to C2 9F encode U+0080 to U+009F, the C1 controls; the second byte is kept as the
  // control's code.
  if (lead == 0xC2 && byte(at + 1) <= 0x9F) return {TextPiece::Kind::Control, 2, byte(at + 1)};
  return {TextPiece::Kind::Shown, form.length, 0};
}

std::string PrintableText(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const TextPiece piece = TextPieceAt(text, at);
    if (piece.kind == TextPiece::Kind::Shown) {
      shown.append(text, at, piece.size);
    } else {
      for (std::size_t i = at; i < at + piece.size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
      }
    }
    at += piece.size;
  }
  return shown;
}

}  // namespace varnick
