// The merge engine's public interface: everything the windows and the
// command-line merge need. Plain C++20, no Qt.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/file_system.h"
#include "varnick/finding.h"
#include "varnick/result.h"

namespace varnick {

// ---------------------------------------------------------------- messages

inline constexpr std::string_view kUpdateCompleted = "Update completed";
inline constexpr std::string_view kSymbolFileNotFound = "Symbol file not found!";
inline constexpr std::string_view kUpdateFileNotFound = "Update file not found!";
inline constexpr std::string_view kLastUpdNotFound = "Lastupd.txt not found!";
inline constexpr std::string_view kLastUpdatePrefix = "Last update file - ";
inline constexpr std::string_view kAlreadyMerged = "Already merged";
inline constexpr std::string_view kOlderThanLast = "Older than the last merged file";

// The one rule for text from files wherever it is shown (a terminal, a log,
// JSON, the report page, a window): a printable ASCII character, and valid
// UTF-8 for a character from U+00A0 on, are shown as they are; a control
// character (C0 0x00-0x1F, DEL 0x7F, and C1 U+0080-U+009F, in UTF-8 the
// byte pairs C2 80 to C2 9F) and a byte that is not part of valid UTF-8 are
// escaped, each output in its own form. So no escape sequence reaches a
// terminal (also one that reads 8-bit controls) and no line break forges a
// line of a log.
struct TextPiece {
  enum class Kind { Shown, Control, NotUtf8 };
  Kind kind = Kind::Shown;
  std::size_t size = 1;    // bytes: 1 to 4 when shown, 1 or (a C1 control) 2 when not
  unsigned codePoint = 0;  // of a control character; the byte's value when it is not UTF-8
};
// The piece of `text` that starts at `at` (which is less than its size).
TextPiece TextPieceAt(std::string_view text, std::size_t at);

// Text to show on a terminal, in a log or in a window: each byte of a
// piece that is escaped written as \xNN, the rest as it is.
std::string PrintableText(std::string_view text);

// A write past the file-size limit (ulimit -f) or into a pipe whose reader
// has gone ends the process by default (SIGXFSZ, SIGPIPE), which would cut
// a merge off halfway. A program that merges or writes its outcome calls
// this first: such a write then fails (EFBIG, EPIPE) and is reported like
// any other, and a merge rolls it back. Nothing to do on Windows.
void ReportFailedWritesInsteadOfSignals();
// Puts both signals back to their default, for a program started from one
// that called the above (ignored signals stay ignored across exec).
void RestoreWriteSignals();

// --------------------------------------------------------------- locations

// Every file lives at a fixed place under drive C:. On Windows `driveC` is
// normally "C:\"; elsewhere it is a folder that stands for drive C: (the
// user's home folder). The engine never looks up that folder itself.
struct Locations {
  std::filesystem::path driveC;

  std::filesystem::path DorvaneFolder() const;   // c:\Dorvane
  std::filesystem::path SymbolFile() const;      // c:\Dorvane\DVSYMBOL.TXT
  std::filesystem::path EditSymbolFile() const;  // C:\Dorvane\DVSymbol.txt
  std::filesystem::path DataFolder() const;      // c:\Dorvane\Datafile
  std::filesystem::path LastUpdateFile() const;  // c:\Dorvane\lastupd.txt
  std::filesystem::path HelpDocument() const;    // C:\Dorvane\Ahelpfil.rtf
  std::filesystem::path AboutDocument() const;   // C:\Dorvane\Aboutfil.rtf
};

// What every operation of the engine that touches files is handed: where
// the files are, and the file system that reaches them (tests hand one that
// injects faults), as a database is handed its environment in its options.
// Every file operation goes through that file system; operations that only
// work out paths take the Locations alone.
struct EngineContext {
  Locations where;
  FileSystem& fs = RealFileSystem();
};

// The folder that stands for drive C: when none is given. On Windows "C:\";
// elsewhere $HOME when it is set and not empty, else the user's home folder
// from the password database, made absolute. Fails when there is none.
Result<std::filesystem::path> DefaultDriveC();

// The data file of one symbol: Datafile folder, symbol, ".txt".
std::string DataFileName(std::string_view symbol);
std::filesystem::path DataFilePath(const Locations& where, std::string_view symbol);

// File names are matched without regard to ASCII case, as on Windows: each
// component that does not exist as written is looked up in its folder.
// Components that match nothing are kept as written (so a new file gets
// the name as written). On Windows the file system does this itself. Fails
// when a folder on the way can't be looked at.
Result<std::filesystem::path> ResolveCaseBlind(const EngineContext& context, const std::filesystem::path& path);

// A path from 8-bit text in the system code page: on Windows the ANSI code
// page, elsewhere the bytes as they are.
std::filesystem::path PathFromText(std::string_view text);
// And back: a path's name as 8-bit text in the system code page.
std::string TextOfPath(const std::filesystem::path& path);

// Turns a path as the user typed it into a path on this system. On Windows
// it is used as given. Elsewhere a path in Windows form on drive C: ("c:\q\x.txt")
// is mapped under `where.driveC`; any other drive letter does not exist
// here, which gives nullopt. Other text is a path as it stands.
std::optional<std::filesystem::path> MapUserPath(std::string_view text, const Locations& where);

// A path typed with the home folder written as in a shell: a leading "~/",
// or a lone "~", stands for `home`; other text is returned as it is. Only
// the user's own home is meant: "~user/" is not expanded. On Windows "~" is
// an ordinary character of a name and nothing is expanded.
std::string ExpandHomeFolder(std::string_view typed, const std::filesystem::path& home);

// -------------------------------------------------------------- date stamp

// Eight characters cut from the transit file name: of the last 12
// characters, the first 8. "C:\quotes\08202000.txt" gives "08202000".
std::string DeriveDateStamp(std::string_view transitPath);

struct DateParts {
  std::string month;  // characters 1-2
  std::string day;    // characters 3-4
  std::string year;   // characters 5-8
};
DateParts SplitDateStamp(std::string_view stamp);

// ------------------------------------------------------------- last update

// The first data item of the last-update file; fails when it can't be
// opened or holds no item.
Result<std::string> ReadLastUpdate(const EngineContext& context);

// ---------------------------------------------------------------- recovery

// Rolls back a merge that was cut off (power cut, killed process) before it
// committed, so that the data files are as they were before it. Succeeds
// when nothing is left to roll back, with a notice when it rolled a merge
// back ("rolled back an interrupted merge of 08202000.txt: merge it
// again"), otherwise an empty one. On failure nothing has been changed.
// RunUpdate does this itself before it starts; the window calls it when it
// loads.
Result<std::string> RecoverInterruptedRun(const EngineContext& context);

// ------------------------------------------------------------ provisioning

// Creates whatever is missing of the Dorvane folder's set: the folder, its
// Datafile folder, the help and about documents (with the bytes given) and
// an empty symbol file. Never changes a file that exists, and never
// writes through a link. Fails when something could not be created; a
// document it could not write whole is removed again.
Status ProvisionDorvaneFolder(const EngineContext& context, std::string_view helpDocument,
                              std::string_view aboutDocument);

// ---------------------------------------------------------------- the run

enum class Outcome {
  Completed,
  SymbolFileNotFound,
  // Anything else that stopped the run before it changed a file, or after
  // it took back what it changed: "Update file not found!", whatever the
  // cause.
  Failed,
  // Refused by the day check, nothing changed: the file is of the day
  // merged last, or older (`lastMerged` names the one merged last).
  AlreadyMerged,
  OlderThanLast,
};

// How a run treats a transit file that is not newer than the one merged
// last. The check is made under the merge lock, after whatever was
// interrupted has been rolled back, so it sees the last merge that stands.
struct UpdateOptions {
  // Merge it anyway ("again").
  bool again = false;
  // With `again`: merge it only while the last merged file is still this
  // one, the one the user was asked about; otherwise refuse, so that the
  // user can be asked again. Unset: whatever was merged last.
  std::optional<std::string> agreedLastMerged;
  // Create the Datafile folder, under the merge lock, when the symbol file
  // exists and nothing at all stands at the folder's name (a link there,
  // even one to nothing, is left as it is, and the merge tells what is
  // wrong). Otherwise a missing Datafile folder fails the run.
  bool makeDataFolder = false;
  // Check the lines the run appends against the lines each data file ended
  // with (UpdateResult::appendedFindings), for a caller that shows what it
  // finds: it reads each new line back, which costs a merge of many lines
  // a noticeable share of its time.
  bool checkAppended = false;
  // No check at all: the run merges whatever it is given.
  static UpdateOptions Unchecked() { return {true, std::nullopt, false}; }
};

struct UpdateResult {
  Outcome outcome = Outcome::Completed;
  std::string cause;  // empty on success; otherwise what exactly went wrong
  // A completed run: one line on what it merged, such as "3 of 4 symbols
  // merged, 1,520 lines; no rows for XX".
  std::string summary;
  // Set when the run first rolled back a merge that had been cut off:
  // "rolled back an interrupted merge of 08202000.txt: merge it again".
  std::string notice;
  // For AlreadyMerged and OlderThanLast: the last-update file's item.
  std::string lastMerged;
  // A completed run with UpdateOptions::checkAppended: what a check of the
  // lines it appended found against
  // the lines each data file ended with (a day out of order, a day merged
  // twice, a bad print). Lines count from the first line appended to the
  // file. Never a reason to fail the run.
  std::vector<Finding> appendedFindings;

  bool ok() const { return outcome == Outcome::Completed; }
  // The text the progress label holds at the end of the run.
  std::string_view Message() const;
};

// Receives each progress text of a run; the last one is the outcome.
using Progress = std::function<void(std::string_view)>;

// Merges the transit file into the data files and records it in the
// last-update file. A failed run leaves every data file and the
// last-update file exactly as they were. Without options, the run merges
// whatever it is given (UpdateOptions::Unchecked).
UpdateResult RunUpdate(const EngineContext& context, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, const UpdateOptions& options = UpdateOptions::Unchecked());

// ------------------------------------------------------------------- undo

enum class UndoOutcome {
  Completed,      // the files are as they were before the last merge
  NothingToUndo,  // no merge to undo (none yet, or it was undone)
  Changed,        // a file has changed since the merge; nothing was undone
  Failed,         // something could not be read or put back (see cause)
};

struct UndoResult {
  UndoOutcome outcome = UndoOutcome::Completed;
  std::string transit;  // the transit file whose merge was undone
  // What was undone was a repair (varnick/history_repair.h), and `transit`
  // names the files it repaired ("ZB.txt, CL.txt").
  bool repair = false;
  std::string cause;    // why it was not undone
  std::string notice;   // as UpdateResult::notice
};

// Puts the data files and the last-update file back as they were before
// the last merge, provided each is exactly as that merge left it. Cut off,
// it is finished (or the files stay as after the merge) at the next start.
UndoResult UndoLastMerge(const EngineContext& context);

}  // namespace varnick
