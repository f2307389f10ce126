// varnick-bench-read-floor: reads every file of a folder whole, once each,
// and nothing else: what a check of the histories in that folder can't do
// without.
//
//   varnick-bench-read-floor FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: varnick-bench-read-floor FOLDER\n");
    return 64;
  }
  std::string bytes;
  std::size_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    const int file = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0) {
      std::perror(entry.path().c_str());
      return 1;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(file);
    total += got;
  }
  return total == 0 ? 1 : 0;  // nothing read: the folder was not what was meant
}
