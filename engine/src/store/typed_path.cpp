// A path as the user typed it, with the home folder written the shell's way.
#include "varnick/engine.h"

namespace varnick {

std::string ExpandHomeFolder(std::string_view typed, const std::filesystem::path& home) {
#ifdef _WIN32
  (void)home;
  return std::string(typed);  // "~" is an ordinary character of a Windows name
#else
  const bool lone = typed == "~";
  if ((!lone && !typed.starts_with("~/")) || home.empty()) return std::string(typed);
  std::string expanded = TextOfPath(home);
  if (lone) return expanded;
  if (expanded.ends_with('/')) expanded.pop_back();  // the home folder "/" gives "/x", not "//x"
  expanded += typed.substr(1);
  return expanded;
#endif
}

}  // namespace varnick
