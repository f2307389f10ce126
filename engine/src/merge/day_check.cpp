#include "day_check.h"

#include <optional>

#include "journal.h"
#include "last_update.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

// When the undo record is that of the merge that wrote the last-update
// file's `bytes` and that merge added no line: the item of the last-update
// file it replaced, or a failure when there was none. nullopt otherwise,
// and whenever the record can't be read: then the merge counts.
std::optional<Result<std::string>> ItemBeforeAnEmptyMerge(FileSystem& fs, FileHandle dorvane, const Places& places,
                                                          std::string_view bytes) {
  std::string text;
  if (ReadWholeFileIn(fs, dorvane, NameOf(places.undoRecord), Links::Refuse, text, kMostJournalBytes)) {
    return std::nullopt;
  }
  const Result<Journal> record = DecodeJournal(text, places.dorvane);
  if (!record || !AddedNoLine(*record) || record->lastUpdateAfter.empty() || record->lastUpdateAfter != bytes) {
    return std::nullopt;
  }
  if (!record->lastUpdateBefore) {
    return Failure{places.lastUpdate.string() + " names only a merge that added no line, and none was merged before it"};
  }
  return LastUpdateItem(*record->lastUpdateBefore, places.lastUpdate);
}

std::optional<TransitDate> LastMergedDate(const Result<std::string>& lastMerged) {
  return lastMerged ? DateOfTransitName(*lastMerged) : std::nullopt;
}

}  // namespace

SequenceCheck CompareWithLastMerged(const Result<std::string>& lastMerged, std::string_view dateStamp) {
  SequenceCheck check;
  if (lastMerged) check.lastMerged = *lastMerged;
  const std::optional<TransitDate> last = LastMergedDate(lastMerged);
  const std::optional<TransitDate> date = DateOfStamp(dateStamp);
  if (!last || !date || *date > *last) return check;
  check.sequence = *date == *last ? Sequence::SameDay : Sequence::Older;
  return check;
}

Result<std::string> LastMergeThatCounts(FileSystem& fs, FileHandle dorvane, const Places& places) {
  const Result<std::string> bytes = ReadLastUpdateBytes(fs, dorvane, places.lastUpdate);
  if (!bytes) return bytes.error();
  Result<std::string> item = LastUpdateItem(*bytes, places.lastUpdate);
  if (!item) return item;
  if (std::optional<Result<std::string>> before = ItemBeforeAnEmptyMerge(fs, dorvane, places, *bytes)) {
    return std::move(*before);
  }
  return item;
}

// The undo record is read only when the last-update file alone would
// refuse: most merges are of a new day.
SequenceCheck CheckDayIn(FileSystem& fs, FileHandle dorvane, const Places& places, std::string_view dateStamp) {
  const Result<std::string> bytes = ReadLastUpdateBytes(fs, dorvane, places.lastUpdate);
  const SequenceCheck check = CompareWithLastMerged(
      bytes ? LastUpdateItem(*bytes, places.lastUpdate) : Result<std::string>(bytes.error()), dateStamp);
  if (check.sequence == Sequence::Next) return check;
  if (std::optional<Result<std::string>> before = ItemBeforeAnEmptyMerge(fs, dorvane, places, *bytes)) {
    return CompareWithLastMerged(*before, dateStamp);
  }
  return check;
}

}  // namespace varnick
