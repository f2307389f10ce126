#include "report_file.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "varnick/engine.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

constexpr std::string_view kVerb = "write the report";
// Each name tried is new and random: a name is taken only when someone
// planted that very one, so a few tries are plenty.
constexpr int kTemporaryNameTries = 8;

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

std::string TemporaryName(const std::string& name, std::uint64_t random) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return name + '.' + hex + ".part";
}

// Creates the temporary file under the first random name nothing stands at;
// `temporary` is the name last tried.
std::error_code CreateTemporary(FileSystem& fs, FileHandle folder, const std::string& name,
                                const RandomNumbers& random, std::string& temporary, Handle& file) {
  std::error_code error;
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    temporary = TemporaryName(name, random());
    error = fs.OpenNewIn(folder, temporary, file.handle);
    if (error != std::errc::file_exists) return error;
  }
  return error;
}

std::error_code WriteAndClose(FileSystem& fs, Handle& file, std::string_view bytes) {
  std::error_code error = fs.Write(file.handle, bytes.data(), bytes.size());
  if (!error) error = fs.Sync(file.handle);
  const std::error_code closed = file.Close();
  return error ? error : closed;
}

}  // namespace

// The name's safety comes from creating the file exclusively; the random
// part only keeps a planted name from blocking the report. Without a source
// of randomness the clock stands in.
std::uint64_t SystemRandomNumber() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

Status WriteReportFile(FileSystem& fs, const fs::path& path, std::string_view bytes, const RandomNumbers& random) {
  const std::string name = TextOfPath(path.filename());
  if (name.empty() || name == "." || name == "..") return Cannot(kVerb, path, "it names a folder");
  Handle folder(fs);
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (std::error_code error = fs.OpenFolder(parent, folder.handle)) return Cannot(kVerb, path, error);
  FileInfo info;
  if (std::error_code error = fs.StatIn(folder.handle, name, info)) return Cannot(kVerb, path, error);
  if (info.link || info.danglingLink) return Cannot(kVerb, path, "it is a link");
  if (info.exists && !info.regular) return Cannot(kVerb, path, "it is not a plain file");
  std::string temporary;
  Handle file(fs);
  if (std::error_code error = CreateTemporary(fs, folder.handle, name, random, temporary, file)) {
    return Cannot(kVerb, path, Cannot("create", parent / PathFromText(temporary), error).cause);
  }
  std::error_code error = WriteAndClose(fs, file, bytes);
  if (!error) error = fs.RenameIn(folder.handle, temporary, name);
  if (error) {
    fs.RemoveIn(folder.handle, temporary);
    return Cannot(kVerb, path, error);
  }
  return {};
}

}  // namespace varnick
