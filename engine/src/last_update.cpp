#include "last_update.h"

#include "data_items.h"
#include "open_file.h"
#include "text_lines.h"
#include "whole_file.h"

namespace fs = std::filesystem;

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
  if (text.find_first_of("\r\n") > kMaxLineLength && text.size() > kMaxLineLength) {
    return fail("the first line of " + path.string() + " is longer than " + std::to_string(kMaxLineLength) +
                " characters");
  }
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

std::optional<fs::path> LastUpdateTarget(const fs::path& folder, const fs::path& path, std::string& problem) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path target = fs::weakly_canonical(path, error);
  const fs::path inside = error ? fs::path() : fs::weakly_canonical(folder, error);
  if (error) {
    problem = error.message();
    return std::nullopt;
  }
  const fs::path relative = target.lexically_relative(inside);
  if (relative.empty() || *relative.begin() == "..") {
    problem = "it is a link to " + target.string() + ", outside " + folder.string();
    return std::nullopt;
  }
  return target;
}

namespace {

std::optional<fs::path> WritableTarget(FileSystem& fs, const Locations& where, std::string& cause) {
  const fs::path path = ResolveCaseBlind(where.LastUpdateFile());
  std::string problem;
  std::optional<fs::path> target = LastUpdateTarget(path.parent_path(), path, problem);
  if (!target) {
    cause = "cannot write " + path.string() + ": " + problem;
    return std::nullopt;
  }
  FileInfo info;
  std::error_code error = fs.Stat(*target, info);
  if (!error && info.exists && !info.writable) error = std::make_error_code(std::errc::permission_denied);
  if (!error && info.exists && !info.regular) error = make_error_code(FileError::NotRegular);
  if (error) {
    cause = "cannot write " + target->string() + ": " + error.message();
    return std::nullopt;
  }
  return target;
}

}  // namespace

std::string LastUpdateLine(std::string_view stamp) {
  std::string line(stamp);
  line += ".txt\r\n";
  return line;
}

bool CheckLastUpdateWritable(FileSystem& fs, const Locations& where, std::string& cause) {
  return WritableTarget(fs, where, cause).has_value();
}

bool WriteLastUpdate(FileSystem& fs, const Locations& where, std::string_view stamp, std::string& cause) {
  const std::optional<fs::path> target = WritableTarget(fs, where, cause);
  if (!target) return false;
  const std::error_code error = ReplaceDurably(fs, *target, LastUpdateTemporary(*target), LastUpdateLine(stamp));
  if (!error) return true;
  cause = "cannot write " + target->string() + ": " + error.message();
  return false;
}

}  // namespace varnick
