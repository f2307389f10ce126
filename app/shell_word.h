// A word for a command line that a reader copies into a shell: quoted so
// that the shell takes it as one word, exactly as it is, and runs nothing
// of it. POSIX shells get it in single quotes (a word with bytes outside
// printable ASCII, such as a line break or a UTF-8 letter, in bash's
// $'...' with \xNN escapes); on Windows PowerShell gets it in single quotes.
#pragma once

#include <string>
#include <string_view>

namespace varnick {

std::string ShellWord(std::string_view word);

}  // namespace varnick
