// A made-up but realistic trading day for the benchmarks: a transit file,
// the symbol file, the data files as they stood before the merge, and each
// data file's new bytes as a correct merge appends them. Everything follows
// from the seed.
//
// The new bytes are worked out from the generated quotes themselves, not by
// the engine, so comparing a merge with them checks the engine too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnick::bench {

struct DayShape {
  std::uint64_t seed = 1;
  int rows = 32767;     // rows of the transit file
  int symbols = 500;    // distinct symbols in the transit file (fewer when hot ones leave too few
                        // rows for the others); also the symbol file's length
  int matching = -1;    // how many listed symbols have rows; -1 for all of them
  int historyLines = 8; // lines already in each existing data file
  bool newHistories = false;  // no data file exists yet (a first merge)
  // Hot symbols: the first `hot` listed symbols take `hotShare` percent of
  // the rows; the other symbols get one row each while the rest of the rows
  // last (so with few rows left some get none), then any further rows.
  int hot = 0;
  int hotShare = 90;
};

struct DataFile {
  std::string name;      // file name inside the data folder
  std::string before;    // its content before the merge
  bool exists = true;    // false: the merge creates it
  std::string appended;  // the new bytes a merge appends; empty when it has no rows
};

struct MarketDay {
  std::string transitName;  // mmddyyyy.txt
  std::string transit;      // the transit file's bytes
  std::string symbolFile;   // one symbol per line, in processing order
  std::string lastUpdate;   // the last-update file before the merge
  std::vector<DataFile> dataFiles;  // in symbol file order
};

MarketDay GenerateMarketDay(const DayShape& shape);

// The one file that the floor reads: for every data file with new bytes,
// its name, a line feed, the byte count in decimal, a line feed, the bytes.
std::string PreparedAppends(const MarketDay& day);

}  // namespace varnick::bench
