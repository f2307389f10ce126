// Names that reach one file (a link inside the data folder, a hard link, a
// name in other case where the system ignores case) are one target: the
// merge appends to the file once, the check reads and tells it once, and
// the repair rewrites it once. The file is known by its identity (FileId),
// which the open or the stat a command makes anyway tells; the first of
// its names met stands for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "varnick/file_system.h"

namespace varnick {

class SameFiles {
 public:
  // Room for `names` names without growing.
  explicit SameFiles(std::size_t names = 0) { first_.reserve(names); }

  // The first name met (by its number) whose file is `id`; `name` itself,
  // now recorded as that file's, when it is the first. A file system that
  // can't tell identities leaves every name its own.
  std::size_t FirstOf(const FileId& id, std::size_t name) {
    if (!id.known()) return name;
    return first_.try_emplace(id, name).first->second;
  }

 private:
  struct Hash {
    std::size_t operator()(const FileId& id) const {
      return static_cast<std::size_t>(id.index * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
  };
  std::unordered_map<FileId, std::size_t, Hash> first_;
};

}  // namespace varnick
