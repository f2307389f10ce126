// The history checker's pass over one data file: each line is read back
// as a record and checked on its own, and the lines of each day together,
// against the day before and, when the transit folder is given, against
// what that day's transit file converts to. A day is every record of its
// date: a blank line or a line that is no record among them does not split
// it, and in a file out of date order the records of one date that stand
// apart are judged together, as the repair puts them back together.
#include "varnick/history_check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "history_check_line.h"

namespace varnick {
namespace {

// A line of the file: where it stands in the bytes, and its number.
struct LineRef {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t number = 0;
};

// A day of one record, as the jump rule looks at it.
struct DayClose {
  double close = 0;
  std::string_view text;
  std::string_view date;
  std::size_t line = 0;
};

// A close is taken for a misplaced decimal point when it is within this
// factor of ten or a hundred times (or a tenth or hundredth of) both
// neighbouring days' closes. A day's real move is a few percent, so it
// never comes near; a level change that stays (a new contract) has only one
// neighbour so far off.
constexpr double kJumpTolerance = 1.25;

// 1 for about ten times, 2 for about a hundred times, negative for a tenth
// or a hundredth; 0 for anything else.
int DecadeOf(double ratio) {
  constexpr std::pair<double, int> kFactors[] = {{10, 1}, {100, 2}, {0.1, -1}, {0.01, -2}};
  // Nearly every day's ratio lies above every range of a fraction and below
  // every range of a multiple: told in two comparisons.
  constexpr auto kBetween = [&] {
    std::pair<double, double> between{0, std::numeric_limits<double>::infinity()};
    for (const auto& [factor, code] : kFactors) {
      if (factor < 1) between.first = std::max(between.first, factor * kJumpTolerance);
      if (factor > 1) between.second = std::min(between.second, factor / kJumpTolerance);
    }
    return between;
  }();
  if (ratio > kBetween.first && ratio < kBetween.second) return 0;
  for (const auto& [factor, code] : kFactors) {
    if (ratio >= factor / kJumpTolerance && ratio <= factor * kJumpTolerance) return code;
  }
  return 0;
}

// A day as one number that orders days as TransitDate does.
std::int64_t DayNumber(const TransitDate& date) {
  return (static_cast<std::int64_t>(date.year) * 16 + date.month) * 32 + date.day;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// "line 4", "lines 4-5", or for lines that do not follow each other
// "lines 4-5, 7".
std::string LinesText(std::span<const LineRef> lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = at + 1;
    while (end < lines.size() && lines[end].number == lines[end - 1].number + 1) ++end;
    if (at != 0) text += ", ";
    text += std::to_string(lines[at].number);
    if (end - at > 1) {
      text += '-';
      text += std::to_string(lines[end - 1].number);
    }
    at = end;
  }
  return text;
}

std::string Rows(std::size_t count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); }

class HistoryChecker {
 public:
  HistoryChecker(std::string_view name, std::string_view bytes, const HistoryCheckOptions& options);
  HistoryCheck Run();

 private:
  void FinishWhole();
  void CheckLine(const LineRef& line);
  void CheckRecord(const HistoryRecord& record, const LineRef& line);
  bool CheckPrices(const HistoryRecord& record, std::size_t number);
  void CheckCounts(const HistoryRecord& record, std::size_t number);
  void StartBlock(const HistoryRecord& record, const LineRef& line);
  void FinishBlock();
  void FinishDay(std::span<const LineRef> lines, const TransitDate& date);
  void FinishDaysApart();
  std::size_t RepeatPeriod(std::span<const LineRef> lines) const;
  void ReportRepeats(std::span<const LineRef> lines, std::size_t period);
  void CompareWithTransit(std::span<const LineRef> lines, const TransitDay& day, std::size_t unique);
  void NextDayClose();
  void CheckMissedDays();
  const TransitDay* TransitDayOf(const TransitDate& date) const;

  void Add(std::size_t line, std::string_view date, FindingKind kind, std::string detail) {
    result_.findings.push_back({std::string(name_), line, std::string(date), SeverityOf(kind), kind, std::move(detail)});
  }
  std::string_view Text(const LineRef& line) const { return bytes_.substr(line.offset, line.size); }

  std::string_view name_;
  std::string_view bytes_;
  const HistoryCheckOptions& options_;
  HistoryCheck result_;
  HistoryRecord record_;
  std::string why_;
  std::vector<const TransitDay*> transitByDate_;

  std::int64_t lastDay_ = std::numeric_limits<std::int64_t>::min();  // of the record before
  // A record was earlier than the one before: the records of one date may
  // stand apart, and the days are judged once the whole file is read.
  bool daysApart_ = false;
  std::set<std::int64_t> reportedAfterLastMerged_;
  std::int64_t lastMergedDay_;
  std::string_view lastDateText_;
  std::size_t lastDateLine_ = 0;
  std::string_view lastLineDate_;  // of the file's last line, when it is a record

  // The day being read (its records so far, the lines between them that
  // are blank or no record left out): its lines, its date, and its close
  // when it has one record that the jump rule can use.
  std::vector<LineRef> block_;
  TransitDate blockDate_;
  std::int64_t blockDay_ = 0;
  std::optional<DayClose> blockClose_;
  // The days before it, for the jump rule.
  std::optional<DayClose> before_;
  std::optional<DayClose> middle_;
  // Each day's date and first line, for the missed days.
  std::vector<std::pair<TransitDate, std::size_t>> days_;
};

HistoryChecker::HistoryChecker(std::string_view name, std::string_view bytes, const HistoryCheckOptions& options)
    : name_(name),
      bytes_(bytes),
      options_(options),
      lastMergedDay_(options.lastMerged ? DayNumber(*options.lastMerged) : std::numeric_limits<std::int64_t>::max()) {
  transitByDate_.reserve(options.transitDays.size());
  for (const TransitDay& day : options.transitDays) transitByDate_.push_back(&day);
  std::stable_sort(transitByDate_.begin(), transitByDate_.end(),
                   [](const TransitDay* a, const TransitDay* b) { return a->date < b->date; });
}

HistoryCheck HistoryChecker::Run() {
  // The bytes are at hand already: each line is looked at where it stands,
  // ended as every text is split into lines (text_lines.h), and none is too
  // long to look at. A line of the form the merge writes is read and ended
  // in one pass; any other is ended by FindLineEnd.
  const char* const begin = bytes_.data();
  const char* const end = begin + bytes_.size();
  for (const char* at = begin; at != end;) {
    const std::size_t offset = static_cast<std::size_t>(at - begin);
    const char* lineEnd = ReadPlainLine(at, end, record_);
    if (lineEnd != nullptr) {
      const LineRef line{offset, static_cast<std::size_t>(lineEnd - at), ++result_.lines};
      lastLineDate_ = record_.dateText;
      CheckRecord(record_, line);
    } else {
      lineEnd = FindLineEnd(at, end);
      if (lineEnd == nullptr) lineEnd = end;
      CheckLine(LineRef{offset, static_cast<std::size_t>(lineEnd - at), ++result_.lines});
    }
    at = lineEnd + LineEndSize(bytes_, static_cast<std::size_t>(lineEnd - begin));
    if (result_.findings.size() >= options_.mostFindings) break;
  }
  if (result_.findings.size() >= options_.mostFindings) {
    Add(result_.lines, {}, FindingKind::CheckStopped,
        "stopped after " + std::to_string(result_.findings.size()) + " findings: the lines after line " +
            std::to_string(result_.lines) + " were not checked");
  } else {
    FinishWhole();
  }
  // A missed day points at the line it would stand before, so it comes
  // first there.
  const auto place = [](const Finding& f) { return std::pair{f.line, f.kind != FindingKind::MissedDay}; };
  std::stable_sort(result_.findings.begin(), result_.findings.end(),
                   [&](const Finding& a, const Finding& b) { return place(a) < place(b); });
  return std::move(result_);
}

// What can only be told at the end of the file.
void HistoryChecker::FinishWhole() {
  FinishBlock();
  if (daysApart_) FinishDaysApart();
  if (!bytes_.empty() && bytes_.back() != '\r' && bytes_.back() != '\n') {
    Add(result_.lines, lastLineDate_, FindingKind::NoFinalLineEnd, "the last line has no line end");
  }
  CheckMissedDays();
}

void HistoryChecker::CheckLine(const LineRef& line) {
  const std::string_view text = Text(line);
  lastLineDate_ = {};
  if (IsBlank(text)) {
    Add(line.number, {}, FindingKind::BlankLine, "blank line");
    return;
  }
  if (!ParseHistoryLine(text, record_, why_)) {
    const std::string_view first = text.substr(0, text.find(','));
    Add(line.number, first.size() <= 10 ? first : std::string_view{}, FindingKind::NotARecord, std::move(why_));
    return;
  }
  lastLineDate_ = record_.dateText;
  CheckRecord(record_, line);
}

void HistoryChecker::CheckRecord(const HistoryRecord& record, const LineRef& line) {
  const std::int64_t day = DayNumber(record.date);
  if (block_.empty() || day != blockDay_) {
    FinishBlock();
    StartBlock(record, line);
  }
  if (day < lastDay_) {
    daysApart_ = true;
    Add(line.number, record.dateText, FindingKind::OutOfOrder,
        std::string(record.dateText) + " after " + std::string(lastDateText_) + " (line " +
            std::to_string(lastDateLine_) + ")");
  }
  lastDay_ = day;
  lastDateText_ = record.dateText;
  lastDateLine_ = line.number;
  block_.push_back(line);
  const bool pricesUsable = CheckPrices(record, line.number);
  CheckCounts(record, line.number);
  if (block_.size() == 1 && pricesUsable && record.values[HistoryRecord::kClose] > 0) {
    blockClose_ = DayClose{record.values[HistoryRecord::kClose], record.texts[HistoryRecord::kClose],
                           record.dateText, line.number};
  }
}

void HistoryChecker::StartBlock(const HistoryRecord& record, const LineRef& line) {
  blockDate_ = record.date;
  blockDay_ = DayNumber(record.date);
  blockClose_.reset();
  if (blockDay_ > lastMergedDay_ && reportedAfterLastMerged_.insert(blockDay_).second) {
    Add(line.number, record.dateText, FindingKind::AfterLastMerged,
        std::string(record.dateText) + " is after the last merged day, " + DateText(*options_.lastMerged));
  }
  if (!options_.transitDays.empty()) days_.emplace_back(record.date, line.number);
}

// The bad prints of one line; false when its prices are no use to compare
// with other days.
bool HistoryChecker::CheckPrices(const HistoryRecord& record, std::size_t number) {
  if (PricesInOrder(record.values)) return true;
  const auto price = [&](int field) { return record.values[static_cast<std::size_t>(field)]; };
  const auto named = [&](int field) {
    const auto f = static_cast<HistoryRecord::Field>(field);
    return std::string(FieldName(f)) + " " + std::string(record.texts[static_cast<std::size_t>(f)]);
  };
  for (int field = HistoryRecord::kOpen; field <= HistoryRecord::kClose; ++field) {
    if (price(field) == 0) {
      Add(number, record.dateText, FindingKind::ZeroPrice, named(field) + " is zero");
      return false;
    }
  }
  const bool ordered = price(HistoryRecord::kHigh) >= price(HistoryRecord::kLow);
  if (!ordered) {
    Add(number, record.dateText, FindingKind::HighBelowLow,
        named(HistoryRecord::kHigh) + " is below " + named(HistoryRecord::kLow));
  }
  for (const int field : {HistoryRecord::kOpen, HistoryRecord::kClose}) {
    if (ordered && (price(field) < price(HistoryRecord::kLow) || price(field) > price(HistoryRecord::kHigh))) {
      Add(number, record.dateText, FindingKind::OutsideRange,
          named(field) + " is outside low..high " + std::string(record.texts[HistoryRecord::kLow]) + ".." +
              std::string(record.texts[HistoryRecord::kHigh]));
    }
  }
  for (int field = HistoryRecord::kOpen; field <= HistoryRecord::kClose; ++field) {
    if (price(field) < 0) {
      Add(number, record.dateText, FindingKind::NegativePrice, named(field) + " is negative");
      break;
    }
  }
  return ordered;
}

void HistoryChecker::CheckCounts(const HistoryRecord& record, std::size_t number) {
  constexpr std::pair<HistoryRecord::Field, FindingKind> kCounts[] = {
      {HistoryRecord::kVolume, FindingKind::NegativeVolume},
      {HistoryRecord::kOpenInterest, FindingKind::NegativeOpenInterest}};
  if (CountsNotNegative(record.values)) return;
  for (const auto& [field, kind] : kCounts) {
    if (record.values[field] < 0) {
      Add(number, record.dateText, kind,
          std::string(FieldName(field)) + " " + std::string(record.texts[field]) + " is negative");
    }
  }
}

void HistoryChecker::FinishBlock() {
  if (block_.empty()) return;
  if (!daysApart_) FinishDay(block_, blockDate_);
  if (block_.size() == 1) {
    NextDayClose();
  } else {
    before_.reset();  // a day of several rows has no one close to compare
    middle_.reset();
  }
  block_.clear();
}

// A whole day's records, in file order: repeats, and what its transit file
// gives.
void HistoryChecker::FinishDay(std::span<const LineRef> lines, const TransitDate& date) {
  const TransitDay* day = TransitDayOf(date);
  const bool asTransit = day && day->lines.size() == lines.size() &&
                         std::equal(lines.begin(), lines.end(), day->lines.begin(),
                                    [this](const LineRef& line, const std::string& expected) {
                                      return Text(line) == expected;
                                    });
  if (asTransit) return;
  std::size_t unique = lines.size();
  if (const std::size_t period = RepeatPeriod(lines); period < lines.size()) {
    ReportRepeats(lines, period);
    unique = period;
  }
  if (day) CompareWithTransit(lines, *day, unique);
}

// In a file out of date order the days were judged piece by piece as they
// came: they are judged again whole, each of every record of its date.
void HistoryChecker::FinishDaysApart() {
  std::erase_if(result_.findings, [](const Finding& f) {
    return f.kind == FindingKind::DuplicateDay || f.kind == FindingKind::DiffersFromTransit;
  });
  struct Dated {
    std::int64_t day;
    TransitDate date;
    LineRef line;
  };
  std::vector<Dated> records;
  std::size_t number = 0;
  for (LineSplitter split(bytes_);;) {
    const std::size_t offset = split.offset();
    TextLine line;
    if (!split.Next(line)) break;
    ++number;
    if (ParseHistoryLine(line.text, record_, why_)) {
      records.push_back({DayNumber(record_.date), record_.date, {offset, line.text.size(), number}});
    }
  }
  std::stable_sort(records.begin(), records.end(), [](const Dated& a, const Dated& b) { return a.day < b.day; });
  std::vector<LineRef> lines;
  for (std::size_t at = 0; at < records.size();) {
    lines.clear();
    std::size_t end = at;
    for (; end < records.size() && records[end].day == records[at].day; ++end) lines.push_back(records[end].line);
    FinishDay(lines, records[at].date);
    at = end;
  }
}

// The shortest run of lines whose repeats make up the whole day; the
// day's size when there is none.
std::size_t HistoryChecker::RepeatPeriod(std::span<const LineRef> lines) const {
  const std::size_t size = lines.size();
  for (std::size_t period = 1; period <= size / 2; ++period) {
    if (size % period != 0) continue;
    std::size_t at = period;
    while (at < size && Text(lines[at]) == Text(lines[at - period])) ++at;
    if (at == size) return period;
  }
  return size;
}

// Each repeat of the day's first `period` lines. A repeat whose lines do
// not follow each other (a blank line, a line that is no record or another
// day between them) is one finding for each run of them, so that the lines
// each names are the repeat's alone.
void HistoryChecker::ReportRepeats(std::span<const LineRef> lines, std::size_t period) {
  const std::string original = LinesText(lines.first(period));
  const std::string_view date = Text(lines.front()).substr(0, 10);
  for (std::size_t start = period; start < lines.size(); start += period) {
    const std::span<const LineRef> repeat = lines.subspan(start, period);
    const std::string detail = std::string(date) + " (" + LinesText(repeat) + ") repeats " + original;
    for (std::size_t at = 0; at < repeat.size();) {
      std::size_t end = at + 1;
      while (end < repeat.size() && repeat[end].number == repeat[end - 1].number + 1) ++end;
      Add(repeat[end - 1].number, date, FindingKind::DuplicateDay, detail);
      result_.findings.back().firstLine = repeat[at].number;
      at = end;
    }
  }
}

void HistoryChecker::CompareWithTransit(std::span<const LineRef> lines, const TransitDay& day, std::size_t unique) {
  const std::string_view date = Text(lines.front()).substr(0, 10);
  if (day.lines.empty()) {
    std::string detail = day.name + " has no row for this day";
    if (!day.rowsOfOtherCase.empty()) {
      detail += ", only rows of \"" + day.rowsOfOtherCase + "\": symbols match rows in exact case";
    }
    Add(lines.front().number, date, FindingKind::DiffersFromTransit, std::move(detail));
    return;
  }
  const std::size_t common = std::min(unique, day.lines.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (Text(lines[i]) != day.lines[i]) {
      Add(lines[i].number, date, FindingKind::DiffersFromTransit, day.name + " gives " + Excerpt(day.lines[i], 80));
    }
  }
  for (std::size_t i = common; i < unique; ++i) {
    Add(lines[i].number, date, FindingKind::DiffersFromTransit,
        day.name + " has " + Rows(day.lines.size()) + " for this day, this is line " + std::to_string(i + 1) +
            " of it");
  }
  if (unique < day.lines.size()) {
    Add(lines[unique - 1].number, date, FindingKind::DiffersFromTransit,
        day.name + " has " + Rows(day.lines.size()) + " for this day, the history " + std::to_string(unique));
  }
}

// A day of one record has ended: the day before it can now be judged
// against both its neighbours.
void HistoryChecker::NextDayClose() {
  if (!blockClose_) return;  // no usable close: the days around it are neighbours
  const DayClose& next = *blockClose_;
  if (before_ && middle_) {
    const int up = DecadeOf(middle_->close / before_->close);
    if (up != 0 && up == DecadeOf(middle_->close / next.close)) {
      Add(middle_->line, middle_->date, FindingKind::Jump,
          "close " + std::string(middle_->text) + " between " + std::string(before_->text) + " and " +
              std::string(next.text) + (up == 1 || up == -1 ? " (x10?)" : " (x100?)"));
    }
  }
  before_ = middle_;
  middle_ = next;
}

// Days with rows in the transit folder but no line here, between the
// history's first day and the last merged day (or its own last day): days
// before the first are from before the symbol was followed.
void HistoryChecker::CheckMissedDays() {
  if (days_.empty()) return;
  std::stable_sort(days_.begin(), days_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const TransitDate first = days_.front().first;
  const TransitDate last = options_.lastMerged ? *options_.lastMerged : days_.back().first;
  for (const TransitDay* day : transitByDate_) {
    if (day->lines.empty() || day->date < first || day->date > last) continue;
    const auto later = std::lower_bound(days_.begin(), days_.end(), day->date,
                                        [](const auto& entry, const TransitDate& date) { return entry.first < date; });
    if (later != days_.end() && later->first == day->date) continue;
    const std::size_t line = later == days_.end() ? result_.lines : later->second;
    const std::string date = DateText(day->date);
    Add(line, date, FindingKind::MissedDay,
        "no line of " + date + ", though " + day->name + " has " + Rows(day->lines.size()) + " for it");
  }
}

const TransitDay* HistoryChecker::TransitDayOf(const TransitDate& date) const {
  if (transitByDate_.empty()) return nullptr;
  const auto found = std::lower_bound(transitByDate_.begin(), transitByDate_.end(), date,
                                      [](const TransitDay* day, const TransitDate& d) { return day->date < d; });
  return found != transitByDate_.end() && (*found)->date == date ? *found : nullptr;
}

}  // namespace

HistoryCheck CheckHistory(std::string_view name, std::string_view bytes, const HistoryCheckOptions& options) {
  return HistoryChecker(name, bytes, options).Run();
}

}  // namespace varnick
