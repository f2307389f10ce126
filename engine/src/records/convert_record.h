// One transit row into the six values of a data file record: four prices
// with their thirty-seconds rewritten as decimals, and two plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "short_copy.h"
#include "varnick/result.h"

namespace varnick {

// A short text kept inline: a price field is at most 11 characters, and
// the rules add at most two fraction texts of a few characters.
class PriceText {
 public:
  std::string_view view() const { return {data_, size_}; }
  void Assign(std::string_view text) {
    size_ = 0;
    Append(text);
  }
  // Cannot overflow: a field holds at most 11 characters and each fraction
  // text at most 7, and the rules drop characters before they append.
  void Append(std::string_view text) {
    CopyShort(data_ + size_, text.data(), text.size());
    size_ = static_cast<std::uint8_t>(size_ + text.size());
  }
  void DropBack(std::size_t count) { size_ -= static_cast<std::uint8_t>(count); }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kCapacity = 40;
  char data_[kCapacity];
  std::uint8_t size_ = 0;
};

struct TransitValues {
  std::array<PriceText, 4> prices;
  std::string_view value5;  // a view into the row
  std::string_view value6;  // a view into the row
};

struct ConvertFailure {
  enum class Reason { NotANumber, TooShort };
  int price = 0;        // 1 to 4
  std::string field;    // the price as it stood, leading blanks removed
  Reason reason = Reason::NotANumber;

  std::string Describe() const;
};

// Fills `out` from `row`, or says why the row can't be converted.
Result<void, ConvertFailure> ConvertRecord(std::string_view row, TransitValues& out);

// The decimal text of n thirty-seconds: rounded to four places, ties to
// even, no integer part when it is zero, no trailing zeros ("0" for zero).
// Writes into `buffer` (at least 32 characters) and returns the text.
std::string_view FractionText(double n, char* buffer);

// Reads a number as the fraction rules do: blanks around it, an optional
// leading minus, digits with at most one decimal point.
std::optional<double> NumericValue(std::string_view text);

}  // namespace varnick
