/*
 * Works out a merge from the symbol file's text and the transit rows in three steps, which must
 * run in this order: the constructor records each symbol as an offset and size into symbolText_
 * and registers its key in rowsByKey_; Scan reads every row once and converts those whose key is
 * registered into per-symbol record chains in records_; FindRows and PlanDataFiles then link each
 * entry to its rows and group entries into data files by a case-blind key. Check, Summary,
 * DataFiles and AddLines only read the result, and all walk the entries in symbol file order.
 */
#include "merge_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "appended_check.h"
#include "ascii_case.h"
#include "byte_order_mark.h"
#include "convert_record.h"
#include "data_items.h"
#include "history_check_line.h"
#include "row_key.h"
#include "symbol_name.h"
#include "thousands.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

// The same without regard to ASCII case.
std::uint32_t KeyIgnoringCase(std::string_view text) {
  // Lowercases at most the first kRowKeyWidth characters and pads a shorter text with spaces, so
  // "ab" and "AB" give one key and characters past the width never count.
  char lower[kRowKeyWidth];
  for (std::size_t i = 0; i < kRowKeyWidth; ++i) lower[i] = i < text.size() ? AsciiLower(text[i]) : ' ';
  return RowKeyOf({lower, kRowKeyWidth});
}

// Counted(1, "symbol", "symbols") gives "1 symbol"; a count of 1520 gives "1,520 symbols".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return WithThousands(count) + ' ' + std::string(count == 1 ? one : many);
}

}  // namespace

MergePlan::MergePlan(std::string symbolText, std::string_view dateStamp, bool screenNewLines)
    : symbolText_(std::move(symbolText)), date_(SplitDateStamp(dateStamp)), screenNewLines_(screenNewLines) {
  TransitDate day;
  // day_ stays empty when the stamp's parts are not a real date; PlanDataFiles then marks no data
  // file linesPlain.
  if (ReadPlainDate(date_.month + '/' + date_.day + '/' + date_.year, day)) day_ = day;
  ReadSymbols();
}

void MergePlan::ReadSymbols() {
  const std::string& text = symbolText_;
  DataItemReader reader(text);
  // A symbol a line, as a rule, whichever line ends the file has.
  const auto lineEnds = std::max(std::count(text.begin(), text.end(), '\r'), std::count(text.begin(), text.end(), '\n'));
  entries_.reserve(static_cast<std::size_t>(lineEnds) + 1);
  std::string_view symbol;
  while (!reader.AtEnd()) {
    // Symbols before the unclosed quote are kept; Check reports the problem only after every
    // failure those symbols would meet.
    if (reader.ReadDataItem(symbol) == DataItemReader::Status::UnterminatedQuote) {
      symbolFileProblem_ = "symbol " + std::to_string(entries_.size() + 1) + " of the symbol file has no closing quote";
      break;
    }
    entries_.push_back({static_cast<std::uint32_t>(symbol.data() - text.data()),
                        static_cast<std::uint32_t>(symbol.size())});
  }
  // Sized for every entry, so duplicates and unmatchable symbols only leave room unused;
  // operator[] stores kNone, meaning the key can match but has no rows yet.
  rowsByKey_ = KeyTable(entries_.size());
  for (const SymbolEntry& entry : entries_) {
    if (const std::string_view symbol = SymbolOf(entry); CanMatchRows(symbol)) rowsByKey_[RowKeyOf(symbol)];
  }
}

Status MergePlan::Scan(LineReader& rows, const fs::path& path) {
  std::string_view row;
  int count = 0;
  while (rows.Next(row)) {
    // Tested before the count goes up, so 32767 rows pass and reading a 32768th fails.
    if (count == kMostTransitRows) return Failure{"transit file has more than 32767 rows"};
    ++count;
    if (count == 1) {
      const Result<std::size_t> mark = ByteOrderMarkLength(row);
      if (!mark) return Cannot("read", path, mark.error().cause);
      row.remove_prefix(*mark);
    }
    Take(row, count);
  }
  // count has not been raised for the row that was too long, hence the +1.
  if (rows.lineTooLong()) {
    return Cannot("read", path, "row " + std::to_string(count + 1) + " is longer than " +
                                    std::to_string(kMaxLineLength) + " characters");
  }
  if (rows.error()) return Cannot("read", path, rows.error());
  // Entries can be linked to rows and grouped into files only after the last row, since rows_
  // indices are handed out as rows first match.
  FindRows();
  PlanDataFiles();
  return {};
}

// Converts the row when its key is a symbol's; a symbol's rows after one
// that can't be converted are not needed.
void MergePlan::Take(std::string_view row, int number) {
  // Find rather than operator[]: a key no symbol registered is skipped without being added.
  std::uint32_t* index = rowsByKey_.Find(RowKeyOf(row));
  if (!index) return;
  if (*index == KeyTable::kNone) {
    *index = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back({});
    rows_.back().firstRow = number;
  }
  SymbolRows& rows = rows_[*index];
  if (rows.failedRow != 0) return;
  TransitValues values;
  if (const Result<void, ConvertFailure> converted = ConvertRecord(row, values); !converted) {
    rows.failedRow = number;
    failures_[*index] = "row " + std::to_string(number) + ": " + converted.error().Describe();
    return;
  }
  const std::string_view line = records_.Add(rows.records, date_, values);
  // Called before lineCount is raised, so Screen sees 0 on a symbol's first line.
  if (screenNewLines_) Screen(*index, line, values);
  ++rows.lineCount;
}

// What the check of the appended lines needs to know, found while the
// record is at hand.
void MergePlan::Screen(std::uint32_t index, std::string_view line, const TransitValues& values) {
  SymbolRows& rows = rows_[index];
  // Once cleared, linesPlain never turns true again for this symbol.
  if (!rows.linesPlain) return;
  if (rows.lineCount == 0) {
    if (firstLines_.size() <= index) firstLines_.resize(index + 1);
    firstLines_[index] = line;
  } else if (line == firstLines_[index]) {
    rows.linesPlain = false;
  }
  if (rows.linesPlain && !NewRecordIsPlain(values)) rows.linesPlain = false;
}

Status MergePlan::Check() const {
  for (const SymbolEntry& entry : entries_) {
    const SymbolRows* rows = RowsOf(entry);
    if (!rows) continue;
    const auto failure = [&] { return Failure{failures_.at(static_cast<std::uint32_t>(rows - rows_.data()))}; };
    // A failure on the symbol's first row comes before its file name check; a failure on a later
    // row, say row 9 after a first row 5, comes after it.
    if (rows->failedRow == rows->firstRow) return failure();
    if (Status name = CheckFileName(SymbolOf(entry)); !name) return name;
    if (rows->failedRow != 0) return failure();
  }
  if (!symbolFileProblem_.empty()) return Failure{symbolFileProblem_};
  return {};
}

// Each symbol's rows, looked up once for the checks, the files and the
// summary.
void MergePlan::FindRows() {
  for (SymbolEntry& entry : entries_) {
    const std::string_view symbol = SymbolOf(entry);
    if (!CanMatchRows(symbol)) continue;
    if (const std::uint32_t* index = rowsByKey_.Find(RowKeyOf(symbol))) entry.rows = *index;
  }
}

// One data file per key without regard to case; each file's symbols
// together, in symbol file order.
void MergePlan::PlanDataFiles() {
  // A symbol listed twice has two entries pointing at one SymbolRows, so both land in planned and
  // its lines are added twice, as a scan symbol by symbol would append them.
  KeyTable fileOf(rows_.size());
  std::vector<std::pair<std::uint32_t, const SymbolRows*>> planned;  // file, rows, in symbol file order
  planned.reserve(entries_.size());
  for (const SymbolEntry& entry : entries_) {
    const SymbolRows* rows = RowsOf(entry);
    if (!rows) continue;
    std::uint32_t& file = fileOf[KeyIgnoringCase(SymbolOf(entry))];
    if (file == KeyTable::kNone) {
      file = static_cast<std::uint32_t>(files_.size());
      files_.push_back({DataFileName(SymbolOf(entry))});
    }
    ++files_[file].symbolCount;
    planned.emplace_back(file, rows);
  }
  // Turns the counts into start offsets and resets symbolCount so it can serve as a fill cursor:
  // counts 2 and 1 give firstSymbol 0 and 2, and next ends at 3.
  std::uint32_t next = 0;
  for (DataFile& file : files_) {
    file.firstSymbol = next;
    next += file.symbolCount;
    file.symbolCount = 0;
  }
  recordsOf_.resize(next);
  orderOf_.resize(next);
  for (std::uint32_t order = 0; order < planned.size(); ++order) {
    const auto& [file, rows] = planned[order];
    DataFile& to = files_[file];
    to.lineCount += rows->lineCount;
    // Assigned for each symbol of the file, and true only while symbolCount is 0, so a file with a
    // second symbol entry always ends up false.
    to.linesPlain = screenNewLines_ && to.symbolCount == 0 && rows->linesPlain && day_.has_value();
    orderOf_[to.firstSymbol + to.symbolCount] = order;
    recordsOf_[to.firstSymbol + to.symbolCount++] = &rows->records;
  }
}

void MergePlan::AddLines(const DataFile& file, std::vector<std::string_view>& out) const {
  for (std::uint32_t i = 0; i < file.symbolCount; ++i) RecordStore::AddPieces(*recordsOf_[file.firstSymbol + i], out);
}

void MergePlan::AddLines(std::span<const DataFile* const> files, std::vector<std::string_view>& out) const {
  std::vector<std::uint32_t> symbols;  // of all the files, in symbol file order
  for (const DataFile* file : files) {
    for (std::uint32_t i = 0; i < file->symbolCount; ++i) symbols.push_back(file->firstSymbol + i);
  }
  // Interleaves the files' symbols back into symbol file order: symbols at orders 0 and 2 in one
  // file and 1 in another come out as 0, 1, 2.
  std::sort(symbols.begin(), symbols.end(), [this](std::uint32_t a, std::uint32_t b) { return orderOf_[a] < orderOf_[b]; });
  for (const std::uint32_t symbol : symbols) RecordStore::AddPieces(*recordsOf_[symbol], out);
}

std::string MergePlan::Summary() const {
  if (entries_.empty()) return "the symbol file lists no symbols";
  constexpr std::size_t kNamedAtMost = 10;
  std::size_t merged = 0;
  std::size_t lines = 0;
  std::size_t without = 0;
  std::string named;  // the first of those without rows
  for (const SymbolEntry& entry : entries_) {
    if (const SymbolRows* rows = RowsOf(entry)) {
      ++merged;
      lines += rows->lineCount;
    } else if (++without <= kNamedAtMost) {
      if (without > 1) named += ", ";
      const std::string_view symbol = SymbolOf(entry);
      named += symbol.empty() ? std::string_view("\"\"") : symbol;
    }
  }
  std::string out = WithThousands(merged) + " of " + Counted(entries_.size(), "symbol", "symbols") + " merged";
  // Returns before the line count, which would be 0 anyway.
  if (merged == 0) return out + ": no row of the transit file matched a symbol";
  out += ", " + Counted(lines, "line", "lines");
  if (without == 0) return out;
  out += "; no rows for " + named;
  if (without > kNamedAtMost) out += " and " + WithThousands(without - kNamedAtMost) + " more";
  return out;
}

}  // namespace varnick
