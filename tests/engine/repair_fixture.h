// A data folder whose histories need a repair: ZB with a blank line, a day
// merged twice, days out of order and no final line end; cl.txt (CL, under
// a name of other case) with a blank line; US that needs nothing. For the
// tests that repair, cut a repair off, or make its operations fail.
#pragma once

#include <string>

#include "test_files.h"
#include "varnick/engine.h"

namespace varnick::testing {

inline std::string RepairFixtureLine(const std::string& date, const std::string& close = "105.5") {
  return date + "," + close + "," + close + "," + close + "," + close + ",1520,30211";
}

inline void WriteRepairFixture(const Locations& where) {
  const auto line = [](const char* date) { return RepairFixtureLine(date) + "\r\n"; };
  WriteFile(where.SymbolFile(), "ZB\r\nCL\r\nUS\r\n");
  WriteFile(where.LastUpdateFile(), "08232000.txt\r\n");
  WriteFile(DataFilePath(where, "ZB"), line("08/17/2000") + "\r\n" + line("08/18/2000") + line("08/18/2000") +
                                           line("08/22/2000") + line("08/21/2000") + RepairFixtureLine("08/23/2000"));
  WriteFile(where.DataFolder() / "cl.txt", line("08/18/2000") + "\r\n" + line("08/21/2000"));
  WriteFile(DataFilePath(where, "US"), line("08/17/2000") + line("08/18/2000"));
}

// ZB and cl.txt as the repair leaves them.
inline std::string RepairedZb() {
  std::string bytes;
  for (const char* date : {"08/17/2000", "08/18/2000", "08/21/2000", "08/22/2000", "08/23/2000"}) {
    bytes += RepairFixtureLine(date) + "\r\n";
  }
  return bytes;
}
inline std::string RepairedCl() { return RepairFixtureLine("08/18/2000") + "\r\n" + RepairFixtureLine("08/21/2000") + "\r\n"; }

}  // namespace varnick::testing
