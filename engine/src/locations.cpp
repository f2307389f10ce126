/*
 * Builds the fixed paths under driveC/Dorvane and turns text into paths, through the ANSI code
 * page on Windows and byte for byte elsewhere. Off Windows it also maps drive-letter paths onto
 * driveC and finds the on-disk spelling of a path typed in the wrong case.
 */
#include <algorithm>
#include <system_error>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "ascii_case.h"
#include "varnick/engine.h"

namespace fs = std::filesystem;

namespace varnick {

fs::path Locations::DorvaneFolder() const { return driveC / "Dorvane"; }
fs::path Locations::SymbolFile() const { return DorvaneFolder() / "DVSYMBOL.TXT"; }
fs::path Locations::EditSymbolFile() const { return DorvaneFolder() / "DVSymbol.txt"; }
fs::path Locations::DataFolder() const { return DorvaneFolder() / "Datafile"; }
fs::path Locations::LastUpdateFile() const { return DorvaneFolder() / "lastupd.txt"; }
fs::path Locations::HelpDocument() const { return DorvaneFolder() / "Ahelpfil.rtf"; }
fs::path Locations::AboutDocument() const { return DorvaneFolder() / "Aboutfil.rtf"; }

fs::path DataFilePath(const Locations& where, std::string_view symbol) {
  std::string name(symbol);
  name += ".txt";
  return where.DataFolder() / PathFromText(name);
}

fs::path PathFromText(std::string_view text) {
#ifdef _WIN32
  // Empty text gives an empty path; otherwise the first call measures the wide length and the
  // second fills it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
#else
  return fs::path(std::string(text));
#endif
}

#ifndef _WIN32
namespace {

bool Exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status counts a dangling link as present; an error leaves the status as not found, so
  // the result is false.
  return fs::exists(fs::symlink_status(path, ec));
}

// The entry of `folder` whose name equals `name` but for ASCII case; the
// first by byte order when there are several.
std::optional<fs::path> FindIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::optional<std::string> best;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    // With ZB.TXT and zb.txt both present, ZB.TXT is chosen; an error reading the folder ends the
    // loop with the best match so far, and only the name is returned.
    if (EqualsIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return fs::path(*best);
}

}  // namespace
#endif

fs::path ResolveCaseBlind(const fs::path& path) {
#ifdef _WIN32
  return path;
#else
  if (Exists(path)) return path;
  // Components that exist, and . or .., are kept; a missing one is replaced by its case-blind
  // match in the folder built so far. For example, with /c/Dorvane/Datafile/ZB.txt on disk,
  // /c/dorvane/datafile/ZB.txt resolves to it.
  fs::path resolved = path.root_path();
  bool searching = true;  // once a component is missing, the rest is kept as written
  for (const fs::path& part : path.relative_path()) {
    fs::path next = resolved / part;
    if (searching && !Exists(next) && part != "." && part != "..") {
      if (auto match = FindIgnoringCase(resolved, part.string())) {
        next = resolved / *match;
      } else {
        searching = false;
      }
    }
    resolved = std::move(next);
  }
  return resolved;
#endif
}

std::optional<fs::path> MapUserPath(std::string_view text, const Locations& where) {
#ifdef _WIN32
  (void)where;
  return PathFromText(text);
#else
  const bool hasDrive = text.size() >= 2 && text[1] == ':' &&
                        ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  if (!hasDrive) return PathFromText(text);
  if (AsciiLower(text[0]) != 'c') return std::nullopt;
  std::string rest(text.substr(2));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  rest.erase(0, std::min(rest.size(), rest.find_first_not_of('/')));
  return rest.empty() ? where.driveC : where.driveC / rest;
#endif
}

}  // namespace varnick
