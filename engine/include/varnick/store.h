// The Dorvane folder and its files: where they are, the last-update file,
// finishing what was interrupted, making what is missing, and undoing the
// last change.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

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

// ------------------------------------------------------------------- undo

enum class UndoOutcome {
  Completed,      // the files are as they were before the last merge
  NothingToUndo,  // no merge to undo (none yet, or it was undone)
  Changed,        // a file has changed since the merge; nothing was undone
  Failed,         // something could not be read or put back (see cause)
};

struct UndoResult {
  UndoOutcome outcome = UndoOutcome::Completed;
  std::string transit;   // the transit file whose merge was undone
  // Or the files whose repair was undone (varnick/history_repair.h):
  // "ZB.txt, CL.txt".
  std::string repaired;
  std::string cause;    // why it was not undone
  std::string notice;   // as UpdateResult::notice
};

// Puts the data files and the last-update file back as they were before
// the last merge, provided each is exactly as that merge left it. Cut off,
// it is finished (or the files stay as after the merge) at the next start.
UndoResult UndoLastMerge(const EngineContext& context);

}  // namespace varnick
