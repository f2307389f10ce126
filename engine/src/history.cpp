/*
 * Turns mmddyyyy date stamps and transit file names into TransitDate values, orders paths by the
 * date in their names, compares a date with the last merged day, and plans which transit files a
 * catch-up merge takes. PlanCatchUp lists the folder, finds the places, then reads the last-update
 * file. It stops with NoStartingPoint when that file names no date, or when it can't be read but
 * the data folder already holds files. Otherwise it keeps one file per day, taking only days after
 * the last merged one, or every day when none was merged. The overloads without a FileSystem pass
 * RealFileSystem.
 */
#include "varnick/history.h"

#include <algorithm>
#include <map>

#include "ascii_case.h"
#include "last_update.h"
#include "places.h"
#include "varnick/file_system.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

// Accepts only ASCII digits, with no sign; an empty view gives 0. Callers pass pieces of two or
// four characters, so the value stays at most 9999.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1..12 to index the table; DateOfStamp checks this before calling.
int DaysInMonth(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A failed read and a name that is not a date both give nullopt; PlanCatchUp tells the two apart
// by testing lastMerged itself.
std::optional<TransitDate> LastMergedDate(const Result<std::string>& lastMerged) {
  return lastMerged ? DateOfTransitName(*lastMerged) : std::nullopt;
}

// Whether the data folder holds at least one file (it may not exist yet).
Result<bool> HoldsDataFiles(FileSystem& fs, const fs::path& folder) {
  FileInfo info;
  if (std::error_code error = fs.Stat(folder, info)) return Cannot("look at", folder, error);
  if (!info.exists) return false;
  std::vector<std::string> names;
  if (std::error_code error = fs.List(folder, names)) return Cannot("list", folder, error);
  for (const std::string& name : names) {
    // An entry whose stat fails, or that is a folder, does not count as history.
    if (!fs.Stat(folder / name, info) && info.regular) return true;
  }
  return false;
}

// The transit files of the folder by day; of one day the first name by
// byte order.
std::map<TransitDate, fs::path> TransitFilesByDate(FileSystem& fs, const fs::path& folder,
                                                   std::vector<std::string> names) {
  // Sorting makes the first name by byte order win for each day, so "01022024.TXT" comes before
  // "01022024.txt" because 'T' is a lower byte than 't'.
  std::sort(names.begin(), names.end());
  std::map<TransitDate, fs::path> byDate;
  for (const std::string& name : names) {
    const std::optional<TransitDate> date = DateOfTransitName(name);
    FileInfo info;
    if (!date || byDate.contains(*date)) continue;
    // A name that fails stat or is not a regular file leaves its day open for a later name of that
    // day.
    if (fs.Stat(folder / name, info) || !info.regular) continue;
    byDate.emplace(*date, folder / name);
  }
  return byDate;
}

}  // namespace

std::optional<TransitDate> DateOfStamp(std::string_view stamp) {
  if (stamp.size() != 8) return std::nullopt;
  const std::optional<int> month = Digits(stamp.substr(0, 2));
  const std::optional<int> day = Digits(stamp.substr(2, 2));
  const std::optional<int> year = Digits(stamp.substr(4, 4));
  // Year 0 is refused. For "02292023" the day check below fails because 2023 is not a leap year,
  // so February has 28 days.
  if (!month || !day || !year || *year == 0 || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > DaysInMonth(*month, *year)) return std::nullopt;
  return TransitDate{*year, *month, *day};
}

std::optional<TransitDate> DateOfTransitName(std::string_view fileName) {
  // Twelve characters: the eight-digit stamp plus ".txt", with the extension matched ignoring
  // case.
  if (fileName.size() != 12 || !EqualsIgnoringCase(fileName.substr(8), ".txt")) return std::nullopt;
  return DateOfStamp(fileName.substr(0, 8));
}

Result<std::vector<std::string>> OrderByDate(std::vector<std::string> paths) {
  std::vector<std::pair<TransitDate, std::string>> dated;
  for (std::string& path : paths) {
    const std::optional<TransitDate> date = DateOfStamp(DeriveDateStamp(path));
    // One undated path fails the whole ordering.
    if (!date) return Failure{path + ": the name does not end in a real date (mmddyyyy.txt)"};
    dated.emplace_back(*date, std::move(path));
  }
  // Stable, so paths of the same day keep the order they were given in.
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ordered;
  for (auto& [date, path] : dated) ordered.push_back(std::move(path));
  return ordered;
}

SequenceCheck CheckSequence(FileSystem& fs, const Locations& where, std::string_view dateStamp) {
  SequenceCheck check;
  const Result<std::string> lastMerged = ReadLastUpdate(fs, where);
  if (lastMerged) check.lastMerged = *lastMerged;
  const std::optional<TransitDate> last = LastMergedDate(lastMerged);
  const std::optional<TransitDate> date = DateOfStamp(dateStamp);
  // An unknown or later date leaves the sequence as constructed; only an equal or earlier date is
  // marked.
  if (!last || !date || *date > *last) return check;
  check.sequence = *date == *last ? Sequence::SameDay : Sequence::Older;
  return check;
}

SequenceCheck CheckSequence(const Locations& where, std::string_view dateStamp) {
  return CheckSequence(RealFileSystem(), where, dateStamp);
}

CatchUpPlan PlanCatchUp(FileSystem& fs, const Locations& where, const fs::path& folder) {
  CatchUpPlan plan;
  std::vector<std::string> names;
  if (std::error_code error = fs.List(folder, names)) {
    plan.status = CatchUpPlan::Status::FolderUnreadable;
    plan.cause = Cannot("list", folder, error).cause;
    return plan;
  }
  const Result<Places> places = FindPlaces(fs, where);
  if (!places) {
    plan.status = CatchUpPlan::Status::NoStartingPoint;
    plan.cause = places.error().cause;
    return plan;
  }
  const Result<std::string> lastMerged = ReadLastUpdate(fs, *places);
  const std::optional<TransitDate> last = LastMergedDate(lastMerged);
  // The file was read, but its content is not a transit file name.
  if (lastMerged && !last) {
    plan.status = CatchUpPlan::Status::NoStartingPoint;
    plan.cause = "the last merged file \"" + *lastMerged + "\" is not named mmddyyyy.txt, so it is not known "
                 "which files are new; merge them by name";
    return plan;
  }
  if (!lastMerged) {
    const Result<bool> history = HoldsDataFiles(fs, places->dataFolder);
    // With no last-update file, an empty or missing data folder means a fresh start, so every
    // transit file is new.
    if (!history || *history) {
      plan.status = CatchUpPlan::Status::NoStartingPoint;
      plan.cause = !history ? history.error().cause
                            : lastMerged.error().cause + ", but " + places->dataFolder.string() +
                                  " already holds history, so it is not known which files are new; "
                                  "merge them by name";
      return plan;
    }
  }
  for (auto& [date, path] : TransitFilesByDate(fs, folder, std::move(names))) {
    // With no last merged day, every dated file is taken, in date order from the map.
    if (!last || date > *last) plan.files.push_back(std::move(path));
  }
  return plan;
}

CatchUpPlan PlanCatchUp(const Locations& where, const fs::path& folder) {
  return PlanCatchUp(RealFileSystem(), where, folder);
}

}  // namespace varnick
