// The Dorvane folder's set of files, created where missing at every start of
// the window. Only new entries are made: an existing file, whatever its
// content, is never touched, and nothing is made through a link.
#include "open_file.h"
#include "places.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

// Makes the folder `path` in the open folder `parent` unless something
// stands there, and opens it: what stands there is fine only when it opens
// as a folder (a link to one included, as the window has always taken it).
Status EnsureFolderIn(FileSystem& files, FileHandle parent, const fs::path& path, OpenFile& out) {
  const std::error_code made = files.CreateFolderIn(parent, NameOf(path));
  if (made && made != std::errc::file_exists) return Cannot("create", path, made);
  const std::error_code opened = files.OpenFolder(path, out.handle);
  if (!opened) return {};
  if (opened == std::errc::not_a_directory) return Cannot("create", path, "it is not a folder");
  return Cannot("create", path, made ? made : opened);  // a link to nothing stands there
}

// A new file with `bytes` in the open folder, unless some entry takes its
// name; one made but not written whole is removed again.
Status EnsureFileIn(FileSystem& files, FileHandle folder, const fs::path& path, std::string_view bytes) {
  const std::string name = NameOf(path);
  FileInfo info;
  if (std::error_code error = files.StatIn(folder, name, info)) return Cannot("create", path, error);
  if (info.exists || info.danglingLink) return {};
  bool created = false;
  const std::error_code error = PutBytes(
      files, [&](FileHandle& out) { return files.OpenNewIn(folder, name, out); }, bytes, false, &created);
  if (!error || error == std::errc::file_exists) return {};  // or it appeared meanwhile
  if (created) (void)files.RemoveIn(folder, name);  // ours, and incomplete; the failure to write is what counts
  return Cannot("create", path, error);
}

Status EnsureDorvaneFolder(const EngineContext& context, OpenFile& dorvane) {
  const Result<fs::path> path = ResolveCaseBlind(context, context.where.DorvaneFolder());
  if (!path) return path.error();
  OpenFile driveC(context.fs);
  if (std::error_code error = context.fs.OpenFolder(path->parent_path(), driveC.handle)) {
    return Cannot("create", *path, error);
  }
  return EnsureFolderIn(context.fs, driveC.handle, *path, dorvane);
}

}  // namespace

Status ProvisionDorvaneFolder(const EngineContext& context, std::string_view helpDocument,
                              std::string_view aboutDocument) {
  FileSystem& files = context.fs;
  const Locations& where = context.where;
  OpenFile dorvane(files);
  if (Status made = EnsureDorvaneFolder(context, dorvane); !made) return made;
  const Result<fs::path> data = ResolveCaseBlind(context, where.DataFolder());
  if (!data) return data.error();
  OpenFile dataFolder(files);
  if (Status made = EnsureFolderIn(files, dorvane.handle, *data, dataFolder); !made) return made;
  for (const auto& [path, bytes] : {std::pair{where.HelpDocument(), helpDocument},
                                    std::pair{where.AboutDocument(), aboutDocument},
                                    std::pair{where.SymbolFile(), std::string_view()}}) {
    const Result<fs::path> target = ResolveCaseBlind(context, path);
    if (!target) return target.error();
    if (Status made = EnsureFileIn(files, dorvane.handle, *target, bytes); !made) return made;
  }
  return {};
}

}  // namespace varnick
