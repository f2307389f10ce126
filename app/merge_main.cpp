// varnick-merge: one merge of a transit file without a window, for scheduled
// daily merges.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"

namespace {

constexpr int kExitUsage = 64;

constexpr std::string_view kUsage =
    "Usage: varnick-merge [--root DIR] TRANSIT\n"
    "\n"
    "Merges the transit file TRANSIT into the price history under Dorvane, as\n"
    "the Update button of Varnick does, and records it as the last update.\n"
    "TRANSIT is the path as it would be typed into Varnick's \"Update file:\" box;\n"
    "the date of the records comes from its name (mmddyyyy.txt).\n"
    "\n"
    "  --root DIR   the folder that stands for drive C: (default: "
#ifdef _WIN32
    "C:\\"
#else
    "your home folder"
#endif
    ")\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Prints the outcome on standard output and, on failure, its cause on\n"
    "standard error. Exit status: 0 Update completed, 1 Symbol file not found!,\n"
    "2 Update file not found!, 64 wrong arguments.\n";

std::filesystem::path DefaultDriveC() {
#ifdef _WIN32
  return "C:\\";
#else
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
#endif
}

int UsageError(std::string_view what) {
  std::cerr << "varnick-merge: " << what << "\n" << kUsage;
  return kExitUsage;
}

int ExitStatus(varnick::Outcome outcome) {
  switch (outcome) {
    case varnick::Outcome::Completed: return 0;
    case varnick::Outcome::SymbolFileNotFound: return 1;
    case varnick::Outcome::UpdateFileNotFound: return 2;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::optional<std::filesystem::path> root;
  std::optional<std::string> transit;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (options && arg == "--version") {
      std::cout << "varnick-merge " << VARNICK_VERSION << "\n";
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--root") {
      if (i + 1 == args.size()) return UsageError("--root needs a folder");
      root = varnick::PathFromText(args[++i]);
    } else if (options && arg.starts_with("--root=")) {
      root = varnick::PathFromText(arg.substr(7));
    } else if (options && arg.size() > 1 && arg.starts_with("-")) {
      return UsageError("unknown option " + std::string(arg));
    } else if (transit) {
      return UsageError("only one transit file can be merged at a time");
    } else {
      transit = std::string(arg);
    }
  }
  if (!transit) return UsageError("no transit file given");

  const varnick::Locations where{root.value_or(DefaultDriveC())};
  const varnick::UpdateResult result =
      varnick::RunUpdate(where, *transit, varnick::DeriveDateStamp(*transit), nullptr);
  std::cout << result.Message() << std::endl;
  if (!result.ok()) std::cerr << "varnick-merge: " << result.cause << std::endl;
  return ExitStatus(result.outcome);
}
