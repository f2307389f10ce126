#include "transit_calendar.h"

#include <algorithm>
#include <tuple>

#include "ascii_case.h"
#include "open_file.h"
#include "transit_lines.h"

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
  std::sort(names.begin(), names.end(),
            [](const DatedName& a, const DatedName& b) { return std::tie(a.date, a.name) < std::tie(b.date, b.name); });
  return names;
}

Result<std::vector<DataFileLines>> LinesOfDay(FileSystem& fs, const fs::path& path, const std::string& symbolText,
                                              std::string_view name) {
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) return Cannot("open", path, error);
  LineReader rows([&](char* buffer, std::size_t size, std::size_t& got) {
    return fs.Read(file.handle, buffer, size, got);
  });
  return DataFileLinesOf(rows, path, symbolText, DeriveDateStamp(name));
}

}  // namespace

Result<TransitCalendar> TransitCalendar::Read(FileSystem& fs, const fs::path& folder, const std::string& symbolText,
                                              const Notice& notice) {
  std::vector<std::string> listing;
  if (std::error_code error = fs.List(folder, listing)) return Cannot("list the transit folder", folder, error);
  TransitCalendar calendar;
  const std::vector<DatedName> names = TransitNames(listing);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const DatedName& day = names[i];
    if (i > 0 && names[i - 1].date == day.date) {
      if (notice) notice(day.name + ": left out: " + names[i - 1].name + " is of the same day");
      continue;
    }
    Result<std::vector<DataFileLines>> lines = LinesOfDay(fs, folder / PathFromText(day.name), symbolText, day.name);
    if (!lines) {
      if (notice) notice(day.name + ": left out: " + lines.error().cause);
      continue;
    }
    Day& kept = calendar.days_.emplace_back(Day{day.date, day.name, {}});
    for (DataFileLines& file : *lines) kept.linesOf.emplace(AsciiLower(file.name), std::move(file.lines));
  }
  return calendar;
}

std::vector<TransitDay> TransitCalendar::TakeDaysOf(std::string_view name) {
  const std::string key = AsciiLower(name);
  std::vector<TransitDay> days;
  days.reserve(days_.size());
  for (Day& day : days_) {
    TransitDay& out = days.emplace_back(TransitDay{day.date, day.name, {}});
    if (const auto found = day.linesOf.find(key); found != day.linesOf.end()) {
      out.lines = std::move(found->second);
      day.linesOf.erase(found);
    }
  }
  return days;
}

}  // namespace varnick
