// What both floors share: a loud end on any failure, whole-file reads, and
// the prepared file of new bytes (name, line feed, byte count, line feed,
// bytes, for each data file). Linux only, like the floors.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace varnick::bench {

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what.c_str(), std::strerror(errno));
  std::exit(1);
}

// The whole file in one buffer; a file that is not there is empty when
// `missingIsEmpty`.
inline std::string ReadWhole(int folder, const char* path, bool missingIsEmpty = false) {
  const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missingIsEmpty && errno == ENOENT) return {};
    Die(std::string("cannot open ") + path);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) Die(std::string("cannot stat ") + path);
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Die(std::string("cannot read ") + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

struct Append {
  std::string name;
  std::string_view bytes;
};

inline std::string_view TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    errno = EINVAL;
    Die("the appends file is cut short");
  }
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

inline std::vector<Append> ParseAppends(std::string_view rest) {
  std::vector<Append> appends;
  while (!rest.empty()) {
    std::string name(TakeLine(rest));
    const std::size_t size = std::strtoull(std::string(TakeLine(rest)).c_str(), nullptr, 10);
    if (size > rest.size()) {
      errno = EINVAL;
      Die("the appends file is cut short");
    }
    appends.push_back({std::move(name), rest.substr(0, size)});
    rest.remove_prefix(size);
  }
  return appends;
}

}  // namespace varnick::bench
