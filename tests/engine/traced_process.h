// A program run under ptrace and stopped as it enters each system call that
// opens, writes, flushes, renames or removes a file, so that a test can kill
// it at a chosen point of what it does to its files rather than at a chosen
// time. Linux only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace varnick::testing {

// One system call as the program entered it: its number, and the names it
// gives (a rename's second name in `to`).
struct FileCall {
  long number = -1;
  std::string path;
  std::string to;

  bool operator==(const FileCall&) const = default;
  std::string Name() const { return std::filesystem::path(path).filename().string(); }
  bool Opens() const {
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
  }
  bool Renames() const {
#ifdef SYS_rename
    if (number == SYS_rename) return true;
#endif
    return number == SYS_renameat || number == SYS_renameat2;
  }
  bool Flushes() const { return number == SYS_fsync || number == SYS_fdatasync || number == SYS_syncfs; }
  std::string Text() const {
    return "system call " + std::to_string(number) + (path.empty() ? "" : " " + path) + (to.empty() ? "" : " " + to);
  }
};

class TracedProcess {
 public:
  // Starts `args` (the program first), its standard output and error into
  // `output`, stopped before its first instruction.
  TracedProcess(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(126);
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      ::raise(SIGSTOP);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid_ < 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
      failure_ = "the program did not start under ptrace";
      return;
    }
    if (::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
                 PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0) {
      failure_ = "ptrace refused its options";
    }
  }
  TracedProcess(const TracedProcess&) = delete;
  TracedProcess& operator=(const TracedProcess&) = delete;
  ~TracedProcess() {
    if (running()) Kill();
  }

  // Why tracing failed; empty while it works.
  const std::string& failure() const { return failure_; }
  bool running() const { return pid_ > 0 && !ended_; }
  int status() const { return status_; }

  // Lets the program run to its next file call; false once it has ended
  // (or tracing failed) instead.
  bool Next(FileCall& call) {
    int signal = 0;
    while (running() && failure_.empty()) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) {
        failure_ = "ptrace could not resume the program";
        break;
      }
      signal = 0;
      if (::waitpid(pid_, &status_, 0) != pid_) {
        failure_ = "the program was lost";
        break;
      }
      if (WIFEXITED(status_) || WIFSIGNALED(status_)) {
        ended_ = true;
        break;
      }
      if (WSTOPSIG(status_) == (SIGTRAP | 0x80)) {
        if (Entered(call)) return true;
      } else if (status_ >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
        signal = WSTOPSIG(status_);  // the program's own: delivered
      }
    }
    return false;
  }

  // Kills the program where it stands, before the call it entered last.
  void Kill() {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) == pid_ && !WIFEXITED(status_) && !WIFSIGNALED(status_)) {
    }
    ended_ = true;
  }

  // Lets the program go on untraced, and waits for its end.
  int Finish() {
    if (running()) {
      ::ptrace(PTRACE_DETACH, pid_, nullptr, 0);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return status_;
  }

 private:
  bool Entered(FileCall& call) {
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) {
      failure_ = "ptrace gave no system call";
      return false;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
    call = FileCall{};
    call.number = static_cast<long>(info.entry.nr);
    const auto* args = info.entry.args;
    switch (call.number) {
#ifdef SYS_open
      case SYS_open:
        call.path = Text(args[0]);
        return true;
      case SYS_rename:
        call.path = Text(args[0]);
        call.to = Text(args[1]);
        return true;
      case SYS_unlink:
        call.path = Text(args[0]);
        return true;
#endif
      case SYS_openat:
      case SYS_unlinkat:
        call.path = Text(args[1]);
        return true;
      case SYS_renameat:
      case SYS_renameat2:
        call.path = Text(args[1]);
        call.to = Text(args[3]);
        return true;
      case SYS_write:
      case SYS_writev:
      case SYS_pwrite64:
      case SYS_pwritev:
      case SYS_ftruncate:
      case SYS_fsync:
      case SYS_fdatasync:
      case SYS_syncfs:
        return true;
      default:
        return false;
    }
  }

  // The NUL-ended text at `address` in the program.
  std::string Text(unsigned long long address) const {
    std::string text;
    while (text.size() < 4096) {
      errno = 0;
      const long word = ::ptrace(PTRACE_PEEKDATA, pid_, address + text.size(), nullptr);
      if (errno != 0) break;
      const char* bytes = reinterpret_cast<const char*>(&word);
      for (std::size_t i = 0; i < sizeof word; ++i) {
        if (bytes[i] == '\0') return text;
        text += bytes[i];
      }
    }
    return text;
  }

  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace varnick::testing
