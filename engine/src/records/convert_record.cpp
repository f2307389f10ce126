#include "convert_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "short_copy.h"

namespace varnick {
namespace {

struct PriceColumns {
  std::size_t first;  // counted from 1
  std::size_t width;
  bool tailFromCut;   // the last three characters come from the cut field
};

// Prices 1 and 4 take their dash test from the field as cut, prices 2 and
// 3 from the field without its leading blanks; they differ only for fields
// of fewer than three characters.
constexpr std::array<PriceColumns, 4> kPrices{{
    {6, 11, true},
    {18, 8, false},
    {27, 8, false},
    {36, 8, true},
}};
constexpr std::size_t kValue5First = 54;
constexpr std::size_t kValue5Width = 8;
constexpr std::size_t kValue6Width = 8;

std::string_view Cut(std::string_view row, std::size_t first, std::size_t width) {
  if (row.size() < first) return {};
  return row.substr(first - 1, width);
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return {text.data() + start, text.size() - start};
}

// The same for a field of at most 16 characters cut from `row`, where the
// row holds 16 from the field's start: fields are blank on the left, and
// one look at all 16 finds their first other character.
std::string_view FieldWithoutLeadingBlanks(std::string_view row, std::string_view field) {
#ifdef __SSE2__
  const std::size_t start = field.empty() ? row.size() : static_cast<std::size_t>(field.data() - row.data());
  if (row.size() - start >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data()));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    const std::size_t blanks = std::min<std::size_t>(static_cast<std::size_t>(__builtin_ctz(others | 0x10000u)), field.size());
    return field.substr(blanks);
  }
#endif
  (void)row;
  return WithoutLeadingBlanks(field);
}

std::string_view LastChars(std::string_view text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// The fraction texts of 0 to 99 thirty-seconds, for the one or two plain
// digits that nearly every price has after its dash.
class CommonFractions {
 public:
  CommonFractions() {
    for (std::size_t n = 0; n < kCount; ++n) {
      const std::string_view text = FractionText(static_cast<double>(n), texts_[n].data());
      sizes_[n] = static_cast<std::uint8_t>(text.size());
    }
  }

  // The text for `digits` when they are one or two digits and nothing else.
  std::optional<std::string_view> Find(std::string_view digits) const {
    std::size_t n = 0;
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return std::string_view(texts_[n].data(), sizes_[n]);
  }

 private:
  static constexpr std::size_t kCount = 100;
  std::array<std::array<char, 32>, kCount> texts_{};
  std::array<std::uint8_t, kCount> sizes_{};
};

// Made once at start, so that a price pays no check that it was made.
const CommonFractions kFractions;

const CommonFractions& Fractions() { return kFractions; }

// Replaces the last `drop` characters of the price by the fraction text of
// the number in `digits`, unless that text is "0".
std::optional<ConvertFailure::Reason> ApplyFraction(PriceText& price, std::string_view digits,
                                                    std::size_t drop) {
  char buffer[32];
  std::optional<std::string_view> fraction = Fractions().Find(digits);
  if (!fraction) {
    const std::optional<double> n = NumericValue(digits);
    if (!n) return ConvertFailure::Reason::NotANumber;
    fraction = FractionText(*n, buffer);
  }
  if (price.size() < drop) return ConvertFailure::Reason::TooShort;
  price.DropBack(drop);
  if (*fraction != "0") price.Append(*fraction);
  return std::nullopt;
}

// The shape of nearly every price, decided in one step: a field of three
// characters or more that ends in a dash and one or two plain digits, or
// has no dash in its last three. (With three characters or more, the cut
// field and the field without blanks end alike.) False for anything else,
// which the general rules decide.
bool ConvertCommonPrice(std::string_view field, PriceText& price) {
  if (field.size() < 3) return false;
  const char* tail = field.data() + field.size() - 3;
  std::size_t drop = 0;
  if (tail[0] == '-') {
    drop = 3;
  } else if (tail[1] == '-') {
    drop = 2;
  } else {
    price.Assign(field);
    return true;
  }
  const std::optional<std::string_view> fraction = Fractions().Find({tail + 4 - drop, drop - 1});
  if (!fraction) return false;
  price.Assign(field.substr(0, field.size() - drop));
  if (*fraction != "0") price.Append(*fraction);
  return true;
}

Result<void, ConvertFailure> ConvertPrice(std::string_view row, int index, PriceText& price) {
  const PriceColumns& columns = kPrices[static_cast<std::size_t>(index)];
  const std::string_view cut = Cut(row, columns.first, columns.width);
  const std::string_view field = FieldWithoutLeadingBlanks(row, cut);
  if (ConvertCommonPrice(field, price)) return {};

  const std::string_view tail = LastChars(columns.tailFromCut ? cut : field, 3);
  price.Assign(field);

  std::optional<ConvertFailure::Reason> failure;
  if (!tail.empty() && tail[0] == '-') failure = ApplyFraction(price, LastChars(tail, 2), 3);
  if (!failure && tail.size() >= 2 && tail[1] == '-') failure = ApplyFraction(price, LastChars(tail, 1), 2);
  if (!failure) return {};
  return ConvertFailure{index + 1, std::string(field), *failure};
}

}  // namespace

std::string ConvertFailure::Describe() const {
  std::string text = "price " + std::to_string(price) + " \"" + field + "\" ";
  text += reason == Reason::NotANumber ? "has thirty-seconds that are not a number"
                                       : "is too short for its thirty-seconds";
  return text;
}

std::optional<double> NumericValue(std::string_view text) {
  std::size_t i = 0;
  const std::size_t end = text.size();
  while (i < end && text[i] == ' ') ++i;
  bool negative = false;
  if (i < end && text[i] == '-') {
    negative = true;
    ++i;
  }
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  bool digits = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else if (c == '.' && scale == 0) {
      scale = 0.1;
    } else {
      break;
    }
  }
  while (i < end && text[i] == ' ') ++i;
  if (!digits || i != end) return std::nullopt;
  return negative ? -value : value;
}

std::string_view FractionText(double n, char* buffer) {
  // A fixed-point value with four decimals, rounded half to even
  // (nearbyint under the default rounding mode).
  const double scaled = std::nearbyint(n / 32.0 * 10000.0);
  const bool negative = scaled < 0;
  const auto units = static_cast<std::uint64_t>(negative ? -scaled : scaled);
  if (units == 0) {
    buffer[0] = '0';
    return {buffer, 1};
  }
  char* out = buffer;
  if (negative) *out++ = '-';
  const std::uint64_t whole = units / 10000;
  std::uint64_t decimals = units % 10000;
  if (whole != 0) {
    char digits[24];
    int count = 0;
    for (std::uint64_t w = whole; w != 0; w /= 10) digits[count++] = static_cast<char>('0' + w % 10);
    while (count > 0) *out++ = digits[--count];
  }
  if (decimals != 0) {
    *out++ = '.';
    for (std::uint64_t place = 1000; decimals != 0; place /= 10) {
      *out++ = static_cast<char>('0' + decimals / place);
      decimals %= place;
    }
  }
  return {buffer, static_cast<std::size_t>(out - buffer)};
}

Result<void, ConvertFailure> ConvertRecord(std::string_view row, TransitValues& out) {
  for (int index = 0; index < 4; ++index) {
    Result<void, ConvertFailure> price = ConvertPrice(row, index, out.prices[static_cast<std::size_t>(index)]);
    if (!price) return price;
  }
  out.value5 = FieldWithoutLeadingBlanks(row, Cut(row, kValue5First, kValue5Width));
  out.value6 = WithoutLeadingBlanks(LastChars(row, kValue6Width));
  return {};
}

}  // namespace varnick
