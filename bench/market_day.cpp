/*
 * Builds a made-up trading day, the same one for the same DayShape. GenerateMarketDay draws
 * everything from one seeded Random, in a fixed order: names, quoting styles, which symbol each
 * transit row belongs to, prices, the symbol file's order and the old histories. Adding, removing
 * or reordering any draw therefore changes everything drawn after it for a given seed. Rows of
 * symbols listed in the symbol file also become comma-separated records, collected per data file.
 * PreparedAppends then writes those records as name, count and bytes for the floors. Check runs
 * first and rejects shapes whose rows cannot be handed out.
 */
#include "market_day.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace varnick::bench {
namespace {

// SplitMix64: small, fast, and the same sequence on every platform and
// standard library (unlike the <random> distributions).
class Random {
 public:
  // Two generators built with the same seed give the same sequence.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call moves the state on by a fixed step and mixes it with shifts and multiplies; unsigned
  // arithmetic wraps by definition, so the result is the same on every platform.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Reduces by modulo, so the result is 0 to bound - 1 and bound must be positive: Below(0)
  // divides by zero.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
  // Inclusive at both ends: Between(-20, 20) is -20 + Below(41), which gives -20 to 20.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

// n thirty-seconds as a record shows them: n / 32 to four places, ties to
// even; nothing for zero.
constexpr std::array<std::string_view, 32> kThirtySeconds{
    "",      ".0312", ".0625", ".0938", ".125",  ".1562", ".1875", ".2188",
    ".25",   ".2812", ".3125", ".3438", ".375",  ".4062", ".4375", ".4688",
    ".5",    ".5312", ".5625", ".5938", ".625",  ".6562", ".6875", ".7188",
    ".75",   ".7812", ".8125", ".8438", ".875",  ".9062", ".9375", ".9688"};

// Returns exactly the characters that snprintf reports, so the formatted text must fit the
// 128-byte buffer.
template <typename... Args>
std::string Printed(const char* format, Args... args) {
  char buffer[128];
  const int size = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<std::size_t>(size));
}

// One price as the transit file writes it and as the record shows it.
struct Price {
  // The text of the transit file's column, for example 105-16.
  std::string quoted;
  // The same price as the record shows it, for example 105.5.
  std::string decimal;
};

enum class Quoting {
  ThirtySeconds,  // bonds: 105-16, and 104-8 for fewer than ten
  Eighths,        // grains: 345-4 (read, like every dash, as thirty-seconds)
  Decimal,        // currencies and indices: 0.8675, 1425.50
  Whole,          // 1520
};

struct Instrument {
  std::string symbol;
  Quoting quoting = Quoting::Whole;
  int base = 0;      // in ticks of the quoting
  int decimals = 0;  // for Quoting::Decimal

  // For example, ThirtySeconds with 3336 ticks gives 104 and 8, which is quoted as 104-8 or 104-08
  // after a coin draw and recorded as 104.25. The draw happens only when n is below 10, so the
  // number of draws depends on the price.
  Price Quote(int ticks, Random& random) const {
    switch (quoting) {
      case Quoting::ThirtySeconds: {
        const int whole = ticks / 32;
        const int n = ticks % 32;
        const bool oneDigit = n < 10 && random.OneIn(2);
        return {Printed(oneDigit ? "%d-%d" : "%d-%02d", whole, n),
                std::to_string(whole) + std::string(kThirtySeconds[static_cast<std::size_t>(n)])};
      }
      // Example: 2764 ticks gives 345 and 4, quoted as 345-4. The record uses kThirtySeconds[4]
      // and becomes 345.125, so the digit after the dash counts thirty-seconds, not eighths.
      case Quoting::Eighths: {
        const int whole = ticks / 8;
        const int n = ticks % 8;
        return {Printed("%d-%d", whole, n),
                std::to_string(whole) + std::string(kThirtySeconds[static_cast<std::size_t>(n)])};
      }
      // %0*d pads the fraction to `decimals` digits: 142550 with two places gives 1425.50, and
      // 8675 with four places gives 0.8675.
      case Quoting::Decimal: {
        const int scale = decimals == 2 ? 100 : 10000;
        std::string text = Printed("%d.%0*d", ticks / scale, decimals, ticks % scale);
        return {text, text};
      }
      case Quoting::Whole: {
        std::string text = std::to_string(ticks);
        return {text, text};
      }
    }
    // Reached only by a value outside the four enumerators; without it the function would run off
    // its end without returning.
    throw std::logic_error("unknown quoting");
  }
};

// One draw out of four picks the quoting. The base ranges, read back from ticks, are 80 to 140 for
// bonds, 150 to 1500 for grains, 10.00 to 9999.99 for two-place decimals, 0.5000 to 1.9999 for
// four-place decimals, and 100 to 99999 for whole prices.
Instrument MakeInstrument(std::string symbol, Random& random) {
  Instrument instrument;
  instrument.symbol = std::move(symbol);
  switch (random.Below(4)) {
    case 0:
      instrument.quoting = Quoting::ThirtySeconds;
      instrument.base = random.Between(80 * 32, 140 * 32);
      break;
    case 1:
      instrument.quoting = Quoting::Eighths;
      instrument.base = random.Between(150 * 8, 1500 * 8);
      break;
    case 2:
      instrument.quoting = Quoting::Decimal;
      instrument.decimals = random.OneIn(2) ? 2 : 4;
      instrument.base = instrument.decimals == 2 ? random.Between(1000, 999999) : random.Between(5000, 19999);
      break;
    default:
      instrument.quoting = Quoting::Whole;
      instrument.base = random.Between(100, 99999);
      break;
  }
  return instrument;
}

// Distinct symbols of one to four capital letters; none names a Windows
// device, and none differs from another only in case.
std::vector<std::string> MakeSymbols(int count, Random& random) {
  static const std::unordered_set<std::string_view> kDevices{"CON", "PRN", "AUX", "NUL"};
  std::unordered_set<std::string> seen;
  std::vector<std::string> symbols;
  while (static_cast<int>(symbols.size()) < count) {
    // Lengths are weighted: one letter in 1 of 8 draws, two in 2, three in 3, four in 2. A
    // duplicate or device name is redrawn, so only the count of distinct names ends the loop.
    const int length = std::array{1, 2, 2, 3, 3, 3, 4, 4}[static_cast<std::size_t>(random.Below(8))];
    std::string symbol;
    for (int i = 0; i < length; ++i) symbol += static_cast<char>('A' + random.Below(26));
    if (kDevices.contains(symbol) || !seen.insert(symbol).second) continue;
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

// Fisher-Yates: walking down from the end, each slot i - 1 swaps with a slot drawn below i.
template <typename T>
void Shuffle(std::vector<T>& items, Random& random) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::swap(items[i - 1], items[static_cast<std::size_t>(random.Below(static_cast<int>(i)))]);
  }
}

// Draws a digit count first and then a value below ten to that power, which makes short numbers as
// likely as long ones. Eight digits gives a bound of 100000000, which fits in an int. The result
// has no leading zeros and may be 0.
std::string Number(Random& random, int digitsAtMost) {
  int bound = 1;
  for (int i = random.Between(1, digitsAtMost); i > 0; --i) bound *= 10;
  return std::to_string(random.Below(bound));
}

// Columns 1-4 symbol, 6-16 price 1, 18-25 price 2, 27-34 price 3, 36-43
// price 4, 44-53 the day's change (not merged), 54-61 volume, 62-69 open
// interest; prices right-aligned.
std::string Row(const std::string& symbol, const std::array<Price, 4>& prices, const std::string& change,
                const std::string& volume, const std::string& interest) {
  // Symbols have at most four letters, so %-4s never pushes the columns. The change, volume and
  // interest fields are right-aligned with no blank before them.
  return Printed("%-4s %11s %8s %8s %8s%10s%8s%8s", symbol.c_str(), prices[0].quoted.c_str(),
                 prices[1].quoted.c_str(), prices[2].quoted.c_str(), prices[3].quoted.c_str(), change.c_str(),
                 volume.c_str(), interest.c_str());
}

std::string HistoryLine(int day, Random& random) {
  return Printed("%02d/%02d/1999,%d.5,%d.25,%d,%d.75,%d,%d\r\n", 1 + day / 28 % 12, 1 + day % 28,
                 random.Between(80, 140), random.Between(80, 140), random.Between(80, 140),
                 random.Between(80, 140), random.Below(100000), random.Below(100000));
}

// The rows that go to the hot symbols.
int HotRows(const DayShape& shape) {
  // Truncates: 32767 rows at 90 percent gives 2949030 / 100 = 29490 hot rows. Always 0 when there
  // are no hot symbols.
  return shape.hot == 0 ? 0 : static_cast<int>(static_cast<long long>(shape.rows) * shape.hotShare / 100);
}

void Check(const DayShape& shape) {
  if (shape.rows < 0 || shape.rows > 32767) throw std::invalid_argument("rows must be 0 to 32767");
  if (shape.symbols < 1 || shape.symbols > 9000) throw std::invalid_argument("symbols must be 1 to 9000");
  // With no hot symbols, every symbol gets one row before any is drawn at random, so there must be
  // at least as many rows as symbols.
  if (shape.rows < shape.symbols) throw std::invalid_argument("every symbol needs a row: rows >= symbols");
  if (shape.matching > shape.symbols) throw std::invalid_argument("matching must be at most symbols");
  // With no hot symbols the share is not checked, since HotRows ignores it.
  if (shape.hot == 0) return;
  const int listed = shape.matching < 0 ? shape.symbols : shape.matching;
  if (shape.hot < 0 || shape.hot > listed) throw std::invalid_argument("hot must be 0 to the listed symbols with rows");
  if (shape.hotShare < 0 || shape.hotShare > 100) throw std::invalid_argument("the hot share must be 0 to 100");
  const int hotRows = HotRows(shape);
  if (hotRows < shape.hot) throw std::invalid_argument("every hot symbol needs a row: raise the hot share");
  // If every symbol is hot, the rows beyond hotRows would draw Below(0) among zero cold symbols,
  // so the hot rows must cover them all.
  if (shape.hot == shape.symbols && hotRows < shape.rows) {
    throw std::invalid_argument("the rows beyond the hot share need a symbol that is not hot");
  }
}

}  // namespace

MarketDay GenerateMarketDay(const DayShape& shape) {
  Check(shape);
  Random random(shape.seed);
  const int matching = shape.matching < 0 ? shape.symbols : shape.matching;
  // These three draws come first, so the seed alone fixes the date. lastUpdate keeps the month and
  // year: day 1 becomes 28, and any other day becomes the day before.
  const int month = random.Between(1, 12), day = random.Between(1, 28), year = random.Between(1998, 2025);
  const std::string date = Printed("%02d/%02d/%04d", month, day, year);

  MarketDay result;
  result.transitName = Printed("%02d%02d%04d.txt", month, day, year);
  result.lastUpdate = Printed("%02d%02d%04d.txt\r\n", month, day == 1 ? 28 : day - 1, year);

  // The transit file's instruments; the first `matching` are listed in the
  // symbol file, which is filled up with symbols that have no rows today.
  std::vector<std::string> names = MakeSymbols(2 * shape.symbols - matching, random);
  std::vector<Instrument> instruments;
  // Only the first shape.symbols names get instruments and rows. The extra names only fill the
  // symbol file: with 500 symbols and 300 matching, 700 names are drawn and 500 are listed.
  for (int i = 0; i < shape.symbols; ++i) instruments.push_back(MakeInstrument(names[static_cast<std::size_t>(i)], random));

  // The hot symbols, the first `shape.hot` (all listed), share the first
  // hotRows rows, each at least once; the rest go to the other symbols,
  // every one of them once while rows last, the others anywhere among them.
  const int hotRows = HotRows(shape);
  const int cold = shape.symbols - shape.hot;
  // Each entry is an index into instruments. Example: 10 rows, 4 symbols, 1 hot at 50 percent
  // gives hotRows 5. Rows 0 to 4 go to symbol 0, rows 5 to 7 go to symbols 1 to 3, and rows 8 and
  // 9 are drawn among 1 to 3 before the shuffle.
  std::vector<int> rowSymbol(static_cast<std::size_t>(shape.rows));
  for (int i = 0; i < hotRows; ++i) {
    rowSymbol[static_cast<std::size_t>(i)] = i < shape.hot ? i : random.Below(shape.hot);
  }
  for (int i = hotRows; i < shape.rows; ++i) {
    const int j = i - hotRows;
    rowSymbol[static_cast<std::size_t>(i)] = shape.hot + (j < cold ? j : random.Below(cold));
  }
  Shuffle(rowSymbol, random);

  std::unordered_map<std::string, std::string> appended;
  for (const int index : rowSymbol) {
    const Instrument& instrument = instruments[static_cast<std::size_t>(index)];
    // Spread is in ticks: 200 for four-place decimals, 20 for the rest. Low stays at or below
    // open, high at or above it, and close lies between them.
    const int spread = instrument.quoting == Quoting::Decimal && instrument.decimals == 4 ? 200 : 20;
    const int open = instrument.base + random.Between(-spread, spread);
    const int high = open + random.Between(0, spread);
    const int low = open - random.Between(0, spread);
    const int close = random.Between(low, high);
    std::array<Price, 4> prices;
    const std::array<int, 4> ticks{open, high, low, close};
    // Quoted in the order open, high, low, close, which is also the order of any coin draws.
    for (std::size_t p = 0; p < 4; ++p) prices[p] = instrument.Quote(ticks[p], random);
    // The change is in raw ticks, for example +12, whatever the quoting, and only the transit row
    // carries it.
    const std::string change = Printed("%+d", close - open);
    const std::string volume = Number(random, 8);
    const std::string interest = Number(random, 8);

    result.transit += Row(instrument.symbol, prices, change, volume, interest) + "\r\n";
    // Only the first `matching` instruments are listed, so only their rows become records. Several
    // rows of one symbol join in transit order.
    if (index < matching) {
      std::string& bytes = appended[instrument.symbol];
      bytes += date;
      for (const Price& price : prices) bytes += "," + price.decimal;
      bytes += "," + volume + "," + interest + "\r\n";
    }
  }

  std::vector<std::string> listed(names.begin(), names.begin() + matching);
  // The listed symbols with rows, followed by the filler names; the shuffle mixes the two groups
  // in the symbol file.
  listed.insert(listed.end(), names.begin() + shape.symbols, names.end());
  Shuffle(listed, random);
  for (const std::string& symbol : listed) {
    result.symbolFile += symbol + "\r\n";
    DataFile file;
    file.name = symbol + ".txt";
    file.exists = !random.OneIn(20) && !shape.newHistories;  // the draw is made either way: same quotes
    // Only existing files get old lines, so the number of draws here depends on the existence draw
    // above.
    for (int line = 0; file.exists && line < shape.historyLines; ++line) file.before += HistoryLine(line, random);
    // A listed symbol without rows keeps an empty appended string.
    if (const auto found = appended.find(symbol); found != appended.end()) file.appended = found->second;
    result.dataFiles.push_back(std::move(file));
  }
  return result;
}

// Files with no new bytes are left out, and the rest follow the symbol file's order. Nothing
// separates one file's bytes from the next name: "ABC.txt\n42\n" and 42 bytes, then the next name,
// so the count alone marks the boundary.
std::string PreparedAppends(const MarketDay& day) {
  std::string prepared;
  for (const DataFile& file : day.dataFiles) {
    if (file.appended.empty()) continue;
    prepared += file.name + "\n" + std::to_string(file.appended.size()) + "\n" + file.appended;
  }
  return prepared;
}

}  // namespace varnick::bench
