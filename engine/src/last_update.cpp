#include "last_update.h"

#include "data_items.h"
#include "open_file.h"
#include "whole_file.h"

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

std::filesystem::path LastUpdateTemporary(const std::filesystem::path& lastUpdate) {
  return lastUpdate.parent_path() / ".lastupd.new";
}

bool WriteLastUpdate(FileSystem& fs, const Locations& where, std::string_view stamp, std::string& cause) {
  const std::filesystem::path target = ResolveCaseBlind(where.LastUpdateFile());
  std::string line(stamp);
  line += ".txt\r\n";
  const std::error_code error = ReplaceDurably(fs, target, LastUpdateTemporary(target), line);
  if (!error) return true;
  cause = "cannot write " + target.string() + ": " + error.message();
  return false;
}

}  // namespace varnick
