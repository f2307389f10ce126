#include "last_update.h"

#include "data_items.h"
#include "open_file.h"

namespace varnick {

std::optional<std::string> ReadLastUpdate(FileSystem& fs, const Locations& where, std::string* cause) {
  const std::filesystem::path path = ResolveCaseBlind(where.LastUpdateFile());
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (cause) *cause = why;
    return std::nullopt;
  };
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) {
    return fail("cannot open " + path.string() + ": " + error.message());
  }
  std::string text;
  if (std::error_code error = file.ReadAll(text)) {
    return fail("cannot read " + path.string() + ": " + error.message());
  }
  file.Close();
  std::string item;
  switch (DataItemReader(text).ReadDataItem(item)) {
    case DataItemReader::Status::Ok: return item;
    case DataItemReader::Status::AtEnd: return fail(path.string() + " is empty");
    case DataItemReader::Status::UnterminatedQuote: return fail(path.string() + " has a quote that is not closed");
  }
  return std::nullopt;
}

std::optional<std::string> ReadLastUpdate(const Locations& where, std::string* cause) {
  return ReadLastUpdate(RealFileSystem(), where, cause);
}

bool WriteLastUpdate(FileSystem& fs, const Locations& where, std::string_view stamp, std::string& cause) {
  const std::filesystem::path target = ResolveCaseBlind(where.LastUpdateFile());
  const std::filesystem::path temporary = target.parent_path() / ".lastupd.new";
  std::string line(stamp);
  line += ".txt\r\n";

  OpenFile file(fs);
  std::error_code error = fs.OpenReplace(temporary, file.handle);
  if (!error) error = fs.Write(file.handle, line.data(), line.size());
  if (!error) error = fs.Sync(file.handle);
  if (file.handle != kNoFile) {
    const std::error_code closed = file.Close();
    if (!error) error = closed;
  }
  if (!error) error = fs.Rename(temporary, target);
  if (!error) return true;
  fs.Remove(temporary);
  cause = "cannot write " + target.string() + ": " + error.message();
  return false;
}

}  // namespace varnick
