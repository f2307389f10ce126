/*
 * Reads whole files and replaces files durably through the FileSystem interface. OpenFile closes
 * the handle on every early return. The success paths close it explicitly, so a failed close
 * becomes the result.
 */
#include "whole_file.h"

namespace varnick {
namespace {

std::error_code ReadOpened(FileSystem& fs, OpenFile& file, std::string& out, std::uint64_t limit,
                           FileId* id = nullptr) {
  OpenFileInfo opened;
  // The size and id come from the open handle, so they describe the same file that is then read.
  if (std::error_code error = fs.Describe(file.handle, opened)) return error;
  if (id) *id = opened.id;
  // Refused before reading any byte. ReadAll still stops a file that grows past this size plus its
  // slack.
  if (opened.size > limit) return make_error_code(FileError::TooLarge);
  if (std::error_code error = file.ReadAll(out, opened.size)) return error;
  // An explicit close, so that a close error is reported rather than lost in the destructor.
  return file.Close();
}

}  // namespace

std::error_code ReadWholeFileIn(FileSystem& fs, FileHandle folder, std::string_view name, Links links,
                                std::string& out, std::uint64_t limit, FileId* id) {
  out.clear();
  OpenFile file(fs);
  if (std::error_code error = fs.OpenReadIn(folder, name, links, file.handle)) return error;
  return ReadOpened(fs, file, out, limit, id);
}

std::error_code ReplaceDurablyIn(FileSystem& fs, FileHandle folder, std::string_view target,
                                 std::string_view temporary, std::string_view bytes, std::string_view& failed) {
  bool created = false;
  // `failed` follows the step in progress: the temporary file while writing and syncing, then the
  // target for the rename.
  failed = temporary;
  std::error_code error = PutBytes(
      fs, [&](FileHandle& out) { return fs.OpenNewIn(folder, temporary, out); }, bytes, true, &created);
  if (!error) {
    failed = target;
    error = fs.RenameIn(folder, temporary, target);
  }
  // Only a temporary file this call created is removed. The removal's own error is ignored, so the
  // first error is the one returned.
  if (error && created) fs.RemoveIn(folder, temporary);
  return error;
}

}  // namespace varnick
