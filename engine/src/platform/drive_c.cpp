/*
 * Finds the folder that stands for drive C: on Windows the root C:\, elsewhere the user's home
 * folder, made absolute. A failure carries the reason no folder could be found.
 */
#include <cstdlib>
#include <system_error>

#include "varnick/engine.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif

namespace varnick {
namespace {

#ifndef _WIN32
// The home folder of the user this process runs as, from the password
// database; empty when it has none.
std::string HomeFromPasswordDatabase(std::string& cause) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // getpwuid_r answers ERANGE while the buffer is too small, so it is doubled until the entry
  // fits.
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found && found->pw_dir && *found->pw_dir) return found->pw_dir;
  // Error zero with no entry means the user has none, not that the lookup failed.
  cause = error ? "cannot look up the user's home folder: " + std::string(std::strerror(error))
                : "HOME is not set and the user has no home folder in the password database";
  return {};
}
#endif

}  // namespace

Result<std::filesystem::path> DefaultDriveC() {
#ifdef _WIN32
  return std::filesystem::path("C:\\");
#else
  std::string why;
  const char* home = std::getenv("HOME");
  // HOME wins when it is set and not empty; only otherwise is the password database asked, and
  // only that fills `why`.
  const std::string folder = home && *home ? std::string(home) : HomeFromPasswordDatabase(why);
  std::error_code error;
  std::filesystem::path absolute;
  if (!folder.empty()) absolute = std::filesystem::absolute(folder, error);
  if (folder.empty() || error) return Failure{error ? "cannot make " + folder + " absolute: " + error.message() : why};
  return absolute;
#endif
}

}  // namespace varnick
