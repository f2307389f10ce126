// varnick-bench-durable-floor: the least I/O that a merge which survives a
// crash at any point must do, to measure the merge against.
//
//   varnick-bench-durable-floor APPENDS DORVANE TRANSIT
//
// APPENDS is the file the bare floor reads (name, line feed, byte count,
// line feed, bytes, for each data file with new bytes). In this order:
//
//   1. reads TRANSIT and DORVANE/DVSYMBOL.TXT to their ends, 64 KiB at a
//      time into one reused buffer, and APPENDS and the old lastupd.txt;
//   2. opens DORVANE/Datafile once and takes the old size of every data file
//      that gets bytes with one fstatat relative to it;
//   3. writes the journal DORVANE/lastupd.jnl once (created exclusively):
//      each such data file's name and old size, and the old lastupd.txt; then
//      flushes it and its folder, so that a crash from here on can be undone;
//   4. appends each data file's bytes with one openat, one write and one
//      close (creating the new ones), and writes lastupd.txt in place with
//      the transit file's name and CR LF;
//   5. makes all of it durable with one flush of the file system;
//   6. removes the journal and flushes its folder.
//
// The data folder and lastupd.txt end up as a merge of TRANSIT leaves them.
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
  std::fprintf(stderr, "varnick-bench-durable-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) Die("cannot write " + name);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads the file to its end through `chunk`, as a merge reads the transit
// and symbol files: every byte passes through memory, but only one chunk's
// pages are ever touched.
void ReadThrough(int folder, const char* path, std::vector<char>& chunk) {
  const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(std::string("cannot open ") + path);
  ssize_t n;
  do {
    n = ::read(fd, chunk.data(), chunk.size());
  } while (n > 0);
  if (n < 0) Die(std::string("cannot read ") + path);
  ::close(fd);
}

// The whole file in one buffer; a file that is not there is empty when
// `missingIsEmpty`.
std::string ReadWhole(int folder, const char* path, bool missingIsEmpty) {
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

struct Append {
  std::string name;
  std::string_view bytes;
};

std::vector<Append> ParseAppends(std::string_view rest) {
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

void Flush(int fd, const std::string& name) {
  if (::fsync(fd) != 0) Die("cannot flush " + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: varnick-bench-durable-floor APPENDS DORVANE TRANSIT\n");
    return 64;
  }
  const std::string dorvaneName = argv[2];
  const std::string_view transit = argv[3];
  const std::string_view transitName = transit.substr(transit.rfind('/') + 1);

  // 1. Everything a merge reads.
  const int dorvane = ::open(dorvaneName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dorvane < 0) Die("cannot open " + dorvaneName);
  std::vector<char> chunk(64 * 1024);
  ReadThrough(AT_FDCWD, argv[3], chunk);
  ReadThrough(dorvane, "DVSYMBOL.TXT", chunk);
  const std::string prepared = ReadWhole(AT_FDCWD, argv[1], false);
  const std::vector<Append> appends = ParseAppends(prepared);
  const std::string lastUpdate = ReadWhole(dorvane, "lastupd.txt", true);

  // 2. The old size of each data file that gets bytes; -1 for a new one.
  const int data = ::openat(dorvane, "Datafile", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (data < 0) Die("cannot open " + dorvaneName + "/Datafile");
  std::string journal;
  journal.reserve(appends.size() * 24 + lastUpdate.size() + 64);
  for (const Append& append : appends) {
    struct stat info {};
    long long size = -1;
    if (::fstatat(data, append.name.c_str(), &info, 0) == 0) {
      size = info.st_size;
    } else if (errno != ENOENT) {
      Die("cannot stat " + append.name);
    }
    journal += append.name + " " + std::to_string(size) + "\n";
  }

  // 3. The journal, written once and flushed with its folder.
  journal += "lastupd.txt " + std::to_string(lastUpdate.size()) + "\n" + lastUpdate + "\nend\n";
  const int jnl = ::openat(dorvane, "lastupd.jnl", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (jnl < 0) Die("cannot create lastupd.jnl");
  WriteAll(jnl, journal, "lastupd.jnl");
  Flush(jnl, "lastupd.jnl");
  if (::close(jnl) != 0) Die("cannot close lastupd.jnl");
  Flush(dorvane, dorvaneName);

  // 4. The appends, and the last-update file in place.
  for (const Append& append : appends) {
    const int fd = ::openat(data, append.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) Die("cannot open " + append.name);
    WriteAll(fd, append.bytes, append.name);
    if (::close(fd) != 0) Die("cannot close " + append.name);
  }
  const int last = ::openat(dorvane, "lastupd.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (last < 0) Die("cannot open lastupd.txt");
  WriteAll(last, std::string(transitName) + "\r\n", "lastupd.txt");
  if (::close(last) != 0) Die("cannot close lastupd.txt");

  // 5. One flush of the file system makes every append and lastupd.txt
  // durable (the Dorvane folder and its Datafile share it).
  if (::syncfs(data) != 0) Die("cannot flush the file system of " + dorvaneName);

  // 6. The merge is complete: the journal goes.
  if (::unlinkat(dorvane, "lastupd.jnl", 0) != 0) Die("cannot remove lastupd.jnl");
  Flush(dorvane, dorvaneName);
  ::close(data);
  ::close(dorvane);
  return 0;
}
