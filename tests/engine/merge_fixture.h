// A merge with several symbols and data files, some existing (one under a
// name of different case), some new, and one symbol without rows, for the
// tests that cut a merge off or make its file operations fail.
#pragma once

#include <map>
#include <string>

#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"

namespace varnick::testing {

inline std::string MergeFixtureTransit() {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(100 + i);
    for (const char* symbol : {"ZB", "CL", "US", "ED"}) {
      text += TransitRow(symbol, n + "-16", n + "-01", n + "-8", n + "-31", "1520", "30211") + "\r\n";
    }
  }
  return text;
}

// Lays out the files under `where` and returns the transit file's path.
inline std::string WriteMergeFixture(const Locations& where) {
  WriteFile(where.SymbolFile(), "ZB\r\nCL\r\nUS\r\nNQ\r\nED\r\n");
  WriteFile(where.LastUpdateFile(), "08192000.txt\r\n");
  WriteFile(DataFilePath(where, "ZB"), "08/19/2000,1,2,3,4,5,6\r\n");
  WriteFile(where.DataFolder() / "cl.txt", "08/19/2000,7,8,9,10,11,12\r\n");
  const std::filesystem::path transit = where.driveC / "quotes" / "08202000.txt";
  WriteFile(transit, MergeFixtureTransit());
  return transit.string();
}

}  // namespace varnick::testing
