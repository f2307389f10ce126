// One command's hold on a Dorvane folder. Every command (a merge, a
// catch-up, an undo, the window's start) works as one session: it finds the
// folder and its data folder once and holds both open, takes the merge
// lock, finishes or rolls back whatever an interrupted merge or undo left,
// and only then decides and changes anything. Every file operation after
// that is relative to one of the two folders, so a link can't lead a write
// out of them: Varnick's own files are never followed through a link, and a
// data file only to a file inside the data folder.
#pragma once

#include <string>
#include <string_view>

#include "places.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

class Session {
 public:
  explicit Session(FileSystem& fs) : fs(fs) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // What to do while another process holds the lock.
  enum class WhenBusy { Fail, LeaveAlone };
  // Whether a session that merges creates a missing data folder.
  enum class DataFolder { Leave, MakeWhenMissing };

  // Finds and opens the folders, takes the lock and recovers. A missing
  // Dorvane folder is no failure: there is nothing to protect, and the
  // command finds its symbol file missing. With WhenBusy::LeaveAlone a
  // lock held by another leaves the session unlocked (`locked()` false)
  // and nothing recovered. With DataFolder::MakeWhenMissing the data
  // folder is created under the lock, before anything is recovered, when
  // the symbol file exists and nothing at all (not even a link) stands at
  // the folder's name; what stands there otherwise is left for the merge
  // to tell about.
  Status Open(const Locations& where, WhenBusy busy = WhenBusy::Fail, DataFolder dataFolder = DataFolder::Leave);

  bool locked() const { return lock_ != kNoFile; }

  // The file `name` of the Dorvane folder, and of the data folder, as a
  // path for messages.
  std::filesystem::path Own(std::string_view name) const;
  std::filesystem::path Data(std::string_view name) const;

  FileSystem& fs;
  Places places;
  FileHandle dorvane = kNoFile;  // open while the folder exists
  FileHandle data = kNoFile;     // open while the data folder exists
  // Set when opening finished something that was interrupted: "rolled back
  // an interrupted merge of 08202000.txt: merge it again".
  std::string notice;
  // Set when what was finished was an undo: the transit file whose merge it
  // undid, or the files whose repair it undid.
  bool undone = false;
  std::string undoneTransit;
  std::string undoneRepaired;

 private:
  Status CheckOwnFiles() const;
  Status MakeMissingDataFolder();
  FileHandle lock_ = kNoFile;
};

}  // namespace varnick
