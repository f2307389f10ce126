#include <string>

#include "varnick/result.h"

namespace varnick {

// Builds "cannot <verb> <path>: <reason>", e.g. "cannot open /x: it is not a folder".
std::string CannotText(std::string_view verb, const std::filesystem::path& path, std::string_view reason) {
  std::string text = "cannot ";
  text += verb;
  text += ' ';
  text += path.string();
  text += ": ";
  text += reason;
  return text;
}

}  // namespace varnick
