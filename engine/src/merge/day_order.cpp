#include "varnick/day_order.h"

#include <algorithm>
#include <map>

#include "ascii_case.h"
#include "day_check.h"
#include "last_update.h"
#include "open_file.h"
#include "places.h"
#include "session.h"
#include "update_run.h"
#include "varnick/file_system.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

std::optional<TransitDate> LastMergedDate(const Result<std::string>& lastMerged) {
  return lastMerged ? DateOfTransitName(*lastMerged) : std::nullopt;
}

// Whether the data folder holds at least one file (it may not exist yet).
Result<bool> HoldsDataFiles(Session& session) {
  if (session.data == kNoFile) return false;
  std::vector<std::string> names;
  if (std::error_code error = session.fs.ListIn(session.data, names)) {
    return Cannot("list", session.places.dataFolder, error);
  }
  for (const std::string& name : names) {
    FileInfo info;
    if (!session.fs.StatIn(session.data, name, info) && info.regular) return true;
  }
  return false;
}

// The names of the folder that are transit files by their name, by day; of
// one day the first name by byte order. Whether each can be read is for
// its merge to find out: a day that can't be read must stop a catch-up,
// not be passed over.
std::map<TransitDate, fs::path> TransitFilesByDate(const fs::path& folder, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::map<TransitDate, fs::path> byDate;
  for (const std::string& name : names) {
    const std::optional<TransitDate> date = DateOfTransitName(name);
    if (!date || byDate.contains(*date)) continue;
    byDate.emplace(*date, folder / PathFromText(name));
  }
  return byDate;
}

CatchUpPlan PlanIn(Session& session, const fs::path& folder) {
  CatchUpPlan plan;
  std::vector<std::string> names;
  if (std::error_code error = session.fs.List(folder, names)) {
    plan.status = CatchUpPlan::Status::FolderUnreadable;
    plan.cause = Cannot("list", folder, error).cause;
    return plan;
  }
  const Result<std::string> lastMerged = LastMergeThatCounts(session.fs, session.dorvane, session.places);
  const std::optional<TransitDate> last = LastMergedDate(lastMerged);
  if (lastMerged && !last) {
    plan.status = CatchUpPlan::Status::NoStartingPoint;
    plan.cause = "the last merged file \"" + *lastMerged + "\" is not named mmddyyyy.txt, so it is not known "
                 "which files are new; merge them by name";
    return plan;
  }
  if (!lastMerged) {
    const Result<bool> history = HoldsDataFiles(session);
    if (!history || *history) {
      plan.status = CatchUpPlan::Status::NoStartingPoint;
      plan.cause = !history ? history.error().cause
                            : lastMerged.error().cause + ", but " + session.places.dataFolder.string() +
                                  " already holds history, so it is not known which files are new; "
                                  "merge them by name";
      return plan;
    }
  }
  for (auto& [date, path] : TransitFilesByDate(folder, std::move(names))) {
    if (!last || date > *last) plan.files.push_back(std::move(path));
  }
  return plan;
}

}  // namespace

Result<std::vector<std::string>> OrderByDate(std::vector<std::string> paths) {
  std::vector<std::pair<TransitDate, std::string>> dated;
  for (std::string& path : paths) {
    const std::optional<TransitDate> date = DateOfStamp(DeriveDateStamp(path));
    if (!date) return Failure{path + ": the name does not end in a real date (mmddyyyy.txt)"};
    dated.emplace_back(*date, std::move(path));
  }
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ordered;
  for (auto& [date, path] : dated) ordered.push_back(std::move(path));
  return ordered;
}

// Only read, to ask before a merge: outside the merge lock, but through the
// same rules, and made again by the merge under the lock.
SequenceCheck CheckSequence(const EngineContext& context, std::string_view dateStamp) {
  FileSystem& fs = context.fs;
  const Result<Places> places = FindPlaces(fs, context.where);
  if (!places) return {};
  OpenFile dorvane(fs);
  if (fs.OpenFolder(places->dorvane, dorvane.handle)) return {};
  return CheckDayIn(fs, dorvane.handle, *places, dateStamp);
}

CatchUpPlan PlanCatchUp(const EngineContext& context, const fs::path& folder) {
  Session session(context.fs);
  if (Status opened = session.Open(context.where); !opened) {
    CatchUpPlan plan;
    plan.status = CatchUpPlan::Status::NoStartingPoint;
    plan.cause = opened.error().cause;
    return plan;
  }
  return PlanIn(session, folder);
}

static CatchUpResult CatchUpIn(const EngineContext& context, const fs::path& folder,
                               const CatchUpProgress& progress) {
  CatchUpResult result;
  Session session(context.fs);
  if (Status opened = session.Open(context.where, Session::WhenBusy::Fail, Session::DataFolder::MakeWhenMissing);
      !opened) {
    result.failure = UpdateResult{Outcome::Failed, opened.error().cause, {}, {}, {}, {}};
    return result;
  }
  result.notice = session.notice;
  session.notice.clear();  // told once, not by the first merge again
  result.plan = PlanIn(session, folder);
  const std::vector<fs::path>& files = result.plan.files;
  for (std::size_t i = 0; i < files.size() && result.plan.status == CatchUpPlan::Status::Ready; ++i) {
    const std::string path = files[i].string();
    if (progress.starting) progress.starting(files[i], i, files.size());
    const UpdateResult merged =
        RunUpdateIn(session, context.where, path, DeriveDateStamp(path), nullptr, UpdateOptions{});
    ++result.merged;
    const bool goOn = !progress.finished || progress.finished(files[i], merged);
    if (!merged.ok()) {
      result.failure = merged;
      break;
    }
    if (!goOn) break;
  }
  return result;
}

CatchUpResult CatchUp(const EngineContext& context, const fs::path& folder, const CatchUpProgress& progress) {
  try {
    return CatchUpIn(context, folder, progress);
  } catch (const std::bad_alloc&) {
    // Each merge is complete or rolled back by now, or by the next start.
    CatchUpResult result;
    result.failure = UpdateResult{Outcome::Failed, "there is not enough memory for this catch-up", {}, {}, {}, {}};
    return result;
  }
}

}  // namespace varnick
