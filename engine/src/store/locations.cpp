/*
 * Builds the fixed paths of the Dorvane folder under driveC and resolves them against the disk.
 * Off Windows, FindCaseBlind keeps a path that exists as written and otherwise walks it component
 * by component, listing a folder only when a component is absent as written. FindPlaces resolves
 * the symbol file, the data folder and the last-update file that way, then derives the journal and
 * undo names from the folder that holds the last-update file. MapUserPath turns text that names
 * drive C into a path under driveC.
 */
#include <algorithm>
#include <system_error>

#include "ascii_case.h"
#include "case_blind_matcher.h"
#include "places.h"
#include "varnick/engine.h"

namespace fs = std::filesystem;

namespace varnick {

// Every location hangs off driveC with its name as written here; FindPlaces and FindCaseBlind
// settle the case found on disk.
fs::path Locations::DorvaneFolder() const { return driveC / "Dorvane"; }
fs::path Locations::SymbolFile() const { return DorvaneFolder() / "DVSYMBOL.TXT"; }
fs::path Locations::EditSymbolFile() const { return DorvaneFolder() / "DVSymbol.txt"; }
fs::path Locations::DataFolder() const { return DorvaneFolder() / "Datafile"; }
fs::path Locations::LastUpdateFile() const { return DorvaneFolder() / "lastupd.txt"; }
fs::path Locations::HelpDocument() const { return DorvaneFolder() / "Ahelpfil.rtf"; }
fs::path Locations::AboutDocument() const { return DorvaneFolder() / "Aboutfil.rtf"; }

std::string DataFileName(std::string_view symbol) {
  std::string name(symbol);
  name += ".txt";
  return name;
}

fs::path DataFilePath(const Locations& where, std::string_view symbol) {
  return where.DataFolder() / PathFromText(DataFileName(symbol));
}

#ifndef _WIN32
namespace {

// A link, even one to nothing, counts as present, so a name taken by a link is kept rather than
// swapped for another entry that differs only in case.
Result<bool> Exists(FileSystem& fs, const fs::path& path) {
  FileInfo info;
  if (std::error_code error = fs.Stat(path, info)) {
    // A file where a folder on the way belongs: nothing is there.
    if (error == std::errc::not_a_directory) return false;
    return Cannot("look at", path, error);
  }
  return info.exists || info.danglingLink || info.link;
}

// The entries of `folder` that match `wanted` but for case; none when the
// folder does not exist.
Result<CaseBlindMatcher> ListCaseBlind(FileSystem& fs, const fs::path& folder,
                                       const std::vector<std::string_view>& wanted) {
  std::vector<std::string> names;
  // A relative path whose first component has no parent lists the current folder.
  const fs::path listed = folder.empty() ? fs::path(".") : folder;
  const std::error_code error = fs.List(listed, names);
  // A folder that is missing, or is not a folder, gives an empty listing and so no match, not a
  // failure.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
    return Cannot("list", listed, error);
  }
  CaseBlindMatcher matcher(wanted);
  for (const std::string& name : names) matcher.Offer(name);
  return matcher;
}

}  // namespace
#endif

// Each component that does not exist as written is looked up in its folder;
// once one matches nothing, the rest is kept as written (a new file gets
// the name as written). On Windows the file system does this itself.
Result<fs::path> FindCaseBlind(FileSystem& fs, const fs::path& path) {
#ifdef _WIN32
  (void)fs;
  return path;
#else
  // A path that exists as written is returned without any listing.
  Result<bool> whole = Exists(fs, path);
  if (!whole) return whole.error();
  if (*whole) return path;
  fs::path resolved = path.root_path();
  bool searching = true;
  for (const fs::path& part : path.relative_path()) {
    fs::path next = resolved / part;
    // "." and ".." are kept as written, and once a component has no match no more lookups are
    // made.
    if (searching && part != "." && part != "..") {
      Result<bool> exists = Exists(fs, next);
      if (!exists) return exists.error();
      if (!*exists) {
        const std::string name = part.string();
        const Result<CaseBlindMatcher> listing = ListCaseBlind(fs, resolved, {name});
        if (!listing) return listing.error();
        // A matching entry replaces the component: with "/c/dorvane/lastupd.txt" asked and
        // "/c/Dorvane/LASTUPD.TXT" on disk, "dorvane" becomes "Dorvane" and then "lastupd.txt"
        // becomes "LASTUPD.TXT".
        if (const std::string* match = listing->Match(0)) {
          next = resolved / *match;
        } else {
          // With no match, this component and every later one are appended as written, so a file
          // to be created gets the name as given.
          searching = false;
        }
      }
    }
    resolved = std::move(next);
  }
  return resolved;
#endif
}

Result<fs::path> ResolveCaseBlind(const EngineContext& context, const fs::path& path) {
  return FindCaseBlind(context.fs, path);
}

Result<Places> FindPlaces(FileSystem& fs, const Locations& where) {
  Places places;
  // The first of the three lookups that fails ends FindPlaces with its error.
  for (auto [place, path] : {std::pair{&places.symbolFile, where.SymbolFile()},
                             std::pair{&places.dataFolder, where.DataFolder()},
                             std::pair{&places.lastUpdate, where.LastUpdateFile()}}) {
    Result<fs::path> found = FindCaseBlind(fs, path);
    if (!found) return found.error();
    *place = std::move(*found);
  }
  // The journal and the undo record live beside the last-update file; one
  // listing of that folder at most serves both.
  places.dorvane = places.lastUpdate.parent_path();
  places.journal = places.dorvane / "lastupd.jnl";
  places.undoRecord = places.dorvane / "lastupd.und";
  places.undoJournal = places.dorvane / "lastupd.unj";
#ifndef _WIN32
  // found and names are in the same order, so Match(i) is the entry for the i-th name.
  fs::path* const found[] = {&places.journal, &places.undoRecord, &places.undoJournal};
  const std::vector<std::string_view> names = {"lastupd.jnl", "lastupd.und", "lastupd.unj"};
  // The listing is made only when one of the three names is absent as written, and then only once
  // for all three.
  std::optional<Result<CaseBlindMatcher>> listing;
  for (std::size_t i = 0; i < std::size(found); ++i) {
    const Result<bool> exists = Exists(fs, *found[i]);
    if (!exists) return exists.error();
    if (*exists) continue;
    if (!listing) listing.emplace(ListCaseBlind(fs, places.dorvane, names));
    if (!*listing) return listing->error();
    if (const std::string* match = (*listing)->Match(i)) *found[i] = places.dorvane / *match;
  }
#endif
  return places;
}

std::optional<fs::path> MapUserPath(std::string_view text, const Locations& where) {
#ifdef _WIN32
  (void)where;
  return PathFromText(text);
#else
  const bool hasDrive = text.size() >= 2 && text[1] == ':' &&
                        ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  // Text without a drive letter is taken as a path as it stands.
  if (!hasDrive) return PathFromText(text);
  // Any drive other than C has no counterpart, so no path is given.
  if (AsciiLower(text[0]) != 'c') return std::nullopt;
  std::string rest(text.substr(2));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // Leading slashes are dropped so that the rest joins under driveC instead of replacing it as an
  // absolute path: "C:\Dorvane\x.txt" becomes driveC/Dorvane/x.txt, and "C:" or "C:\" becomes
  // driveC itself.
  rest.erase(0, std::min(rest.size(), rest.find_first_not_of('/')));
  return rest.empty() ? where.driveC : where.driveC / rest;
#endif
}

}  // namespace varnick
