#include "report_file.h"

#include <string>

#include "varnick/engine.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

constexpr std::string_view kVerb = "write the report";

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(FileSystem& fs) : fs_(fs) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  std::error_code Close() {
    if (handle == kNoFile) return {};
    const std::error_code error = fs_.Close(handle);
    handle = kNoFile;
    return error;
  }
  FileHandle handle = kNoFile;

 private:
  FileSystem& fs_;
};

// `made`: the temporary file is there to be removed.
std::error_code WriteTemporary(FileSystem& fs, FileHandle folder, const std::string& name, std::string_view bytes,
                               bool& made) {
  Handle file(fs);
  std::error_code error = fs.OpenReplaceIn(folder, name, file.handle);
  if (error) return error;
  made = true;
  error = fs.Write(file.handle, bytes.data(), bytes.size());
  if (!error) error = fs.Sync(file.handle);
  const std::error_code closed = file.Close();
  return error ? error : closed;
}

}  // namespace

Status WriteReportFile(FileSystem& fs, const fs::path& path, std::string_view bytes) {
  const std::string name = TextOfPath(path.filename());
  if (name.empty() || name == "." || name == "..") return Cannot(kVerb, path, "it names a folder");
  Handle folder(fs);
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (std::error_code error = fs.OpenFolder(parent, folder.handle)) return Cannot(kVerb, path, error);
  FileInfo info;
  if (std::error_code error = fs.StatIn(folder.handle, name, info)) return Cannot(kVerb, path, error);
  if (info.link || info.danglingLink) return Cannot(kVerb, path, "it is a link");
  if (info.exists && !info.regular) return Cannot(kVerb, path, "it is not a plain file");
  const std::string temporary = name + ".part";
  bool made = false;
  std::error_code error = WriteTemporary(fs, folder.handle, temporary, bytes, made);
  if (!error) error = fs.RenameIn(folder.handle, temporary, name);
  if (error) {
    if (made) fs.RemoveIn(folder.handle, temporary);
    return Cannot(kVerb, path, error);
  }
  return {};
}

}  // namespace varnick
