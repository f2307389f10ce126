#include "symbol_name.h"

#include <array>

#include "ascii_case.h"

namespace varnick {
namespace {

constexpr std::string_view kForbidden = "\\/:*?\"<>|";

// Windows opens these devices whatever extension follows them.
bool IsDeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kDevices{"con", "prn", "aux", "nul"};
  const std::string lower = AsciiLower(name);
  for (std::string_view device : kDevices) {
    if (lower == device) return true;
  }
  if (lower.size() != 4 || !(lower.starts_with("com") || lower.starts_with("lpt"))) return false;
  // COM1 to COM9, and COM with a superscript 1, 2 or 3 of code page 1252.
  const char digit = lower[3];
  return (digit >= '1' && digit <= '9') || digit == '\xB9' || digit == '\xB2' || digit == '\xB3';
}

// The symbol in quotes, with control characters written as \xNN.
std::string Quoted(std::string_view symbol) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (const char c : symbol) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

}  // namespace

Status CheckFileName(std::string_view symbol) {
  for (const char c : symbol) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || kForbidden.find(c) != std::string_view::npos) {
      return Failure{"symbol " + Quoted(symbol) + " cannot be a file name"};
    }
  }
  std::string_view stem = symbol.substr(0, symbol.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (IsDeviceName(stem)) {
    return Failure{"symbol " + Quoted(symbol) + " is the name of a Windows device"};
  }
  return {};
}

}  // namespace varnick
