// What a merge will write, worked out from the symbol file's text and the
// transit file's rows alone, before any data file is looked at: the records
// of each symbol, the data files they go to, the failure a symbol-by-symbol
// scan would meet first, and the one-line summary. No file is touched here.
//
// The records and their order are those of a scan of the whole transit file
// for each symbol of the symbol file in turn (for each symbol, in order,
// every matching row, in order), but the rows are read once, each symbol's
// rows are found through an index by key, and each data file gets all its
// records at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format_record.h"
#include "key_table.h"
#include "text_lines.h"
#include "varnick/transit_date.h"
#include "varnick/engine.h"
#include "varnick/result.h"

namespace varnick {

// The row counter is a 16-bit signed integer.
inline constexpr int kMostTransitRows = 32767;

class MergePlan {
 public:
  // Reads the symbols of the symbol file's text (without its byte-order
  // mark); records are dated from `dateStamp`. With `screenNewLines`, each
  // record is also screened for the check of the appended lines
  // (DataFile::linesPlain).
  MergePlan(std::string symbolText, std::string_view dateStamp, bool screenNewLines = false);
  MergePlan(const MergePlan&) = delete;
  MergePlan& operator=(const MergePlan&) = delete;

  // Takes the transit file's rows, converting those of the symbols. Fails
  // on a file that is not a transit file: more rows than the row counter
  // holds, a row over the line limit, UTF-16, or a read error (`path`
  // names it).
  Status Scan(LineReader& rows, const std::filesystem::path& path);

  // The failure that a symbol-by-symbol scan, appending as it goes, would
  // meet first: symbols in file order, and within a symbol its first row
  // before its file name.
  Status Check() const;

  // A data file the merge appends to. Symbols that differ only in case
  // share one, named as the first of them writes it.
  struct DataFile {
    std::string name;
    std::uint32_t firstSymbol = 0;  // its symbols' records: recordsOf_[firstSymbol, + symbolCount)
    std::uint32_t symbolCount = 0;
    std::uint64_t lineCount = 0;  // the lines its symbols add
    // Screened: its new lines are of one symbol, each reads back as a
    // record with nothing to report on its own, and none repeats the first;
    // unless the file's last day is this day or later, they have nothing to
    // report.
    bool linesPlain = false;
  };
  // The data files, in the symbol file order of their first symbol.
  const std::vector<DataFile>& DataFiles() const { return files_; }
  // The day of the new lines, when their date reads back as a day.
  const std::optional<TransitDate>& Day() const { return day_; }
  // Adds the new lines of `file` to `out`, as pieces to be written at once.
  void AddLines(const DataFile& file, std::vector<std::string_view>& out) const;
  // The same for names of data files that reach one file: the lines of all
  // their symbols, in symbol file order, as a scan symbol by symbol would
  // append them to that file.
  void AddLines(std::span<const DataFile* const> files, std::vector<std::string_view>& out) const;

  // What the merge did, in one line: "3 of 4 symbols merged, 1,520 lines;
  // no rows for XX".
  std::string Summary() const;

 private:
  // A distinct symbol that matched rows: its data file's new lines.
  struct SymbolRows {
    RecordStore::Chain records;
    int firstRow = 0;   // first matching row, counted from 1
    int failedRow = 0;  // first row that can't be converted; 0 when none
    std::uint32_t lineCount = 0;
    bool linesPlain = true;  // screened: as DataFile::linesPlain
  };
  // One item of the symbol file, where it stands in the file's text.
  struct SymbolEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t rows = KeyTable::kNone;  // its rows in rows_, once the scan is done
  };

  void ReadSymbols();
  void Take(std::string_view row, int number);
  void Screen(std::uint32_t index, std::string_view line, const TransitValues& values);
  void FindRows();
  void PlanDataFiles();
  std::string_view SymbolOf(const SymbolEntry& entry) const {
    return std::string_view(symbolText_).substr(entry.offset, entry.size);
  }
  const SymbolRows* RowsOf(const SymbolEntry& entry) const {
    return entry.rows == KeyTable::kNone ? nullptr : &rows_[entry.rows];
  }

  std::string symbolText_;
  DateParts date_;
  std::optional<TransitDate> day_;
  bool screenNewLines_ = false;
  std::vector<SymbolEntry> entries_;
  std::string symbolFileProblem_;
  KeyTable rowsByKey_;  // a key that can match -> its rows in rows_, once it has some
  std::vector<SymbolRows> rows_;
  std::vector<std::string> firstLines_;  // screened: of rows_
  std::unordered_map<std::uint32_t, std::string> failures_;  // of rows_ that can't be converted
  RecordStore records_;
  std::vector<DataFile> files_;
  std::vector<const RecordStore::Chain*> recordsOf_;  // of each data file's symbols, file after file
  std::vector<std::uint32_t> orderOf_;  // of recordsOf_: where its symbol stands among those with rows
};

}  // namespace varnick
