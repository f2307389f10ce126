// varnick-bench-generate: writes one benchmark case, a made-up trading day.
//
//   OUT/mmddyyyy.txt                  the transit file
//   OUT/root/Dorvane/DVSYMBOL.TXT     the symbol file
//   OUT/root/Dorvane/lastupd.txt      the last-update file
//   OUT/root/Dorvane/Datafile/*.txt   the data files before the merge
//   OUT/appends                       every data file's new bytes, for the floor
//
// and prints the transit file's path.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "write_file.h"

#include "market_day.h"

namespace fs = std::filesystem;
using varnick::bench::DayShape;

namespace {

// Printed on stderr, with exit 64, for an unknown argument, an option with no value after it, a
// second OUT, or no OUT.
constexpr std::string_view kUsage =
    "Usage: varnick-bench-generate [--seed N] [--rows N] [--symbols N] [--matching N]\n"
    "                              [--history N] [--new-histories] [--hot N [--hot-share P]] OUT\n"
    "  --rows N       rows of the transit file (default 32767, at most 32767)\n"
    "  --symbols N    distinct symbols in the transit file, and symbols in the\n"
    "                 symbol file (default 500)\n"
    "  --matching N   how many symbols of the symbol file have rows (default all)\n"
    "  --history N    lines already in each data file (default 8)\n"
    "  --new-histories  no data file yet: the merge creates every one\n"
    "  --hot N        N listed symbols carry most rows: the other symbols get one\n"
    "                 row each while the rest last (default 0: rows spread evenly)\n"
    "  --hot-share P  the percentage of rows the hot symbols carry (default 90)\n";

// Parses a whole decimal int and rejects trailing text: for "12x", stoi stops after two
// characters, so used is 2 and this throws. stoi itself throws when there are no digits or the
// value is out of int range. Ranges are checked later, by GenerateMarketDay.
int Count(std::string_view text) {
  std::size_t used = 0;
  const int value = std::stoi(std::string(text), &used);
  if (used != text.size()) throw std::invalid_argument("not a number: " + std::string(text));
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    DayShape shape;
    std::optional<fs::path> out;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // An option that needs a value but comes last fails the hasValue test and lands on the usage
      // branch instead of reading past argv.
      const bool hasValue = i + 1 < argc;
      if (arg == "--seed" && hasValue) {
        // Parsed by stoull directly, so unlike Count, trailing text after the digits is not
        // rejected.
        shape.seed = std::stoull(argv[++i]);
      } else if (arg == "--rows" && hasValue) {
        shape.rows = Count(argv[++i]);
      } else if (arg == "--symbols" && hasValue) {
        shape.symbols = Count(argv[++i]);
      } else if (arg == "--matching" && hasValue) {
        shape.matching = Count(argv[++i]);
      } else if (arg == "--history" && hasValue) {
        shape.historyLines = Count(argv[++i]);
      } else if (arg == "--new-histories") {
        shape.newHistories = true;
      } else if (arg == "--hot" && hasValue) {
        shape.hot = Count(argv[++i]);
      } else if (arg == "--hot-share" && hasValue) {
        shape.hotShare = Count(argv[++i]);
      } else if (!arg.starts_with("-") && !out) {
        out = fs::path(arg);
      } else {
        std::cerr << kUsage;
        return 64;
      }
    }
    if (!out) {
      std::cerr << kUsage;
      return 64;
    }

    // An impossible shape throws invalid_argument here, which the handler below turns into exit 1.
    const varnick::bench::MarketDay day = varnick::bench::GenerateMarketDay(shape);
    const std::string appends = varnick::bench::PreparedAppends(day);
    // The prepared file, headers included, must not be larger than the transit file; if it is,
    // this throws and the program exits with 1.
    if (appends.size() > day.transit.size()) throw std::logic_error("the new bytes outgrow the transit file");

    const fs::path dorvane = *out / "root" / "Dorvane";
    // Only OUT/root is cleared, so no data file from an earlier case survives into this one. Files
    // directly in OUT are not removed here.
    fs::remove_all(*out / "root");
    fs::create_directories(dorvane / "Datafile");
    WriteFile(*out / day.transitName, day.transit);
    WriteFile(dorvane / "DVSYMBOL.TXT", day.symbolFile);
    WriteFile(dorvane / "lastupd.txt", day.lastUpdate);
    for (const varnick::bench::DataFile& file : day.dataFiles) {
      // A file marked as not existing is left unwritten, so the merge must create it. The new
      // bytes go only to OUT/appends, never into the data files.
      if (file.exists) WriteFile(dorvane / "Datafile" / file.name, file.before);
    }
    WriteFile(*out / "appends", appends);
    // The transit path is the only thing on stdout, so a script can capture it and pass it on.
    std::cout << (*out / day.transitName).string() << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "varnick-bench-generate: " << error.what() << "\n";
    return 1;
  }
}
