/*
 * Reads a whole file, and writes bytes to a file opened by a chosen FileSystem Open call,
 * optionally syncing before closing. ReplaceDurably uses PutBytes to write a synced temporary
 * file, then renames it over the target.
 */
#include "whole_file.h"

#include "open_file.h"

namespace varnick {

std::error_code ReadWholeFile(FileSystem& fs, const std::filesystem::path& path, std::string& out) {
  out.clear();
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) return error;
  if (std::error_code error = file.ReadAll(out)) return error;
  return file.Close();
}

std::error_code PutBytes(FileSystem& fs, OpenForWriting open, const std::filesystem::path& path,
                         std::string_view bytes, bool sync, bool* opened) {
  OpenFile file(fs);
  std::error_code error = (fs.*open)(path, file.handle);
  if (opened) *opened = !error;
  if (!error) error = fs.Write(file.handle, bytes.data(), bytes.size());
  if (!error && sync) error = fs.Sync(file.handle);
  // The handle is still kNoFile after a failed open, so there is nothing to close. A close error
  // is reported only when no earlier step failed.
  if (file.handle != kNoFile) {
    const std::error_code closed = file.Close();
    if (!error) error = closed;
  }
  return error;
}

std::error_code ReplaceDurably(FileSystem& fs, const std::filesystem::path& target,
                               const std::filesystem::path& temporary, std::string_view bytes) {
  std::error_code error = PutBytes(fs, &FileSystem::OpenReplace, temporary, bytes, true);
  if (!error) error = fs.Rename(temporary, target);
  if (error) fs.Remove(temporary);
  return error;
}

}  // namespace varnick
