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

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "varnick-bench-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::vector<char> ReadWhole(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(std::string("cannot open ") + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) Die(std::string("cannot stat ") + path);
  std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Die(std::string("cannot read ") + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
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
  const std::vector<char> appends = ReadWhole(argv[1]);
  const std::string folder = std::string(argv[2]) + "/";

  std::string_view rest(appends.data(), appends.size());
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
