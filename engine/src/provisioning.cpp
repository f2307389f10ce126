// The Dorvane folder's set of files, created where missing at every start of
// the window. Only new entries are made: an existing file, whatever its
// content, is never touched.
#include "open_file.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

bool Fail(std::string* cause, const std::string& text) {
  if (cause) *cause = text;
  return false;
}

bool EnsureFolder(const fs::path& path, std::string* cause) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) return true;
  if (fs::exists(status)) return Fail(cause, "cannot create " + path.string() + ": it is not a folder");
  fs::create_directory(path, error);
  if (error) return Fail(cause, "cannot create " + path.string() + ": " + error.message());
  return true;
}

// A new file with `bytes`, unless some entry (in any case) takes its name.
bool EnsureFile(FileSystem& files, const fs::path& path, std::string_view bytes, std::string* cause) {
  const fs::path target = ResolveCaseBlind(path);
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) return true;
  OpenFile file(files);
  error = files.OpenNew(target, file.handle);
  if (error == std::errc::file_exists) return true;  // appeared meanwhile
  if (error) return Fail(cause, "cannot create " + target.string() + ": " + error.message());
  error = files.Write(file.handle, bytes.data(), bytes.size());
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (!error) return true;
  files.Remove(target);  // ours, and incomplete
  return Fail(cause, "cannot create " + target.string() + ": " + error.message());
}

}  // namespace

bool ProvisionDorvaneFolder(const Locations& where, std::string_view helpDocument, std::string_view aboutDocument,
                            std::string* cause) {
  FileSystem& files = RealFileSystem();
  return EnsureFolder(ResolveCaseBlind(where.DorvaneFolder()), cause) &&
         EnsureFolder(ResolveCaseBlind(where.DataFolder()), cause) &&
         EnsureFile(files, where.HelpDocument(), helpDocument, cause) &&
         EnsureFile(files, where.AboutDocument(), aboutDocument, cause) &&
         EnsureFile(files, where.SymbolFile(), {}, cause);
}

}  // namespace varnick
