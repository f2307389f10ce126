// The operating system's file operations on Windows.
//
// Paths are used as the caller gives them: drive letters as they stand, and
// names matched without regard to case by the file system itself.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "varnick/file_system.h"

namespace varnick {
namespace {

// Windows error codes as the same portable conditions (and so the same
// messages) as on other systems where one exists.
std::error_code AsErrorCode(DWORD code) {
  const std::error_code error(static_cast<int>(code), std::system_category());
  const std::error_condition portable = error.default_error_condition();
  if (portable.category() == std::generic_category()) return {portable.value(), std::generic_category()};
  return error;
}

std::error_code LastError() { return AsErrorCode(::GetLastError()); }

HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens a file on disk. Device names (CON, NUL, COM1 ...) open devices
// wherever they stand in a folder; those are refused, as folders are.
std::error_code Open(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags,
                     FileHandle& out) {
  out = kNoFile;
  const HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && IsFolder(path)) return std::make_error_code(std::errc::is_a_directory);
    return AsErrorCode(code);
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return std::make_error_code(std::errc::no_such_device);
  }
  out = reinterpret_cast<FileHandle>(file);
  return {};
}

// Makes a change to the folder's entries (here a removed name) durable.
// Best effort: the change itself has already been made.
void FlushParent(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  const HANDLE folder = ::CreateFileW(parent.empty() ? L"." : parent.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  ::FlushFileBuffers(folder);
  ::CloseHandle(folder);
}

// A folder entry's name as 8-bit text in the ANSI code page, as symbols
// are; nullopt when the name has characters that page lacks (no symbol can
// name that file, and a best-fit look-alike must not match one).
std::optional<std::string> NarrowName(std::wstring_view name) {
  // A UTF-8 code page has every character but takes no best-fit flag.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const lossyOut = utf8 ? nullptr : &lossy;
  const int size = static_cast<int>(name.size());
  const int length = ::WideCharToMultiByte(CP_ACP, flags, name.data(), size, nullptr, 0, nullptr, lossyOut);
  std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, name.data(), size, narrow.data(), length, nullptr, lossyOut);
  if (lossy || narrow.empty()) return std::nullopt;
  return narrow;
}

class WindowsFileSystem final : public FileSystem {
 public:
  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, out);
  }

  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(file), &size)) return LastError();
    out = static_cast<std::uint64_t>(size.QuadPart);
    return {};
  }

  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(Native(file), buffer, want, &n, nullptr)) return LastError();
    got = n;
    return {};
  }

  std::error_code OpenNew(const std::filesystem::path& path, FileHandle& out) override {
    const std::error_code error = Open(path, GENERIC_WRITE, CREATE_NEW, 0, out);
    if (!error) Written(path);
    return error;
  }

  std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) override {
    const std::error_code error = Open(path, GENERIC_WRITE, CREATE_ALWAYS, 0, out);
    if (!error) Written(path);
    return error;
  }

  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!::WriteFile(Native(file), data, want, &n, nullptr)) return LastError();
      data += n;
      size -= n;
    }
    return {};
  }

  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    for (const std::string_view piece : pieces) {
      if (std::error_code error = Write(file, piece.data(), piece.size())) return error;
    }
    return {};
  }

  std::error_code Sync(FileHandle file) override {
    return ::FlushFileBuffers(Native(file)) ? std::error_code{} : LastError();
  }

  std::error_code Close(FileHandle file) override {
    {
      const std::lock_guard lock(mutex_);
      folders_.erase(file);
    }
    return ::CloseHandle(Native(file)) ? std::error_code{} : LastError();
  }

  // A handle on the folder keeps it from being removed or renamed while it
  // is open; the operations in it go by its path.
  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    out = kNoFile;
    const HANDLE handle =
        ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(handle);
      return std::make_error_code(std::errc::not_a_directory);
    }
    out = reinterpret_cast<FileHandle>(handle);
    const std::lock_guard lock(mutex_);
    folders_[out] = folder;
    return {};
  }

  std::error_code StatIn(FileHandle folder, const std::filesystem::path& name, FileInfo& out) override {
    return Stat(In(folder, name), out);
  }

  // Append-only access: every write goes to the end of the file.
  std::error_code OpenAppendIn(FileHandle folder, const std::filesystem::path& name, FileHandle& out,
                               std::uint64_t& size) override {
    const std::filesystem::path path = In(folder, name);
    std::error_code error = Open(path, FILE_GENERIC_WRITE & ~FILE_WRITE_DATA, OPEN_EXISTING, 0, out);
    if (!error) error = Size(out, size);
    if (error) {
      if (out != kNoFile) ::CloseHandle(Native(out));
      out = kNoFile;
      return error;
    }
    Written(path);
    return {};
  }

  std::error_code OpenNewIn(FileHandle folder, const std::filesystem::path& name, FileHandle& out) override {
    return OpenNew(In(folder, name), out);
  }

  // Windows can flush a whole volume only for an administrator, so every
  // file written or truncated in these folders since the last call is
  // flushed on its own.
  // The folders' entries are file system metadata, which NTFS journals.
  std::error_code SyncFolders(std::span<const std::filesystem::path> folders) override {
    for (const std::filesystem::path& folder : folders) {
      if (!IsFolder(folder)) return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    std::set<std::filesystem::path> files;
    {
      const std::lock_guard lock(mutex_);
      for (auto it = unflushed_.begin(); it != unflushed_.end();) {
        if (std::find(folders.begin(), folders.end(), it->parent_path()) != folders.end()) {
          files.insert(*it);
          it = unflushed_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const std::filesystem::path& path : files) {
      FileHandle file = kNoFile;
      std::error_code error = Open(path, GENERIC_WRITE, OPEN_EXISTING, 0, file);
      if (error == std::errc::no_such_file_or_directory) continue;  // removed since: nothing to keep
      if (!error) {
        error = Sync(file);
        Close(file);
      }
      if (error) return error;
    }
    return {};
  }

  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    out = {};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
      return AsErrorCode(code);
    }
    out.exists = true;
    out.regular = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    out.writable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return {};
  }

  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    names.clear();
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    std::error_code error;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (auto narrow = NarrowName(name)) names.push_back(std::move(*narrow));
    } while (::FindNextFileW(find, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
    ::FindClose(find);
    return error;
  }

  std::error_code Truncate(const std::filesystem::path& path, std::uint64_t size) override {
    FileHandle file = kNoFile;
    if (std::error_code error = Open(path, GENERIC_WRITE, OPEN_EXISTING, 0, file)) return error;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    std::error_code error;
    if (!::SetFilePointerEx(Native(file), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(file))) {
      error = LastError();
    }
    Close(file);
    if (!error) Written(path);
    return error;
  }

  std::error_code Remove(const std::filesystem::path& path) override {
    if (!::DeleteFileW(path.c_str())) return LastError();
    FlushParent(path);
    return {};
  }

  // The new name is on disk before MoveFileEx returns.
  // A file in the folder that nobody else may open while it is held, and
  // that the system removes when it is closed, however the process ends.
  std::error_code Lock(const std::filesystem::path& folder, FileHandle& out) override {
    out = kNoFile;
    const std::filesystem::path path = folder / L"varnick-merge.lock";
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_SHARING_VIOLATION) return std::make_error_code(std::errc::device_or_resource_busy);
      return AsErrorCode(code);
    }
    out = reinterpret_cast<FileHandle>(file);
    return {};
  }

  std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? std::error_code{} : LastError();
  }

 private:
  void Written(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    unflushed_.insert(path);
  }

  std::filesystem::path In(FileHandle folder, const std::filesystem::path& name) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? name : found->second / name;
  }

  std::mutex mutex_;
  std::set<std::filesystem::path> unflushed_;            // changed but not flushed yet
  std::map<FileHandle, std::filesystem::path> folders_;  // open folders and their paths
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem real;
  return real;
}

}  // namespace varnick
