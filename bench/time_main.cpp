// varnick-bench-time: runs one program and writes its wall time in seconds,
// its peak resident memory in KiB, its processor time (user and system) in
// seconds and its page faults (first touches of a page, minor and major) to
// RESULT, in that order on one line.
//
//   varnick-bench-time [--no-huge-pages] RESULT PROGRAM [ARGS...]
//
// --no-huge-pages runs the program without transparent huge pages, so that
// its peak memory and its page faults count the pages it touched, whatever
// the machine's setting (a guard compares them with budgets).
//
// Exits with the program's exit status.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  const bool noHugePages = argc > 1 && std::strcmp(argv[1], "--no-huge-pages") == 0;
  if (noHugePages) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "Usage: varnick-bench-time [--no-huge-pages] RESULT PROGRAM [ARGS...]\n");
    return 64;
  }
  if (noHugePages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {  // inherited by the program
    std::perror("varnick-bench-time: PR_SET_THP_DISABLE");
    return 1;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("varnick-bench-time: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "varnick-bench-time: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("varnick-bench-time: wait4");
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;

  std::FILE* result = std::fopen(argv[1], "w");
  if (!result) {
    std::perror("varnick-bench-time: result file");
    return 1;
  }
  const auto processor = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  std::fprintf(result, "%.6f %ld %.6f %ld\n", seconds, usage.ru_maxrss,
               processor(usage.ru_utime) + processor(usage.ru_stime), usage.ru_minflt + usage.ru_majflt);
  std::fclose(result);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
