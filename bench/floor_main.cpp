// varnick-bench-floor: the bare I/O of a merge, to measure the merge against.
//
//   varnick-bench-floor APPENDS DATAFOLDER
//
// Reads APPENDS (written by varnick-bench-generate: name, line feed, byte
// count, line feed, bytes, for each data file) in one read, appends each
// file's bytes with one open, one write and one close, and then makes them
// durable with one flush of the data folder's file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "floor_io.h"

using varnick::bench::Append;
using varnick::bench::Die;
using varnick::bench::ParseAppends;
using varnick::bench::ReadWhole;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: varnick-bench-floor APPENDS DATAFOLDER\n");
    return 64;
  }
  const std::string prepared = ReadWhole(AT_FDCWD, argv[1]);
  const std::string folder = std::string(argv[2]) + "/";

  for (const Append& append : ParseAppends(prepared)) {
    const std::string path = folder + append.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) Die("cannot open " + path);
    const std::string_view bytes = append.bytes;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Die("cannot write " + path);
    if (::close(fd) != 0) Die("cannot close " + path);
  }

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::syncfs(dir) != 0) Die("cannot flush " + folder);
  ::close(dir);
  return 0;
}
