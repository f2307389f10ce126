/*
 * Reads each dated transit file of a folder once, oldest first and one per date, keeping for each
 * day the lines its merge gives the data files of the checked symbols. The bytes read also feed an
 * OtherCaseRows, so rows that differ from a symbol only in case are noted on the same pass. Lines
 * are stored under the lower-case data file name, or under the first name of a shared file;
 * TakeDaysOf later moves one data file's lines out of every day.
 */
#include "transit_calendar.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "ascii_case.h"
#include "open_file.h"
#include "other_case_rows.h"
#include "transit_lines.h"
#include "varnick/engine.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

struct DatedName {
  TransitDate date;
  std::string name;
};

// The transit file names of a listing, oldest first; of one day, by name.
std::vector<DatedName> TransitNames(const std::vector<std::string>& listing) {
  std::vector<DatedName> names;
  for (const std::string& name : listing) {
    if (const std::optional<TransitDate> date = DateOfTransitName(name)) names.push_back({*date, name});
  }
  // Sorting by date, then name, puts files of one date together with the first by name ahead, the
  // one Read keeps.
  std::sort(names.begin(), names.end(),
            [](const DatedName& a, const DatedName& b) { return std::tie(a.date, a.name) < std::tie(b.date, b.name); });
  return names;
}

// The checked data files: each one's first symbol, by its name in lower
// case.
using CheckedFiles = std::unordered_map<std::string, std::string>;

CheckedFiles CheckedFilesOf(std::span<const std::string> checked) {
  CheckedFiles files;
  // When several checked symbols share a data file name, emplace keeps the first symbol.
  for (const std::string& symbol : checked) files.emplace(AsciiLower(DataFileName(symbol)), symbol);
  return files;
}

// The day's lines for the data files kept (names in lower case), and the
// rows of other case seen on the way.
Result<std::vector<DataFileLines>> LinesOfDay(FileSystem& fs, const fs::path& path, const std::string& symbolText,
                                              std::string_view name, const std::unordered_set<std::string>& kept,
                                              std::span<const std::vector<std::string>> oneFile,
                                              OtherCaseRows& otherCase) {
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) return Cannot("open", path, error);
  LineReader rows([&](char* buffer, std::size_t size, std::size_t& got) {
    const std::error_code error = fs.Read(file.handle, buffer, size, got);
    // Only bytes actually read reach the watcher; a read that gets zero bytes passes an empty
    // piece, which ends the last row.
    if (!error) otherCase.Watch({buffer, got});
    return error;
  });
  const auto keep = [&](std::string_view dataFile) { return kept.contains(AsciiLower(dataFile)); };
  return DataFileLinesOf(rows, path, symbolText, DeriveDateStamp(name), keep, oneFile);
}

}  // namespace

Result<TransitCalendar> TransitCalendar::Read(FileSystem& fs, const fs::path& folder, const std::string& symbolText,
                                              std::span<const std::string> checked,
                                              std::span<const std::vector<std::string>> oneFile,
                                              const Notice& notice) {
  std::vector<std::string> listing;
  // Only a listing failure fails the read; a day that can't be read is left out with a notice.
  if (std::error_code error = fs.List(folder, listing)) return Cannot("list the transit folder", folder, error);
  TransitCalendar calendar;
  const CheckedFiles files = CheckedFilesOf(checked);
  // A file of a checked data file is compared with the lines of all its
  // names, checked or not.
  std::unordered_set<std::string> keptNames;
  for (const auto& [name, symbol] : files) keptNames.insert(name);
  std::vector<std::vector<std::string>> sharedFiles;
  for (const std::vector<std::string>& names : oneFile) {
    // Groups holding no checked name are skipped, so their files are neither kept nor grouped.
    if (!std::any_of(names.begin(), names.end(), [&](const std::string& name) { return files.contains(name); })) {
      continue;
    }
    keptNames.insert(names.begin(), names.end());
    // Non-first names map to the first, the name DataFileLinesOf gives a group's lines.
    for (std::size_t i = 1; i < names.size(); ++i) calendar.firstNameOf_.emplace(names[i], names.front());
    sharedFiles.push_back(names);
  }
  const std::vector<DatedName> names = TransitNames(listing);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const DatedName& day = names[i];
    if (i > 0 && names[i - 1].date == day.date) {
      if (notice) notice(day.name + ": left out: " + names[i - 1].name + " is of the same day");
      continue;
    }
    // A new watcher each day, since other-case rows are recorded per day.
    OtherCaseRows otherCase(checked);
    Result<std::vector<DataFileLines>> lines =
        LinesOfDay(fs, folder / PathFromText(day.name), symbolText, day.name, keptNames, sharedFiles, otherCase);
    if (!lines) {
      if (notice) notice(day.name + ": left out: " + lines.error().cause);
      continue;
    }
    Day& kept = calendar.days_.emplace_back(Day{day.date, day.name, {}, {}});
    for (DataFileLines& file : *lines) kept.linesOf.emplace(AsciiLower(file.name), std::move(file.lines));
    for (const auto& [name, symbol] : files) {
      const std::string& key = calendar.KeyOf(name);
      const std::string_view rows = otherCase.Of(symbol);
      // Other-case rows are recorded only for a file that got no lines that day.
      if (!rows.empty() && !kept.linesOf.contains(key)) kept.rowsOfOtherCase.emplace(key, rows);
    }
  }
  return calendar;
}

std::vector<TransitDay> TransitCalendar::TakeDaysOf(std::string_view name) {
  const std::string key = KeyOf(AsciiLower(name));
  std::vector<TransitDay> days;
  days.reserve(days_.size());
  for (Day& day : days_) {
    // Every day gets an entry, with no lines when it gives this file none.
    TransitDay& out = days.emplace_back(TransitDay{day.date, day.name, {}, {}});
    if (const auto found = day.linesOf.find(key); found != day.linesOf.end()) {
      out.lines = std::move(found->second);
      // Erased after the move, so a second ask for this file, or for another name of the same
      // shared file, gets no lines.
      day.linesOf.erase(found);
    } else if (const auto other = day.rowsOfOtherCase.find(key); other != day.rowsOfOtherCase.end()) {
      out.rowsOfOtherCase = std::move(other->second);
      day.rowsOfOtherCase.erase(other);
    }
  }
  return days;
}

}  // namespace varnick
