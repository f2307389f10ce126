/*
 * Tests how the engine places its fixed files under the folder that stands for drive C, how a
 * user's path is mapped onto that folder, how names are found whatever their case, and where the
 * default drive C comes from. Off Windows, user paths in Windows form are mapped under that folder
 * and drive C defaults from HOME or the password database; on Windows, paths pass through
 * untouched. The HOME cases set the variable through a guard that puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_files.h"
#include "varnick/engine.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteFile;

// Every fixed file lies in the Dorvane folder under the given root; an empty symbol still yields
// the name ".txt" in Datafile.
TEST(Locations, FixedPlacesUnderDriveC) {
  const Locations where{"/home/u"};
  EXPECT_EQ(where.SymbolFile(), fs::path("/home/u/Dorvane/DVSYMBOL.TXT"));
  EXPECT_EQ(where.EditSymbolFile(), fs::path("/home/u/Dorvane/DVSymbol.txt"));
  EXPECT_EQ(where.LastUpdateFile(), fs::path("/home/u/Dorvane/lastupd.txt"));
  EXPECT_EQ(where.HelpDocument(), fs::path("/home/u/Dorvane/Ahelpfil.rtf"));
  EXPECT_EQ(where.AboutDocument(), fs::path("/home/u/Dorvane/Aboutfil.rtf"));
  EXPECT_EQ(DataFilePath(where, "ZB"), fs::path("/home/u/Dorvane/Datafile/ZB.txt"));
  EXPECT_EQ(DataFilePath(where, ""), fs::path("/home/u/Dorvane/Datafile/.txt"));
}

#ifndef _WIN32
// Drive C in either case and with either slash loses its drive, and "C:\\" maps to the root
// itself; another drive gives nullopt; a path with no drive, backslashes included, is kept as
// written.
TEST(MapUserPath, WindowsFormOnDriveCMapsUnderTheFolderThatStandsForIt) {
  const Locations where{"/home/u"};
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {"C:\\quotes\\08202000.txt", fs::path("/home/u/quotes/08202000.txt")},
      {"c:/quotes/08202000.txt", fs::path("/home/u/quotes/08202000.txt")},
      {"c:\\08202000.txt", fs::path("/home/u/08202000.txt")},
      {"C:08202000.txt", fs::path("/home/u/08202000.txt")},
      {"C:\\", fs::path("/home/u")},
      {"D:\\in\\08212000.txt", std::nullopt},
      {"08202000.txt", fs::path("08202000.txt")},
      {"/tmp/q\\x.txt", fs::path("/tmp/q\\x.txt")},
      {"", fs::path("")},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(MapUserPath(text, where), path) << text;
}

// Each existing part is matched to its name on disk; from the first part that doesn't exist, the
// rest is kept as given.
TEST(ResolveCaseBlind, FindsExistingNamesWhateverTheirCase) {
  TempFolder temp;
  WriteFile(temp.path() / "dorvane" / "dvsymbol.txt", "ZB\r\n");
  fs::create_directories(temp.path() / "dorvane" / "DATAFILE");

  const fs::path root = temp.path();
  EXPECT_EQ(testing::ValueOf(ResolveCaseBlind(EngineContext{}, root / "Dorvane" / "DVSYMBOL.TXT")),
            root / "dorvane" / "dvsymbol.txt");
  EXPECT_EQ(testing::ValueOf(ResolveCaseBlind(EngineContext{}, root / "Dorvane" / "Datafile" / "ZB.txt")),
            root / "dorvane" / "DATAFILE" / "ZB.txt");
  // What doesn't exist keeps its name as written.
  EXPECT_EQ(testing::ValueOf(ResolveCaseBlind(EngineContext{}, root / "Dorvane" / "New" / "X.txt")),
            root / "dorvane" / "New" / "X.txt");
  EXPECT_EQ(testing::ValueOf(ResolveCaseBlind(EngineContext{}, root / "dorvane" / "dvsymbol.txt")),
            root / "dorvane" / "dvsymbol.txt");
}
#else
TEST(MapUserPath, PathsAreUsedAsGiven) {
  const Locations where{"C:\\"};
  for (const char* text : {"C:\\quotes\\08202000.txt", "d:/in/08212000.txt", "C:08202000.txt", "08202000.txt",
                           "\\\\server\\quotes\\08202000.txt", ""}) {
    EXPECT_EQ(MapUserPath(text, where), fs::path(text)) << text;
  }
}
#endif

#ifndef _WIN32
// Sets HOME (or unsets it, for nullopt) while it lives.
class HomeVariable {
 public:
  // The old value is saved before the change, so the destructor can restore it, or unset HOME if
  // it was unset.
  explicit HomeVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    value ? ::setenv("HOME", value->c_str(), 1) : ::unsetenv("HOME");
  }
  ~HomeVariable() { old_ ? ::setenv("HOME", old_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  std::optional<std::string> old_;
};

// An empty HOME counts as unset; a relative one is made absolute against the current folder.
TEST(DefaultDriveC, HomeVariableElseThePasswordDatabaseMadeAbsolute) {
  const std::string fromDatabase = ::getpwuid(::getuid())->pw_dir;
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {"/srv/quotes", "/srv/quotes"},
      {"relative", fs::current_path() / "relative"},
      {"", fromDatabase},
      {std::nullopt, fromDatabase},
  };
  for (const auto& [home, driveC] : cases) {
    HomeVariable set(home);
    EXPECT_EQ(testing::ValueOf(DefaultDriveC()), driveC) << home.value_or("(unset)");
  }
}
#endif

}  // namespace
}  // namespace varnick
