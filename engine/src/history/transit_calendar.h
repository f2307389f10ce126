// The days of a transit folder, as a check of the histories compares them:
// each transit file (mmddyyyy.txt) read once, and the lines its merge would
// write kept for each data file of the checked symbols.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "varnick/file_system.h"
#include "varnick/history_check.h"
#include "varnick/result.h"

namespace varnick {

class TransitCalendar {
 public:
  using Notice = std::function<void(std::string_view)>;

  // Reads the transit files of `folder`, keeping the lines of the data files
  // of `checked`. Each group of `oneFile` (data file names in lower case)
  // names data files that reach one file: the lines of all of them are that
  // file's, whichever of its names is asked for. Whether a day is usable is
  // decided as the merge decides it, for every symbol of `symbolText` (the
  // whole symbol file): a day that the merge would refuse (a row of any
  // listed symbol that can't be converted, a file that can't be read) is
  // left out, and `notice` told why; of several files of one day, the first
  // by name is taken. Fails when the folder can't be listed.
  static Result<TransitCalendar> Read(FileSystem& fs, const std::filesystem::path& folder,
                                      const std::string& symbolText, std::span<const std::string> checked,
                                      std::span<const std::vector<std::string>> oneFile, const Notice& notice);

  // Every day of the folder, with the lines it gives the data file `name`
  // (matched without regard to case; none when it gives it none). Hands
  // the lines over: ask once for each data file.
  std::vector<TransitDay> TakeDaysOf(std::string_view name);

  std::size_t days() const { return days_.size(); }

 private:
  struct Day {
    TransitDate date;
    std::string name;
    std::unordered_map<std::string, std::vector<std::string>> linesOf;  // data file name in lower case
    std::unordered_map<std::string, std::string> rowsOfOtherCase;      // the same; TransitDay::rowsOfOtherCase
  };
  // The key of a data file name in lower case: its own, or that of the
  // first name of its file.
  const std::string& KeyOf(const std::string& name) const {
    const auto first = firstNameOf_.find(name);
    return first == firstNameOf_.end() ? name : first->second;
  }

  std::vector<Day> days_;
  std::unordered_map<std::string, std::string> firstNameOf_;  // of the other names of a file
};

}  // namespace varnick
