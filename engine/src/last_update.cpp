/*
 * Reads the item on the first line of the last-update file, works out which file replacing it
 * would really replace, checks that this file can be written, and writes the new line. Reading
 * opens the file, reads it whole, strips a byte order mark, bounds the first line and takes its
 * first data item. Writing goes to the target that WritableLastUpdate returned, which is the
 * link's destination when the file is a link inside the Dorvane folder.
 */
#include "last_update.h"

#include "byte_order_mark.h"
#include "data_items.h"
#include "open_file.h"
#include "text_lines.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {

Result<std::string> ReadLastUpdate(FileSystem& fs, const Places& places) {
  const fs::path& path = places.lastUpdate;
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) return Cannot("open", path, error);
  std::string text;
  if (std::error_code error = file.ReadAll(text)) return Cannot("read", path, error);
  // Only read from: a failure to close loses nothing.
  (void)file.Close();
  const Result<std::size_t> mark = ByteOrderMarkLength(text);
  if (!mark) return Cannot("read", path, mark.error().cause);
  text.erase(0, *mark);
  // When the text has no line end, find_first_of gives npos, so the size test alone decides; a
  // text of at most kMaxLineLength bytes always passes.
  if (text.find_first_of("\r\n") > kMaxLineLength && text.size() > kMaxLineLength) {
    return Failure{"the first line of " + path.string() + " is longer than " + std::to_string(kMaxLineLength) +
                   " characters"};
  }
  std::string item;
  switch (DataItemReader(text).ReadDataItem(item)) {
    case DataItemReader::Status::Ok: return item;
    case DataItemReader::Status::AtEnd: return Failure{path.string() + " is empty"};
    case DataItemReader::Status::UnterminatedQuote: return Failure{path.string() + " has a quote that is not closed"};
  }
  // This is reached only for a status outside the three cases.
  return Failure{path.string() + " is empty"};
}

Result<std::string> ReadLastUpdate(FileSystem& fs, const Locations& where) {
  const Result<Places> places = FindPlaces(fs, where);
  if (!places) return places.error();
  return ReadLastUpdate(fs, *places);
}

Result<std::string> ReadLastUpdate(const Locations& where) { return ReadLastUpdate(RealFileSystem(), where); }

fs::path LastUpdateTemporary(const fs::path& lastUpdate) { return lastUpdate.parent_path() / ".lastupd.new"; }

Result<fs::path> LastUpdateTarget(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  // A path that is not a link, or whose status can't be read, is returned as it is.
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path target = fs::weakly_canonical(path, error);
  const fs::path inside = error ? fs::path() : fs::weakly_canonical(folder, error);
  if (error) return Failure{error.message()};
  const fs::path relative = target.lexically_relative(inside);
  // The resolved paths are compared lexically: a link in /c/Dorvane to /c/Dorvane/x.txt gives
  // x.txt and is kept, while one to /tmp/x gives ../../tmp/x and fails.
  if (relative.empty() || *relative.begin() == "..") {
    return Failure{"it is a link to " + target.string() + ", outside " + folder.string()};
  }
  return target;
}

std::string LastUpdateLine(std::string_view stamp) {
  std::string line(stamp);
  line += ".txt\r\n";
  return line;
}

Result<fs::path> WritableLastUpdate(FileSystem& fs, const Places& places) {
  const Result<fs::path> target = LastUpdateTarget(places.dorvane, places.lastUpdate);
  if (!target) return Cannot("write", places.lastUpdate, target.error().cause);
  FileInfo info;
  std::error_code error = fs.Stat(*target, info);
  // A file that does not exist yet passes and will be created; writability is tested before
  // regularity, so an entry that fails both reports permission denied.
  if (!error && info.exists && !info.writable) error = std::make_error_code(std::errc::permission_denied);
  if (!error && info.exists && !info.regular) error = make_error_code(FileError::NotRegular);
  if (error) return Cannot("write", *target, error);
  return target;
}

Status WriteLastUpdate(FileSystem& fs, const fs::path& target, std::string_view stamp) {
  const std::error_code error = PutBytes(fs, &FileSystem::OpenReplace, target, LastUpdateLine(stamp));
  if (error) return Cannot("write", target, error);
  return {};
}

}  // namespace varnick
