// The Dorvane folder's set of files, created where missing at every start of
// the window. Only new entries are made: an existing file, whatever its
// content, is never touched.
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

Status EnsureFolder(const Result<fs::path>& found) {
  if (!found) return found.error();
  const fs::path& path = *found;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) return {};
  if (fs::exists(status)) return Cannot("create", path, "it is not a folder");
  fs::create_directory(path, error);
  if (error) return Cannot("create", path, error);
  return {};
}

// A new file with `bytes`, unless some entry (in any case) takes its name.
Status EnsureFile(FileSystem& files, const fs::path& path, std::string_view bytes) {
  const Result<fs::path> target = ResolveCaseBlind(path, files);
  if (!target) return target.error();
  FileInfo info;
  if (std::error_code error = files.Stat(*target, info)) return Cannot("create", *target, error);
  if (info.exists || info.danglingLink) return {};
  bool created = false;
  const std::error_code error = PutBytes(
      files, [&](FileHandle& out) { return files.OpenNew(*target, out); }, bytes, false, &created);
  if (!error || error == std::errc::file_exists) return {};  // or it appeared meanwhile
  if (created) (void)files.Remove(*target);  // ours, and incomplete; the failure to write is what counts
  return Cannot("create", *target, error);
}

}  // namespace

Status ProvisionDorvaneFolder(const Locations& where, std::string_view helpDocument, std::string_view aboutDocument) {
  FileSystem& files = RealFileSystem();
  for (const fs::path& folder : {where.DorvaneFolder(), where.DataFolder()}) {
    if (Status made = EnsureFolder(ResolveCaseBlind(folder, files)); !made) return made;
  }
  for (const auto& [path, bytes] : {std::pair{where.HelpDocument(), helpDocument},
                                    std::pair{where.AboutDocument(), aboutDocument},
                                    std::pair{where.SymbolFile(), std::string_view()}}) {
    if (Status made = EnsureFile(files, path, bytes); !made) return made;
  }
  return {};
}

Status CreateMissingDataFolder(const Locations& where) {
  FileSystem& files = RealFileSystem();
  FileInfo info;
  const Result<fs::path> symbols = ResolveCaseBlind(where.SymbolFile(), files);
  if (!symbols || files.Stat(*symbols, info) || !info.regular) return {};
  const Result<fs::path> data = ResolveCaseBlind(where.DataFolder(), files);
  if (!data) return data.error();
  if (std::error_code error = files.Stat(*data, info)) return Cannot("create", *data, error);
  if (info.exists || info.danglingLink || info.link) return {};  // whatever it is, the merge will tell
  return EnsureFolder(data);
}

}  // namespace varnick
