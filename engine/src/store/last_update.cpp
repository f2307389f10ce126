/*
 * Reads and writes the last-update file of the Dorvane folder, always by name through an open
 * folder handle. ReadLastUpdateIn reads the bytes, bounded, and LastUpdateItem takes the first
 * data item after the byte-order mark; the session and context forms only supply the handle and
 * path. CheckLastUpdateWritable tests before a merge whether the file can be written, and
 * WriteLastUpdate then writes the stamp line, replacing or creating the file as the caller's
 * `exists` says.
 */
#include "last_update.h"

#include "byte_order_mark.h"
#include "data_items.h"
#include "open_file.h"
#include "session.h"
#include "text_lines.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {

Result<std::string> ReadLastUpdateBytes(FileSystem& fs, FileHandle dorvane, const fs::path& path) {
  std::string text;
  // Without a Dorvane folder handle the file is reported missing, as a failure to open.
  if (dorvane == kNoFile) return Cannot("open", path, std::make_error_code(std::errc::no_such_file_or_directory));
  const std::error_code error =
      ReadWholeFileIn(fs, dorvane, NameOf(path), Links::Refuse, text, kMostLastUpdateBytes);
  // The limit is shown in KiB by integer division by 1024.
  if (error == FileError::TooLarge) {
    return Cannot("read", path, "it is larger than " + std::to_string(kMostLastUpdateBytes / 1024) +
                                    " KiB, so it is not a last-update file");
  }
  // Every other read error is reported as a failure to open the file.
  if (error) return Cannot("open", path, error);
  return text;
}

Result<std::string> LastUpdateItem(std::string_view text, const fs::path& path) {
  const Result<std::size_t> mark = ByteOrderMarkLength(text);
  if (!mark) return Cannot("read", path, mark.error().cause);
  text.remove_prefix(*mark);
  TextLine first;
  // Only the first line is held to the limit, since only the first item is read; long later lines
  // do not fail the read.
  if (LineSplitter(text).Next(first) && first.text.size() > kMaxLineLength) {
    return Failure{"the first line of " + path.string() + " is longer than " + std::to_string(kMaxLineLength) +
                   " characters"};
  }
  std::string item;
  // Anything after the first item is ignored.
  switch (DataItemReader(text).ReadDataItem(item)) {
    case DataItemReader::Status::Ok: return item;
    case DataItemReader::Status::AtEnd: return Failure{path.string() + " is empty"};
    case DataItemReader::Status::UnterminatedQuote: return Failure{path.string() + " has a quote that is not closed"};
  }
  // Reached only for a status outside the three cases above, which is then treated as an empty
  // file.
  return Failure{path.string() + " is empty"};
}

Result<std::string> ReadLastUpdateIn(FileSystem& fs, FileHandle dorvane, const fs::path& path) {
  const Result<std::string> bytes = ReadLastUpdateBytes(fs, dorvane, path);
  if (!bytes) return bytes.error();
  return LastUpdateItem(*bytes, path);
}

Result<std::string> ReadLastUpdate(Session& session) {
  return ReadLastUpdateIn(session.fs, session.dorvane, session.places.lastUpdate);
}

// Only read, and shown: outside the merge lock, but through the same rules.
Result<std::string> ReadLastUpdate(const EngineContext& context) {
  FileSystem& fs = context.fs;
  // This form holds no session, so it finds the places anew and opens the Dorvane folder itself
  // before reading through the same path.
  const Result<Places> places = FindPlaces(fs, context.where);
  if (!places) return places.error();
  OpenFile dorvane(fs);
  if (std::error_code error = fs.OpenFolder(places->dorvane, dorvane.handle)) {
    return Cannot("open", places->lastUpdate, error);
  }
  return ReadLastUpdateIn(fs, dorvane.handle, places->lastUpdate);
}

std::string LastUpdateLine(std::string_view stamp) {
  std::string line(stamp);
  // The stamp becomes a file name line: a stamp ABC gives "ABC.txt" followed by CR LF.
  line += ".txt\r\n";
  return line;
}

Status CheckLastUpdateWritable(Session& session) {
  const fs::path& path = session.places.lastUpdate;
  // With no Dorvane folder there is nothing to check, and the check passes.
  if (session.dorvane == kNoFile) return {};
  FileInfo info;
  std::error_code error = session.fs.StatIn(session.dorvane, NameOf(path), info);
  // A link is refused before permission or kind is looked at; a file that does not exist passes,
  // since the write will create it.
  if (!error && info.link) error = make_error_code(FileError::IsLink);
  if (!error && info.exists && !info.writable) error = std::make_error_code(std::errc::permission_denied);
  if (!error && info.exists && !info.regular) error = make_error_code(FileError::NotRegular);
  if (error) return Cannot("write", path, error);
  return {};
}

Status WriteLastUpdate(Session& session, std::string_view stamp, bool exists) {
  FileSystem& fs = session.fs;
  const std::string name = NameOf(session.places.lastUpdate);
  const std::error_code error = PutBytes(
      fs,
      [&](FileHandle& out) {
        // `exists` picks between replacing the present file and creating a new one; PutBytes calls
        // this opener and writes the line.
        return exists ? fs.OpenReplaceIn(session.dorvane, name, out) : fs.OpenNewIn(session.dorvane, name, out);
      },
      LastUpdateLine(stamp));
  if (error) return Cannot("write", session.places.lastUpdate, error);
  return {};
}

}  // namespace varnick
