// Temporary folders and whole-file reads and writes for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "varnick/result.h"

namespace varnick::testing {

// A result's cause; empty for a success.
template <class T>
std::string CauseOf(const Result<T>& result) {
  return result ? std::string() : result.error().cause;
}

// A result's value; nullopt for a failure.
template <class T>
std::optional<T> ValueOf(const Result<T>& result) {
  return result ? std::optional<T>(*result) : std::nullopt;
}

// Asserts success, and shows the cause when it failed.
template <class T>
::testing::AssertionResult Succeeds(const Result<T>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error().cause;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("varnick-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder` with its content, to compare a whole data
// folder before and after a run. Links are not followed, and FIFOs and
// devices are not read.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Lexically: relative() would follow a link to a file beside it and
    // take the link for that file.
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_symlink()) {
      files[name] = "<link to " + std::filesystem::read_symlink(entry.path()).generic_string() + ">";
    } else if (entry.is_directory()) {
      files[name] = "<folder>";
    } else {
      files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "<special>";
    }
  }
  return files;
}

// Puts `folder` back exactly as a snapshot of it found it.
inline void RestoreSnapshot(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : files) {
    if (bytes == "<folder>") {
      std::filesystem::create_directories(folder / name);
    } else {
      WriteFile(folder / name, bytes);
    }
  }
}

}  // namespace varnick::testing
