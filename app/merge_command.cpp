#include "merge_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "merge_help.h"
#include "repair_command.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/day_order.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 2;
constexpr int kExitRefused = 3;
constexpr int kExitUsage = 64;   // EX_USAGE
constexpr int kExitOutput = 74;  // EX_IOERR

constexpr std::string_view kNothingToMerge = "Nothing to merge";
constexpr std::string_view kUndoCompleted = "Undo completed";
constexpr std::string_view kNothingToUndo = "Nothing to undo";
constexpr std::string_view kNotUndone = "Not undone";
constexpr std::string_view kUndoFailed = "Undo failed";

struct Options {
  std::string root;
  bool rootGiven = false;
  std::vector<std::string> transits;
  std::string catchUpFolder;
  bool catchUp = false;
  bool again = false;
  bool quiet = false;
  bool undo = false;
  bool check = false;
  bool repair = false;  // --repair [--dry-run]
  bool dryRun = false;
  std::string transitFolder;  // --check or --repair, --transit
  std::string format = "text";
  std::string report;  // --check --report
  std::string wait;    // --wait SECONDS, as given
  std::chrono::seconds waitBound{0};
};

// The longest wait for another merge that --wait takes: a day.
constexpr long kLongestWait = 86400;

// Standard output, remembering the first write that failed. Its lines, like
// those on standard error, may hold names from files: their control bytes
// are shown escaped.
class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream) {}
  void Line(std::string_view text) {
    errno = 0;
    stream_ << PrintableText(text) << std::endl;
    if (!stream_ && !failed_) failed_ = errno ? errno : EIO;
  }
  void Text(std::string_view text) {
    errno = 0;
    stream_ << text;
    if (!stream_ && !failed_) failed_ = errno ? errno : EIO;
  }
  // Flushes what is left; true when all output was written.
  bool Finish() {
    errno = 0;
    stream_.flush();
    if (!stream_ && !failed_) failed_ = errno ? errno : EIO;
    return failed_ == 0;
  }
  bool failed() const { return failed_ != 0; }
  // For writers of their own; Finish sees what failed.
  std::ostream& stream() { return stream_; }
  int error() const { return failed_; }

 private:
  std::ostream& stream_;
  int failed_ = 0;
};

// The last component of a path as typed, in either form.
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int ExitStatus(Outcome outcome) {
  switch (outcome) {
    case Outcome::Completed: return 0;
    case Outcome::SymbolFileNotFound: return 1;
    case Outcome::Failed: return 2;
    case Outcome::AlreadyMerged:
    case Outcome::OlderThanLast: return kExitRefused;
  }
  return 2;
}

bool Refused(const UpdateResult& result) {
  return result.outcome == Outcome::AlreadyMerged || result.outcome == Outcome::OlderThanLast;
}

// CLI11 reads "--root=" as "--root" and takes the next argument as its value.
bool HasEmptyRootValue(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--root=") return true;
  }
  return false;
}

// One run of the command.
class MergeCommand {
 public:
  MergeCommand(std::ostream& out, std::ostream& err, const MergeCommandWorld& world)
      : out_(out), err_(err), world_(world) {}

  int Run(std::span<const std::string> arguments);
  Output& out() { return out_; }
  void Say(std::string_view text) { SayAs("varnick-merge: ", text); }

 private:
  void SayAs(std::string_view prefix, std::string_view text) {
    err_ << prefix << PrintableText(text) << std::endl;
  }
  // A line on one transit file's merge: it begins with the file's name, so
  // that a log tells which day each line is about.
  void SayAbout(std::string_view transit, std::string_view text) {
    Say(std::string(FileName(transit)) + ": " + std::string(text));
  }
  void ShowProgress(std::size_t i, std::size_t count, std::string_view transit) {
    if (world_.showProgress) {
      SayAs("", std::string(FileName(transit)) + ": merging " + std::to_string(i + 1) + " of " +
                    std::to_string(count));
    }
  }
  int UsageError(std::string_view what) {
    Say(what);
    err_ << "Try 'varnick-merge --help' for more information.\n";
    return kExitUsage;
  }

  std::optional<int> Parse(std::span<const std::string> arguments);
  std::optional<int> CheckCheckOptions(const CLI::App& app);
  std::optional<int> ParseWithCli(std::span<const std::string> arguments, CLI::App& app);
  std::optional<int> Expand(std::string& typed);
  std::optional<int> ExpandTypedPaths();
  Result<fs::path> DriveC();
  int Tell(const UpdateResult& result, std::string_view transit);
  void SayRefused(const UpdateResult& result, std::string_view transit);
  int MergeAll(const EngineContext& context, const std::vector<std::string>& transits);
  int CatchUp(const EngineContext& context);
  int TellPlan(const EngineContext& context, const CatchUpResult& result, int status);
  int Undo(const EngineContext& context);
  int Check();
  int Repair();
  std::optional<int> ParseWait();
  EngineContext Context(const fs::path& driveC);

  Output out_;
  std::ostream& err_;
  const MergeCommandWorld& world_;
  Options options_;
  std::optional<Result<fs::path>> home_;
  std::optional<LockWaitingFileSystem> waitingFs_;
};

void DescribeOptions(CLI::App& app, Options& options) {
  app.set_help_flag("--help");
  app.set_version_flag("--version", "varnick-merge " VARNICK_VERSION);
  app.add_option("--root", options.root)->type_name("DIR");
  CLI::Option* catchUp = app.add_option("--catch-up", options.catchUpFolder)->type_name("FOLDER");
  CLI::Option* again = app.add_flag("--again", options.again);
  app.add_flag("--quiet", options.quiet);
  CLI::Option* undo = app.add_flag("--undo", options.undo);
  CLI::Option* check = app.add_flag("--check", options.check);
  app.add_option("--transit", options.transitFolder)->type_name("FOLDER");
  app.add_option("--format", options.format)->type_name("text|json");
  app.add_option("--report", options.report)->type_name("FILE");
  app.add_option("--wait", options.wait)->type_name("SECONDS");
  CLI::Option* transits = app.add_option("TRANSIT", options.transits);  // SYMBOL with --check
  catchUp->excludes(transits)->excludes(again);
  undo->excludes(transits)->excludes(again)->excludes(catchUp);
  check->excludes(again)->excludes(catchUp)->excludes(undo)->excludes("--quiet");
  CLI::Option* repair = app.add_flag("--repair", options.repair);
  app.add_flag("--dry-run", options.dryRun);
  repair->excludes(again)->excludes(catchUp)->excludes(undo)->excludes("--quiet");
  repair->excludes(check)->excludes("--format");
  app.allow_extras();  // an unknown option is told below, by name
}

std::optional<int> MergeCommand::ParseWithCli(std::span<const std::string> arguments, CLI::App& app) {
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out_.Text(kMergeCommandHelp);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    out_.Line(version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    return UsageError(error.what());
  }
  std::vector<std::string> extras = app.remaining();
  std::erase(extras, "--");  // the end of the options, which CLI11 hands back among the extras
  if (extras.empty()) return std::nullopt;
  const std::string& first = extras.front();
  return UsageError((first.starts_with('-') ? "unknown option " : "unexpected argument ") + first);
}

// Parses the command line; a status to end with, or nullopt to go on.
std::optional<int> MergeCommand::Parse(std::span<const std::string> arguments) {
  constexpr std::string_view kEmptyRoot = "--root needs a folder, not an empty name";
  if (HasEmptyRootValue(arguments)) return UsageError(kEmptyRoot);
  CLI::App app("", "varnick-merge");
  DescribeOptions(app, options_);
  if (const std::optional<int> status = ParseWithCli(arguments, app)) return status;
  options_.rootGiven = app.count("--root") > 0;
  options_.catchUp = app.count("--catch-up") > 0;
  if (options_.rootGiven && options_.root.empty()) return UsageError(kEmptyRoot);
  if (options_.catchUp && options_.catchUpFolder.empty()) return UsageError("--catch-up needs a folder");
  if (std::optional<int> status = CheckCheckOptions(app)) return status;
  if (app.count("--wait") > 0) {
    if (std::optional<int> status = ParseWait()) return status;
  }
  if (!options_.catchUp && !options_.undo && !options_.check && !options_.repair && options_.transits.empty()) {
    return UsageError("no transit file given");
  }
  return ExpandTypedPaths();
}

// --transit, --format and --report belong to --check, --transit and --dry-run to --repair.
std::optional<int> MergeCommand::CheckCheckOptions(const CLI::App& app) {
  const bool transitGiven = app.count("--transit") > 0;
  if (options_.dryRun && !options_.repair) return UsageError("--dry-run goes with --repair");
  if (!options_.check && ((transitGiven && !options_.repair) || app.count("--format") > 0)) {
    return UsageError("--transit and --format go with --check");
  }
  if (!options_.check && app.count("--report") > 0) return UsageError("--report goes with --check");
  if (app.count("--report") > 0 && options_.report.empty()) return UsageError("--report needs a file");
  if (transitGiven && options_.transitFolder.empty()) return UsageError("--transit needs a folder");
  if (options_.format != "text" && options_.format != "json") return UsageError("--format is text or json");
  return std::nullopt;
}

// --wait SECONDS: a whole number of seconds, at most a day.
std::optional<int> MergeCommand::ParseWait() {
  long seconds = -1;
  const char* end = options_.wait.data() + options_.wait.size();
  const auto [stop, error] = std::from_chars(options_.wait.data(), end, seconds);
  if (error != std::errc() || stop != end || seconds < 0 || seconds > kLongestWait) {
    return UsageError("--wait needs a whole number of seconds from 0 to " + std::to_string(kLongestWait) +
                      ", not " + options_.wait);
  }
  options_.waitBound = std::chrono::seconds(seconds);
  return std::nullopt;
}

// Every session of the command waits for another merge as --wait says.
EngineContext MergeCommand::Context(const fs::path& driveC) {
  if (!waitingFs_) {
    LockWait wait = world_.lockWait;
    wait.bound = options_.waitBound;
    const long seconds = static_cast<long>(options_.waitBound.count());
    wait.waiting = [this, seconds] {
      Say("another merge is running; waiting up to " + std::to_string(seconds) + " second" +
          (seconds == 1 ? "" : "s") + " for it to finish");
    };
    waitingFs_.emplace(RealFileSystem(), std::move(wait));
  }
  return EngineContext{Locations{driveC}, *waitingFs_};
}

// A typed path's leading "~" stands for the home folder, as in a shell.
std::optional<int> MergeCommand::Expand(std::string& typed) {
#ifdef _WIN32
  (void)typed;  // "~" is an ordinary character there
  return std::nullopt;
#else
  if (typed != "~" && !typed.starts_with("~/")) return std::nullopt;
  if (!home_) home_ = world_.home();
  if (!*home_) return UsageError((*home_).error().cause + ", which " + typed + " begins with");
  typed = ExpandHomeFolder(typed, **home_);
  return std::nullopt;
#endif
}

std::optional<int> MergeCommand::ExpandTypedPaths() {
  if (options_.rootGiven) {
    if (const std::optional<int> status = Expand(options_.root)) return status;
  }
  if (options_.catchUp) {
    if (const std::optional<int> status = Expand(options_.catchUpFolder)) return status;
  }
  if (!options_.transitFolder.empty()) {
    if (const std::optional<int> status = Expand(options_.transitFolder)) return status;
  }
  if (!options_.report.empty()) {
    if (const std::optional<int> status = Expand(options_.report)) return status;
  }
  if (options_.check || options_.repair) return std::nullopt;  // symbols, not paths
  for (std::string& transit : options_.transits) {
    if (const std::optional<int> status = Expand(transit)) return status;
  }
  return std::nullopt;
}

Result<fs::path> MergeCommand::DriveC() {
  if (!options_.rootGiven) {
#ifdef _WIN32
    return DefaultDriveC();
#else
    return home_ ? *home_ : world_.home();
#endif
  }
  std::error_code error;
  fs::path absolute = fs::absolute(PathFromText(options_.root), error);
  if (error) return Failure{"cannot make " + options_.root + " absolute: " + error.message()};
  return absolute;
}

// Why a file that is not newer than the last merged one was refused.
void MergeCommand::SayRefused(const UpdateResult& result, std::string_view transit) {
  if (result.outcome == Outcome::AlreadyMerged) {
    SayAbout(transit, result.lastMerged + " was merged last; merging " + std::string(FileName(transit)) +
                          " would add its lines a second time (--again merges it anyway)");
  } else {
    SayAbout(transit, "older than " + result.lastMerged +
                          ", merged last; its lines would come after newer ones (--again merges it anyway)");
  }
}

// Tells the outcome of one file's merge; gives its exit status.
int MergeCommand::Tell(const UpdateResult& result, std::string_view transit) {
  if (!result.notice.empty()) SayAbout(transit, result.notice);
  out_.Line(result.Message());
  if (Refused(result)) {
    SayRefused(result, transit);
    return kExitRefused;
  }
  if (!result.ok()) SayAbout(transit, result.cause);
  if (result.ok() && !options_.quiet && !result.summary.empty()) SayAbout(transit, result.summary);
  return ExitStatus(result.outcome);
}

// Merges the files in the order given, each in a session of its own: what
// was interrupted is rolled back first, so that the day check sees the last
// merge that stands. Stops at the first failure, and after a file whose
// outcome could not be written. A merge needs the Datafile folder, which
// only the window makes otherwise.
int MergeCommand::MergeAll(const EngineContext& context, const std::vector<std::string>& transits) {
  UpdateOptions merge;
  merge.again = options_.again;
  merge.makeDataFolder = true;
  for (std::size_t i = 0; i < transits.size(); ++i) {
    ShowProgress(i, transits.size(), transits[i]);
    const UpdateResult result = RunUpdate(context, transits[i], DeriveDateStamp(transits[i]), nullptr, merge);
    if (const int status = Tell(result, transits[i]); status != 0) return status;
    if (out_.failed()) break;
  }
  return 0;
}

int MergeCommand::CatchUp(const EngineContext& context) {
  const std::optional<fs::path> folder = MapUserPath(options_.catchUpFolder, context.where);
  const Result<fs::path> found =
      folder ? ResolveCaseBlind(context, *folder)
             : Result<fs::path>(Failure{options_.catchUpFolder + ": there is no such drive here"});
  if (!found) {
    out_.Line(kUpdateFileNotFound);
    Say(found.error().cause);
    return ExitStatus(Outcome::Failed);
  }
  int status = 0;
  CatchUpProgress progress;
  progress.starting = [&](const fs::path& file, std::size_t i, std::size_t count) {
    ShowProgress(i, count, file.filename().string());
  };
  progress.finished = [&](const fs::path& file, const UpdateResult& result) {
    status = Tell(result, file.string());
    return !out_.failed();
  };
  const CatchUpResult result = varnick::CatchUp(context, *found, progress);
  return TellPlan(context, result, status);
}

// What is left to tell of a catch-up after its merges.
int MergeCommand::TellPlan(const EngineContext& context, const CatchUpResult& result, int status) {
  const Result<std::string> last = ReadLastUpdate(context);
  if (!result.notice.empty()) {
    const bool planned = !result.plan.files.empty();
    if (planned || last) {
      SayAbout(planned ? result.plan.files.front().filename().string() : *last, result.notice);
    } else {
      Say(result.notice);
    }
  }
  if (result.merged == 0 && result.failure) {  // the session could not be opened
    out_.Line(result.failure->Message());
    Say(result.failure->cause);
    return ExitStatus(result.failure->outcome);
  }
  switch (result.plan.status) {
    case CatchUpPlan::Status::FolderUnreadable:
      out_.Line(kUpdateFileNotFound);
      Say(result.plan.cause);
      return ExitStatus(Outcome::Failed);
    case CatchUpPlan::Status::NoStartingPoint:
      Say(result.plan.cause);
      return kExitRefused;
    case CatchUpPlan::Status::Ready: break;
  }
  if (result.plan.files.empty()) out_.Line(std::string(kNothingToMerge) + (last ? " after " + *last : ""));
  return status;
}

// Undoes the last merge, provided every file is as it left it.
int MergeCommand::Undo(const EngineContext& context) {
  const UndoResult result = UndoLastMerge(context);
  if (!result.notice.empty()) Say(result.notice);
  switch (result.outcome) {
    case UndoOutcome::Completed:
      out_.Line(std::string(kUndoCompleted) + ": " +
                (result.repaired.empty() ? result.transit : "repair of " + result.repaired));
      return 0;
    case UndoOutcome::NothingToUndo: out_.Line(kNothingToUndo); break;
    case UndoOutcome::Changed: out_.Line(kNotUndone); break;
    case UndoOutcome::Failed:
      out_.Line(kUndoFailed);
      Say(result.cause);
      return ExitStatus(Outcome::Failed);
  }
  Say(result.cause);
  return kExitRefused;
}

int MergeCommand::Check() {
  const Result<fs::path> driveC = DriveC();
  if (!driveC) return UsageError(driveC.error().cause);
  const CheckCommandOptions check{options_.transits, options_.transitFolder, options_.format == "json",
                                  options_.report};
  return RunCheckCommand(Context(*driveC), check, out_.stream(), err_, "varnick-merge: ");
}

int MergeCommand::Repair() {
  const Result<fs::path> driveC = DriveC();
  if (!driveC) return UsageError(driveC.error().cause);
  const RepairCommandOptions repair{options_.transits, options_.transitFolder, options_.dryRun};
  return RunRepairCommand(Context(*driveC), repair, out_.stream(), err_, "varnick-merge: ");
}

int MergeCommand::Run(std::span<const std::string> arguments) {
  if (const std::optional<int> status = Parse(arguments)) return *status;
  if (options_.check) return Check();
  if (options_.repair) return Repair();

  const Result<std::vector<std::string>> ordered = OrderByDate(options_.transits);
  if (!ordered) return UsageError(ordered.error().cause + "; nothing was merged");
  const Result<fs::path> driveC = DriveC();
  if (!driveC) return UsageError(driveC.error().cause);

  const EngineContext context = Context(*driveC);
  if (options_.undo) return Undo(context);
  return options_.catchUp ? CatchUp(context) : MergeAll(context, *ordered);
}

}  // namespace

int RunMergeCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const MergeCommandWorld& world) {
  MergeCommand command(out, err, world);
  int status = kExitFailed;
  try {
    status = command.Run(arguments);
  } catch (const std::bad_alloc&) {
    // The engine's own work ends cleanly short of memory; this is for what
    // the command does around it (its output, a report), memory given back
    // by the time it is said.
    command.Say("there is not enough memory for this command");
  }
  if (command.out().Finish()) return status;
  command.Say(std::string("cannot write the output: ") + std::strerror(command.out().error()));
  return kExitOutput;
}

}  // namespace varnick
