#include "whole_file.h"

namespace varnick {
namespace {

std::error_code ReadOpened(OpenFile& file, std::string& out, std::uint64_t limit) {
  std::uint64_t size = 0;
  if (std::error_code error = file.Size(size)) return error;
  if (size > limit) return make_error_code(FileError::TooLarge);
  if (std::error_code error = file.ReadAll(out, size)) return error;
  return file.Close();
}

}  // namespace

std::error_code ReadWholeFileIn(FileSystem& fs, FileHandle folder, std::string_view name, Links links,
                                std::string& out, std::uint64_t limit) {
  out.clear();
  OpenFile file(fs);
  if (std::error_code error = fs.OpenReadIn(folder, name, links, file.handle)) return error;
  return ReadOpened(file, out, limit);
}

std::error_code ReplaceDurablyIn(FileSystem& fs, FileHandle folder, std::string_view target,
                                 std::string_view temporary, std::string_view bytes, std::string_view& failed) {
  bool created = false;
  failed = temporary;
  std::error_code error = PutBytes(
      fs, [&](FileHandle& out) { return fs.OpenNewIn(folder, temporary, out); }, bytes, true, &created);
  if (!error) {
    failed = target;
    error = fs.RenameIn(folder, temporary, target);
  }
  if (error && created) fs.RemoveIn(folder, temporary);
  return error;
}

}  // namespace varnick
