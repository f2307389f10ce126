// Micro-benchmarks of the merge's inner loops, in rows (or items) per
// second, over a generated trading day of 32767 rows.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert_record.h"
#include "data_items.h"
#include "format_record.h"
#include "market_day.h"
#include "text_lines.h"

namespace varnick::bench {
namespace {

// Built on the first call and kept for the whole program, so generating the day is never timed
// inside a benchmark loop, and the views from Rows stay valid.
const MarketDay& Day() {
  static const MarketDay day = GenerateMarketDay({.seed = 7, .rows = 32767, .symbols = 5000});
  return day;
}

// The rows of the day's transit file (each ends with CR LF), as views into
// its text, which lives as long as the program.
std::vector<std::string_view> Rows() {
  std::vector<std::string_view> rows;
  std::string_view rest = Day().transit;
  // Splits at each CR LF and drops the two separator bytes. For example, "A\r\nB\r\n" gives "A",
  // then "B", then an empty rest; a last piece with no CR LF after it is never added.
  for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2)) {
    rows.push_back(rest.substr(0, end));
  }
  return rows;
}

void BM_ConvertRecord(benchmark::State& state) {
  const std::vector<std::string_view> rows = Rows();
  TransitValues values;
  for (auto _ : state) {
    for (const std::string_view row : rows) {
      // A failure that tests false means the row converted, as the format benchmark relies on;
      // keeping both the result and the values stops the call from being optimised away.
      auto failure = ConvertRecord(row, values);
      benchmark::DoNotOptimize(failure);
      benchmark::DoNotOptimize(values);
    }
  }
  // Items are iterations times rows, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_ConvertRecord);

void BM_ConvertAndFormat(benchmark::State& state) {
  const std::vector<std::string_view> rows = Rows();
  const DateParts date = SplitDateStamp("08202000");
  TransitValues values;
  std::string out;
  for (auto _ : state) {
    // Each iteration formats the whole day again from empty rather than growing one string across
    // iterations.
    out.clear();
    for (const std::string_view row : rows) {
      // Only rows that convert are formatted, with the date split once outside the timed loop.
      if (!ConvertRecord(row, values)) AppendRecord(out, date, values);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_ConvertAndFormat);

void BM_ReadLines(benchmark::State& state) {
  const std::string& transit = Day().transit;
  std::int64_t count = 0;
  for (auto _ : state) {
    // A new reader each iteration, so every pass starts at the beginning of the transit text.
    LineReader lines(MemorySource(transit));
    for (std::string_view line; lines.Next(line);) {
      benchmark::DoNotOptimize(line);
      ++count;
    }
  }
  // The count already spans every iteration, so it is the item total as it stands.
  state.SetItemsProcessed(count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(transit.size()));
}
BENCHMARK(BM_ReadLines);

void BM_ReadDataItems(benchmark::State& state) {
  const std::string& symbols = Day().symbolFile;
  std::int64_t count = 0;
  std::string item;
  for (auto _ : state) {
    DataItemReader reader(symbols);
    // Reading stops at the first status other than Ok, whatever it is.
    while (reader.ReadDataItem(item) == DataItemReader::Status::Ok) {
      benchmark::DoNotOptimize(item.data());
      ++count;
    }
  }
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_ReadDataItems);

}  // namespace
}  // namespace varnick::bench

BENCHMARK_MAIN();
