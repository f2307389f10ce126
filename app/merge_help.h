// varnick-merge --help.
#pragma once

#include <string_view>

namespace varnick {

#ifdef _WIN32
// On Windows the default root is drive C: itself, shown as C:\; the backslash is doubled because
// the macro is pasted into a string literal.
#define VARNICK_MERGE_DEFAULT_ROOT "C:\\"
// Empty on Windows, where a typed path's leading ~ is not taken for the home folder, so the help
// adds no sentence about it there.
#define VARNICK_MERGE_TILDE ""
#define VARNICK_MERGE_DATA_FOLDER "C:\\Dorvane"
#else
// Elsewhere the root defaults to the home folder, which MergeCommandWorld::home finds only at run
// time, so the help can only name it in words.
#define VARNICK_MERGE_DEFAULT_ROOT "your home folder"
// Starts with a line break because it is pasted right after "is refused." and before that
// paragraph's own "\n", so the tilde note becomes its own line in the same paragraph.
#define VARNICK_MERGE_TILDE "\nA leading ~/ in a path stands for your home folder."
// The data folder as a user would type it on each platform: the default root followed by Dorvane.
#define VARNICK_MERGE_DATA_FOLDER "~/Dorvane"
#endif

// Adjacent string literals with the three macros pasted in make the whole help one compile-time
// constant, with no formatting at run time. The macros are undefined right after, so they don't
// reach files that include this header. The exit statuses listed here describe what the commands
// return; for example --repair's command gives 64 for a symbol that is not listed and 4 for errors
// left.
inline constexpr std::string_view kMergeCommandHelp =
    "Usage: varnick-merge [--root DIR] [--again] [--quiet] TRANSIT...\n"
    "  or:  varnick-merge [--root DIR] [--quiet] --catch-up FOLDER\n"
    "  or:  varnick-merge [--root DIR] --undo\n"
    "Merge transit files (the day's quote files) into the price history.\n"
    "\n"
    "TRANSIT is a path as typed into Varnick's \"Update file:\" box, and its name\n"
    "gives the day of its records (mmddyyyy.txt). Several files are merged oldest\n"
    "first, each completely or not at all; the first failure stops the rest. A\n"
    "file of the same day as the last merged one, or older, is refused." VARNICK_MERGE_TILDE "\n"
    "\n"
    "With --check [--transit FOLDER] [--format text|json] [--report FILE]\n"
    "[SYMBOL...] it merges nothing: it checks the history files of the listed\n"
    "symbols (or of each SYMBOL, in any case) and prints one finding a line, then\n"
    "a summary on standard error.\n"
    "\n"
    "Options:\n"
    "      --root DIR         the folder that stands for drive C: (default:\n"
    "                           " VARNICK_MERGE_DEFAULT_ROOT ")\n"
    "      --catch-up FOLDER  merge every mmddyyyy.txt of FOLDER dated after the\n"
    "                           last merged file, oldest first; without a last\n"
    "                           merged file all of them, but only into an empty\n"
    "                           history\n"
    "      --again            merge even a file of the same day as the last merged\n"
    "                           one, or older\n"
    "      --quiet            leave out the line on what each merge added\n"
    "      --undo             undo the last merge, if every file it changed is\n"
    "                           still as it left it\n"
    "      --check            check the history files, changing nothing: one\n"
    "                           finding a line (FILE:LINE: error|warning|note:\n"
    "                           KIND: detail); a file that can't be read is an\n"
    "                           error\n"
    "      --transit FOLDER   with --check: compare each day with its transit file\n"
    "                           (mmddyyyy.txt) in FOLDER, and find missed days\n"
    "      --format FORMAT    with --check: text (the default), or json for one\n"
    "                           JSON object a line\n"
    "      --report FILE      with --check: also write the findings and a price\n"
    "                           chart of each file with findings as one web page\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Each file's outcome goes to standard output; on standard error its cause,\n"
    "or what it added, after the transit file's name.\n"
    "\n"
    "Exit status:\n"
    "  0   Update completed (for every file), or nothing to merge; Undo completed;\n"
    "      --check found no error\n"
    "  1   Symbol file not found!\n"
    "  2   Update file not found! (nothing was changed by that file); Undo failed;\n"
    "      --check could not check anything (the cause is on standard error)\n"
    "  3   refused: already merged, older than the last merged file, or\n"
    "      --catch-up without a known last merged file; for --undo, nothing to\n"
    "      undo, or a file changed since the merge (nothing was changed)\n"
    "  4   --check found errors (warnings and notes alone give 0)\n"
    "  64  wrong arguments\n"
    "      (also a SYMBOL that the symbol file does not list)\n"
    "  74  the output could not be written (the merges done stand), or the\n"
    "      --report page could not be written\n"
    "\n"
    "Files, in " VARNICK_MERGE_DATA_FOLDER " (under DIR with --root):\n"
    "  DVSYMBOL.TXT        the symbols to merge, one per line\n"
    "  Datafile            the history files, one per symbol (SYMBOL.txt); made\n"
    "                        when it is missing and the symbol file is there\n"
    "  lastupd.txt         the last merged transit file\n"
    "  lastupd.und         what --undo needs to take the last merge back\n"
    "  lastupd.jnl         the journal of a merge under way, or cut off\n";

#undef VARNICK_MERGE_DEFAULT_ROOT
#undef VARNICK_MERGE_TILDE
#undef VARNICK_MERGE_DATA_FOLDER

}  // namespace varnick
