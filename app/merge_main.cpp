// varnick-merge: merges transit files without a window, for scheduled daily
// merges and for catching up on days that were missed.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/day_order.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitRefused = 3;
constexpr int kExitUsage = 64;   // EX_USAGE
constexpr int kExitOutput = 74;  // EX_IOERR

constexpr std::string_view kNothingToMerge = "Nothing to merge";
constexpr std::string_view kUndoCompleted = "Undo completed";
constexpr std::string_view kNothingToUndo = "Nothing to undo";
constexpr std::string_view kNotUndone = "Not undone";
constexpr std::string_view kUndoFailed = "Undo failed";

constexpr const char* kDescription =
    "Merges transit files into the price history under Dorvane, as the Update\n"
    "button of Varnick does, and records each as the last update. TRANSIT is a\n"
    "path as it would be typed into Varnick's \"Update file:\" box; the date of\n"
    "the records comes from its name (mmddyyyy.txt). Several files are merged\n"
    "oldest first, each completely or not at all; the first failure stops.\n"
    "A file of the same day as the last merged one, or older, is refused.";

constexpr const char* kExitStatuses =
    "Prints each file's outcome on standard output and, on failure, its cause\n"
    "on standard error.\n"
    "\n"
    "Exit status:\n"
    "  0   Update completed (or nothing to merge); Undo completed\n"
    "  1   Symbol file not found!\n"
    "  2   Update file not found! (nothing was changed); Undo failed\n"
    "  3   refused: already merged, older than the last merged file,\n"
    "      --catch-up without a known last merged file; for --undo,\n"
    "      nothing to undo, or a file changed since the merge\n"
    "  64  wrong arguments\n"
    "  74  the output could not be written (the merges stand)";

struct Options {
  std::string root;
  bool rootGiven = false;
  std::vector<std::string> transits;
  std::string catchUpFolder;
  bool catchUp = false;
  bool again = false;
  bool quiet = false;
  bool undo = false;
};

// Standard output, remembering the first write that failed. Its lines, like
// those on standard error, may hold names from files: their control bytes
// are shown escaped.
class Output {
 public:
  void Line(std::string_view text) {
    errno = 0;
    std::cout << varnick::PrintableText(text) << std::endl;
    if (!std::cout && !failed_) failed_ = errno ? errno : EIO;
  }
  // Flushes what is left; true when all output was written.
  bool Finish() {
    errno = 0;
    std::cout.flush();
    if (!std::cout && !failed_) failed_ = errno ? errno : EIO;
    return failed_ == 0;
  }
  bool failed() const { return failed_ != 0; }
  int error() const { return failed_; }

 private:
  int failed_ = 0;
};

void SayAs(std::string_view prefix, std::string_view text) {
  std::cerr << prefix << varnick::PrintableText(text) << std::endl;
}
void Say(std::string_view text) { SayAs("varnick-merge: ", text); }

int UsageError(std::string_view what) {
  Say(what);
  std::cerr << "Try varnick-merge --help for more.\n";
  return kExitUsage;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

// The last component of a path as typed, in either form.
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int ExitStatus(varnick::Outcome outcome) {
  switch (outcome) {
    case varnick::Outcome::Completed: return 0;
    case varnick::Outcome::SymbolFileNotFound: return 1;
    case varnick::Outcome::Failed: return 2;
    case varnick::Outcome::AlreadyMerged:
    case varnick::Outcome::OlderThanLast: return kExitRefused;
  }
  return 2;
}

varnick::Result<fs::path> DriveC(const Options& options) {
  if (!options.rootGiven) return varnick::DefaultDriveC();
  std::error_code error;
  fs::path absolute = fs::absolute(varnick::PathFromText(options.root), error);
  if (error) return varnick::Failure{"cannot make " + options.root + " absolute: " + error.message()};
  return absolute;
}

// Why a file that is not newer than the last merged one was refused.
void SayRefused(const varnick::UpdateResult& result, std::string_view transit) {
  const std::string name(FileName(transit));
  if (result.outcome == varnick::Outcome::AlreadyMerged) {
    Say(result.lastMerged + " was merged last; merging " + name + " would add its lines a second time "
        "(--again merges it anyway)");
  } else {
    Say(name + " is older than " + result.lastMerged + ", merged last; its lines would come after newer ones "
        "(--again merges it anyway)");
  }
}

bool Refused(const varnick::UpdateResult& result) {
  return result.outcome == varnick::Outcome::AlreadyMerged || result.outcome == varnick::Outcome::OlderThanLast;
}

// Tells the outcome of one file's merge; gives its exit status.
int Tell(const varnick::UpdateResult& result, std::string_view transit, const Options& options, Output& out) {
  if (!result.notice.empty()) Say(result.notice);
  out.Line(result.Message());
  if (Refused(result)) {
    SayRefused(result, transit);
    return kExitRefused;
  }
  if (!result.ok()) Say(result.cause);
  if (result.ok() && !options.quiet && !result.summary.empty()) {
    Say(std::string(FileName(transit)) + ": " + result.summary);
  }
  return ExitStatus(result.outcome);
}

// One session: whatever was interrupted is rolled back first, so that the
// day check sees the last merge that stands, and the check and the merge
// happen under one lock.
int MergeOne(const varnick::Locations& where, const std::string& transit, const Options& options, Output& out) {
  varnick::UpdateOptions merge;
  merge.again = options.again;
  const varnick::UpdateResult result =
      varnick::RunUpdate(where, transit, varnick::DeriveDateStamp(transit), nullptr, merge);
  return Tell(result, transit, options, out);
}

// Merges the files in the order given; stops at the first failure, and
// after a file whose outcome could not be written.
int MergeAll(const varnick::Locations& where, const std::vector<std::string>& transits, const Options& options,
             Output& out) {
  const bool showProgress = StandardErrorIsTerminal();
  for (std::size_t i = 0; i < transits.size(); ++i) {
    if (showProgress) {
      SayAs("merging " + std::to_string(i + 1) + " of " + std::to_string(transits.size()) + ": ",
            FileName(transits[i]));
    }
    if (const int status = MergeOne(where, transits[i], options, out); status != 0) return status;
    if (out.failed()) break;
  }
  return 0;
}

int CatchUp(const varnick::Locations& where, const Options& options, Output& out) {
  const std::optional<fs::path> folder = varnick::MapUserPath(options.catchUpFolder, where);
  const varnick::Result<fs::path> found =
      folder ? varnick::ResolveCaseBlind(*folder)
             : varnick::Result<fs::path>(varnick::Failure{options.catchUpFolder + ": there is no such drive here"});
  if (!found) {
    out.Line(varnick::kUpdateFileNotFound);
    Say(found.error().cause);
    return ExitStatus(varnick::Outcome::Failed);
  }
  const bool showProgress = StandardErrorIsTerminal();
  int status = 0;
  varnick::CatchUpProgress progress;
  progress.starting = [&](const fs::path& file, std::size_t i, std::size_t count) {
    if (showProgress) {
      SayAs("merging " + std::to_string(i + 1) + " of " + std::to_string(count) + ": ", file.filename().string());
    }
  };
  progress.finished = [&](const fs::path& file, const varnick::UpdateResult& result) {
    status = Tell(result, file.string(), options, out);
    return !out.failed();
  };
  const varnick::CatchUpResult result = varnick::CatchUp(where, *found, progress);
  if (!result.notice.empty()) Say(result.notice);
  if (result.merged == 0 && result.failure) {  // the session could not be opened
    out.Line(result.failure->Message());
    Say(result.failure->cause);
    return ExitStatus(result.failure->outcome);
  }
  switch (result.plan.status) {
    case varnick::CatchUpPlan::Status::FolderUnreadable:
      out.Line(varnick::kUpdateFileNotFound);
      Say(result.plan.cause);
      return ExitStatus(varnick::Outcome::Failed);
    case varnick::CatchUpPlan::Status::NoStartingPoint:
      Say(result.plan.cause);
      return kExitRefused;
    case varnick::CatchUpPlan::Status::Ready: break;
  }
  if (result.plan.files.empty()) out.Line(kNothingToMerge);
  return status;
}

// Undoes the last merge, provided every file is as it left it.
int Undo(const varnick::Locations& where, Output& out) {
  const varnick::UndoResult result = varnick::UndoLastMerge(where);
  if (!result.notice.empty()) Say(result.notice);
  switch (result.outcome) {
    case varnick::UndoOutcome::Completed:
      out.Line(std::string(kUndoCompleted) + ": " + result.transit);
      return 0;
    case varnick::UndoOutcome::NothingToUndo: out.Line(kNothingToUndo); break;
    case varnick::UndoOutcome::Changed: out.Line(kNotUndone); break;
    case varnick::UndoOutcome::Failed:
      out.Line(kUndoFailed);
      Say(result.cause);
      return ExitStatus(varnick::Outcome::Failed);
  }
  Say(result.cause);
  return kExitRefused;
}

void DescribeOptions(CLI::App& app, Options& options) {
  app.set_version_flag("--version", "varnick-merge " VARNICK_VERSION, "Show the version");
  app.add_option("--root", options.root,
                 "The folder that stands for drive C: (default: "
#ifdef _WIN32
                 "C:\\"
#else
                 "your home folder"
#endif
                 ")")
      ->type_name("DIR");
  CLI::Option* catchUp =
      app.add_option("--catch-up", options.catchUpFolder,
                     "Merge every transit file (mmddyyyy.txt) of FOLDER dated after the last merged one, oldest "
                     "first; without a last merged file, all of them, but only into an empty history")
          ->type_name("FOLDER");
  CLI::Option* again =
      app.add_flag("--again", options.again, "Merge even a file of the same day as the last merged one, or older");
  app.add_flag("--quiet", options.quiet, "Don't print what each merge added on standard error");
  CLI::Option* undo = app.add_flag("--undo", options.undo,
                                   "Undo the last merge, if every file it changed is still as it left it");
  CLI::Option* transits = app.add_option("TRANSIT", options.transits, "Transit files to merge")->type_name("");
  catchUp->excludes(transits)->excludes(again);
  undo->excludes(transits)->excludes(again)->excludes(catchUp);
  app.footer(kExitStatuses);
}

// CLI11 reads "--root=" as "--root" and takes the next argument as its value.
bool HasEmptyRootValue(int argc, char** argv) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--root=") return true;
  }
  return false;
}

// Parses the command line; a status to end with, or nullopt to go on.
std::optional<int> Parse(int argc, char** argv, Options& options, Output& out) {
  constexpr std::string_view kEmptyRoot = "--root needs a folder, not an empty name";
  if (HasEmptyRootValue(argc, argv)) return UsageError(kEmptyRoot);
  CLI::App app(kDescription, "varnick-merge");
  DescribeOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() != 0) return UsageError(error.what());
    app.exit(error);  // --help or --version
    out.Finish();
    return 0;
  }
  options.rootGiven = app.count("--root") > 0;
  options.catchUp = app.count("--catch-up") > 0;
  if (options.rootGiven && options.root.empty()) return UsageError(kEmptyRoot);
  if (options.catchUp && options.catchUpFolder.empty()) return UsageError("--catch-up needs a folder");
  if (!options.catchUp && !options.undo && options.transits.empty()) return UsageError("no transit file given");
  return std::nullopt;
}

int Run(int argc, char** argv, Output& out) {
  Options options;
  if (const std::optional<int> status = Parse(argc, argv, options, out)) return *status;

  const varnick::Result<std::vector<std::string>> ordered = varnick::OrderByDate(options.transits);
  if (!ordered) return UsageError(ordered.error().cause + "; nothing was merged");
  const varnick::Result<fs::path> driveC = DriveC(options);
  if (!driveC) return UsageError(driveC.error().cause);

  const varnick::Locations where{*driveC};
  if (options.undo) return Undo(where, out);
  return options.catchUp ? CatchUp(where, options, out) : MergeAll(where, *ordered, options, out);
}

}  // namespace

int main(int argc, char** argv) {
  varnick::AllowManyOpenFiles();
  varnick::ReportFailedWritesInsteadOfSignals();
  Output out;
  const int status = Run(argc, argv, out);
  if (out.Finish()) return status;
  Say(std::string("cannot write the output: ") + std::strerror(out.error()));
  return kExitOutput;
}
