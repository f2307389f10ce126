// varnick-bench-floor: the bare I/O of a merge, to measure the merge against.
//
//   varnick-bench-floor APPENDS DATAFOLDER
//
// Reads APPENDS (written by varnick-bench-generate: name, line feed, byte
// count, line feed, bytes, for each data file) in one read, into memory held
// as the merge holds its records (whole_file.h), appends each file's bytes
// with one open, one write and one close, and then makes them durable with
// one flush of the data folder's file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "whole_file.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "varnick-bench-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string_view TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    errno = EINVAL;
    Die("the appends file is cut short");
  }
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: varnick-bench-floor APPENDS DATAFOLDER\n");
    return 64;
  }
  varnick::bench::WholeFile appends;
  if (!appends.Read(argv[1])) Die(std::string("cannot read ") + argv[1]);
  const std::string folder = std::string(argv[2]) + "/";

  std::string_view rest = appends.Bytes();
  while (!rest.empty()) {
    const std::string path = folder + std::string(TakeLine(rest));
    const std::size_t size = std::strtoull(std::string(TakeLine(rest)).c_str(), nullptr, 10);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) Die("cannot open " + path);
    if (::write(fd, rest.data(), size) != static_cast<ssize_t>(size)) Die("cannot write " + path);
    if (::close(fd) != 0) Die("cannot close " + path);
    rest.remove_prefix(size);
  }

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::syncfs(dir) != 0) Die("cannot flush " + folder);
  ::close(dir);
  return 0;
}
