// The whole of a file in memory, held as a merge holds the day's new records:
// from 256 KiB on in whole huge pages where the system gives them, so that
// the floors pay a few page faults for it rather than one per 4 KiB, as the
// merge does (a smaller file is not worth clearing a huge page for). Linux
// only, like the floors that use it.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace varnick::bench {

class WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile() { std::free(bytes_); }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Reads all of `path` in one read; false, with errno set, when it cannot.
  bool Read(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !Allocate(static_cast<std::size_t>(info.st_size))) {
      ::close(fd);
      return false;
    }
    for (std::size_t done = 0; done < size_;) {
      const ssize_t n = ::read(fd, bytes_ + done, size_ - done);
      if (n <= 0) {
        if (n == 0) errno = EIO;  // shorter than it was a moment ago
        ::close(fd);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
  }

  std::string_view Bytes() const { return {bytes_, size_}; }

 private:
  bool Allocate(std::size_t size) {
    constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    if (size < 256 * 1024) {
      bytes_ = static_cast<char*>(std::malloc(size + 1));
    } else {
      const std::size_t capacity = (size + kHugePage - 1) / kHugePage * kHugePage;
      bytes_ = static_cast<char*>(std::aligned_alloc(kHugePage, capacity));
      if (bytes_) ::madvise(bytes_, capacity, MADV_HUGEPAGE);  // a hint: without it, small pages
    }
    if (!bytes_) {
      errno = ENOMEM;
      return false;
    }
    size_ = size;
    return true;
  }

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace varnick::bench
