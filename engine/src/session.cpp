#include "session.h"

#include <new>

#include "recovery.h"

namespace fs = std::filesystem;

namespace varnick {

Session::~Session() {
  for (const FileHandle handle : {lock_, data, dorvane}) {
    if (handle != kNoFile) fs.Close(handle);
  }
}

fs::path Session::Own(std::string_view name) const { return places.dorvane / PathFromText(name); }
fs::path Session::Data(std::string_view name) const { return places.dataFolder / PathFromText(name); }

Status Session::Open(const Locations& where, WhenBusy busy) {
  Result<Places> found = FindPlaces(fs, where);
  if (!found) return found.error();
  places = std::move(*found);

  if (std::error_code error = fs.OpenFolder(places.dorvane, dorvane)) {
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
  if (std::error_code error = fs.OpenFolder(places.dataFolder, data)) {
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

Result<std::string> RecoverInterruptedRun(FileSystem& fs, const Locations& where) {
  try {
    Session session(fs);
    if (Status opened = session.Open(where, Session::WhenBusy::LeaveAlone); !opened) return opened.error();
    return session.notice;
  } catch (const std::bad_alloc&) {
    return Failure{"there is not enough memory to look for an interrupted merge"};
  }
}

Result<std::string> RecoverInterruptedRun(const Locations& where) {
  return RecoverInterruptedRun(RealFileSystem(), where);
}

}  // namespace varnick
