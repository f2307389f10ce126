#include "session.h"

#include <new>

#include "recovery.h"

namespace fs = std::filesystem;

namespace varnick {

namespace {

// Whether something (a file, a FIFO, a link) stands at `path`, where a
// folder was not found: not a missing folder on the way to it.
bool StandsThere(FileSystem& fs, const fs::path& path) {
  FileInfo info;
  return !fs.Stat(path, info) && (info.exists || info.link);
}

}  // namespace

Session::~Session() {
  for (const FileHandle handle : {lock_, data, dorvane}) {
    if (handle != kNoFile) fs.Close(handle);
  }
}

fs::path Session::Own(std::string_view name) const { return places.dorvane / PathFromText(name); }
fs::path Session::Data(std::string_view name) const { return places.dataFolder / PathFromText(name); }

Status Session::Open(const Locations& where, WhenBusy busy, DataFolder dataFolder) {
  Result<Places> found = FindPlaces(fs, where);
  if (!found) return found.error();
  places = std::move(*found);

  if (std::error_code error = fs.OpenFolder(places.dorvane, dorvane)) {
    if (error == std::errc::not_a_directory && StandsThere(fs, places.dorvane)) {
      return Cannot("open the Dorvane folder", places.dorvane, "it is not a folder");
    }
    if (IsMissing(error)) return {};  // nothing to protect, nothing to merge into
    return Cannot("open", places.dorvane, error);
  }
  // One merge at a time: another one's journal must not be taken for one
  // left behind, nor its appends mixed with ours.
  if (std::error_code error = fs.LockIn(dorvane, lock_)) {
    if (error != std::errc::device_or_resource_busy) return Cannot("lock", places.dorvane, error);
    if (busy == WhenBusy::LeaveAlone) return {};
    return Failure{"another merge into " + places.dorvane.string() + " is running"};
  }
  if (dataFolder == DataFolder::MakeWhenMissing) {
    if (Status made = MakeMissingDataFolder(); !made) return made;
  }
  if (std::error_code error = fs.OpenFolder(places.dataFolder, data)) {
    // The Dorvane folder is open, so what stands at the data folder's place
    // is no folder (a file, a FIFO, a link to one): nothing can be merged
    // into it, checked, repaired or undone there.
    if (error == std::errc::not_a_directory) {
      return Cannot("open the data folder", places.dataFolder, "it is not a folder");
    }
    if (!IsMissing(error)) return Cannot("open the data folder", places.dataFolder, error);
  }
  if (Status own = CheckOwnFiles(); !own) return own;
  return FinishInterrupted(*this);
}

// Varnick's own files are never links: a planted one would lead a rewrite,
// a rollback or an undo to a file elsewhere.
Status Session::CheckOwnFiles() const {
  const std::string names[] = {NameOf(places.lastUpdate),  NameOf(places.journal),
                               NameOf(places.undoRecord),  NameOf(places.undoJournal),
                               std::string(Places::kLastUpdateTemporary)};
  for (const std::string& name : names) {
    FileInfo info;
    if (std::error_code error = fs.StatIn(dorvane, name, info)) return Cannot("look at", Own(name), error);
    if (info.link) return Cannot("use", Own(name), make_error_code(FileError::IsLink));
  }
  return {};
}

// Only the window makes the whole Dorvane folder; a merge run from the
// command line needs at least the data folder beside the symbol file.
Status Session::MakeMissingDataFolder() {
  FileInfo info;
  if (fs.StatIn(dorvane, NameOf(places.symbolFile), info) || !info.regular) return {};
  const std::string name = NameOf(places.dataFolder);
  if (std::error_code error = fs.StatIn(dorvane, name, info)) return Cannot("create", places.dataFolder, error);
  if (info.exists || info.danglingLink || info.link) return {};  // whatever it is, the merge will tell
  const std::error_code error = fs.CreateFolderIn(dorvane, name);
  if (error && error != std::errc::file_exists) return Cannot("create", places.dataFolder, error);
  return {};  // what appeared meanwhile is opened, or told about, as any other
}

// While another merge holds the lock, its journal is its own and nothing is
// rolled back.
Result<std::string> RecoverInterruptedRun(const EngineContext& context) {
  try {
    Session session(context.fs);
    if (Status opened = session.Open(context.where, Session::WhenBusy::LeaveAlone); !opened) return opened.error();
    return session.notice;
  } catch (const std::bad_alloc&) {
    return Failure{"there is not enough memory to look for an interrupted merge"};
  }
}

}  // namespace varnick
