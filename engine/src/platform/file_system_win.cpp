// The operating system's file operations on Windows.
//
// Paths are used as the caller gives them: drive letters as they stand, and
// names matched without regard to case by the file system itself.
//
// A link here is a symbolic link or a junction: a reparse point that stands
// for another name. Varnick's own files are opened without following one
// and refused when they are one; a data file is opened through its link and
// kept only when the file it reached lies inside its folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "varnick/engine.h"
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens a file on disk. Device names (CON, NUL, COM1 ...) open devices
// wherever they stand in a folder; those are refused, as folders are.
std::error_code Open(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags,
                     FileHandle& out) {
  out = kNoFile;
  const HANDLE file =
      ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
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

// A reparse point that stands for another name (a symbolic link, a
// junction) is a link. Others (a file kept in the cloud, a deduplicated
// file) are files the system itself stands in for.
bool IsLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// What an open handle is: its attributes and, for a reparse point, its tag.
std::error_code AttributesOf(HANDLE file, DWORD& attributes, DWORD& tag) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) return LastError();
  attributes = info.FileAttributes;
  tag = info.ReparseTag;
  return {};
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The identity of the file at `path` (what a link leads to), when it can be
// opened to ask; unknown otherwise.
FileId IdAt(const std::filesystem::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  return known ? IdOf(info) : FileId{};
}

// Whether two handles are on the same file.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Opens the entry itself, never what a link leads to, and refuses a link
// (FileError::IsLink). A file the system stands in for is opened again the
// ordinary way, so that the system can give its content, and kept only if
// that is still the same file.
std::error_code OpenRefusingLinks(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags,
                                  FileHandle& out) {
  FileHandle entry = kNoFile;
  if (std::error_code error = Open(path, access, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, entry)) {
    out = kNoFile;
    return error;
  }
  DWORD attributes = 0;
  DWORD tag = 0;
  std::error_code error = AttributesOf(Native(entry), attributes, tag);
  if (!error && IsLink(attributes, tag)) error = make_error_code(FileError::IsLink);
  if (error || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (error) ::CloseHandle(Native(entry));
    out = error ? kNoFile : entry;
    return error;
  }
  error = Open(path, access, OPEN_EXISTING, flags, out);
  if (!error && !SameFile(Native(entry), Native(out))) {
    ::CloseHandle(Native(out));
    out = kNoFile;
    error = make_error_code(FileError::IsLink);  // swapped for a link meanwhile
  }
  ::CloseHandle(Native(entry));
  return error;
}

// The full name of an open file or folder, every link resolved, as the
// system's own device path (which every volume has, lettered or not).
std::error_code FinalPath(HANDLE file, std::wstring& out) {
  out.assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    if (length == 0) return LastError();
    if (length < out.size()) {
      out.resize(length);
      return {};
    }
    out.assign(length, L'\0');  // too small: `length` counts the closing NUL
  }
}

// Whether `file` lies inside `folder`, both full names as FinalPath gives
// them, matched without regard to case as names are.
bool Inside(std::wstring_view file, std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  const int length = static_cast<int>(folder.size());
  return file.size() > folder.size() &&
         ::CompareStringOrdinal(file.data(), length, folder.data(), length, TRUE) == CSTR_EQUAL;
}

// A name that holds a NUL can name no file (the system would cut it there).
bool HasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// Makes a change to the folder's entries (here a removed name) durable.
// Best effort: the change itself has already been made.
void FlushParent(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  const HANDLE folder = ::CreateFileW(parent.empty() ? L"." : parent.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// Whether the entry at `path` is a link; a missing entry is not one.
std::error_code IsLinkEntry(const std::filesystem::path& path, bool& link) {
  link = false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::error_code{} : AsErrorCode(code);
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  const HANDLE entry = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return LastError();
  DWORD tag = 0;
  DWORD now = 0;
  const std::error_code error = AttributesOf(entry, now, tag);
  ::CloseHandle(entry);
  link = !error && IsLink(now, tag);
  return error;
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

  std::error_code Describe(FileHandle file, OpenFileInfo& out) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Native(file), &info)) return LastError();
    out = {SizeOf(info), IdOf(info)};
    return {};
  }

  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(Native(file), buffer, want, &n, nullptr)) return LastError();
    got = n;
    return {};
  }

  // A read at an offset moves the position of a handle opened for ordinary
  // (not overlapped) use, so the position is put back.
  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    got = 0;
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(Native(file), LARGE_INTEGER{}, &position, FILE_CURRENT)) return LastError();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    std::error_code error;
    if (::ReadFile(Native(file), buffer, want, &n, &at)) {
      got = n;
    } else if (::GetLastError() != ERROR_HANDLE_EOF) {
      error = LastError();
    }
    if (!::SetFilePointerEx(Native(file), position, nullptr, FILE_BEGIN) && !error) error = LastError();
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

  // A link is looked at, then followed to describe what it leads to.
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    out = {};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
      return AsErrorCode(code);
    }
    DWORD attributes = data.dwFileAttributes;
    std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (std::error_code error = IsLinkEntry(path, out.link)) return error;
    }
    if (out.link) {
      const HANDLE target = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (target == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return AsErrorCode(code);
        out.danglingLink = true;
        return {};
      }
      BY_HANDLE_FILE_INFORMATION info{};
      const bool known = ::GetFileInformationByHandle(target, &info);
      const std::error_code error = known ? std::error_code{} : LastError();
      ::CloseHandle(target);
      if (error) return error;
      attributes = info.dwFileAttributes;
      size = SizeOf(info);
      out.id = IdOf(info);
    } else if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
      out.id = IdAt(path);
    }
    out.exists = true;
    out.regular = !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    out.writable = !(attributes & FILE_ATTRIBUTE_READONLY);
    out.size = size;
    return {};
  }

  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    names.clear();
    return ListEach(folder, [&names](std::string_view name) { names.emplace_back(name); });
  }

  // A handle on the folder that does not share deleting keeps it from being
  // removed or renamed while it is open (nor can another name take its
  // place); the operations in it go by its path.
  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    out = kNoFile;
    const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(handle);
      return std::make_error_code(std::errc::not_a_directory);
    }
    out = reinterpret_cast<FileHandle>(handle);
    // Kept without a closing separator, so that it is the folder part of
    // the paths made in it (SyncFolders finds their files by it).
    const bool closed = !folder.has_filename() && folder.has_relative_path();
    const std::lock_guard lock(mutex_);
    folders_[out] = {closed ? folder.parent_path() : folder, {}};
    return {};
  }

  std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) override {
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    return Stat(In(folder, name), out);
  }

  std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) override {
    names.clear();
    return ListEachIn(folder, [&names](std::string_view name) { names.emplace_back(name); });
  }

  std::error_code ListEachIn(FileHandle folder, const EachName& each) override {
    std::filesystem::path path;
    if (std::error_code error = PathOf(folder, path)) return error;
    return ListEach(path, each);
  }

  std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) override {
    out = kNoFile;
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    return OpenIn(folder, name, links, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, out);
  }

  // Append-only access to the data: every write goes to the end of the
  // file. Read access too, for ReadAt.
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    out = kNoFile;
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    const DWORD access = FILE_GENERIC_READ | (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA);
    std::error_code error = OpenIn(folder, name, Links::Beneath, access, OPEN_EXISTING, 0, out);
    if (!error) error = Describe(out, info);
    if (error) {
      if (out != kNoFile) ::CloseHandle(Native(out));
      out = kNoFile;
      return error;
    }
    Written(In(folder, name));
    return {};
  }

  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    out = kNoFile;
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path path = In(folder, name);
    std::error_code error = Open(path, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, out);
    // A folder at the name is told as a denied access: it is in the way as any entry is.
    if (error == std::errc::is_a_directory) error = std::make_error_code(std::errc::file_exists);
    if (!error) Written(path);
    return error;
  }

  // Opened, then checked, and only then emptied: a link in the file's
  // place is refused before anything is cut.
  std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    out = kNoFile;
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path path = In(folder, name);
    if (std::error_code error = OpenRefusingLinks(path, GENERIC_WRITE, OPEN_EXISTING, 0, out)) return error;
    if (std::error_code error = CutTo(out, 0)) {
      ::CloseHandle(Native(out));
      out = kNoFile;
      return error;
    }
    Written(path);
    return {};
  }

  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    FileHandle file = kNoFile;
    if (std::error_code error = OpenIn(folder, name, Links::Beneath, GENERIC_WRITE, OPEN_EXISTING, 0, file)) {
      return error;
    }
    const std::error_code error = CutTo(file, size);
    ::CloseHandle(Native(file));
    if (!error) Written(In(folder, name));
    return error;
  }

  // CreateDirectory fails on any entry in the name's place, a link too,
  // without following it.
  std::error_code CreateFolderIn(FileHandle folder, std::string_view name) override {
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    if (::CreateDirectoryW(In(folder, name).c_str(), nullptr)) return {};
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return AsErrorCode(code);
  }

  // For a symbolic link DeleteFile removes the link itself; a link to a
  // folder (a junction too) is removed as a folder is, which removes the
  // link and leaves the folder it leads to.
  std::error_code RemoveIn(FileHandle folder, std::string_view name) override {
    if (HasNul(name)) return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path path = In(folder, name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const DWORD folderLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & folderLink) == folderLink) {
      bool link = false;
      if (std::error_code error = IsLinkEntry(path, link)) return error;
      if (link) {
        if (!::RemoveDirectoryW(path.c_str())) return LastError();
        FlushParent(path);
        return {};
      }
    }
    if (!::DeleteFileW(path.c_str())) return LastError();
    FlushParent(path);
    return {};
  }

  // Windows has no permission bits to carry over. The new name is on disk
  // before MoveFileEx returns; the file's unflushed writes follow it.
  std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) override {
    if (HasNul(from) || HasNul(to)) return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path source = In(folder, from);
    const std::filesystem::path target = In(folder, to);
    for (const std::filesystem::path& path : {source, target}) {
      bool link = false;
      if (std::error_code error = IsLinkEntry(path, link)) return error;
      if (link) return make_error_code(FileError::IsLink);
    }
    if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError();
    }
    const std::lock_guard lock(mutex_);
    if (unflushed_.erase(source)) unflushed_.insert(target);
    return {};
  }

  // Windows can flush a whole volume only for an administrator, so every
  // file written or truncated in these folders since the last call is
  // flushed on its own.
  // The folders' entries are file system metadata, which NTFS journals.
  std::error_code SyncFolders(std::span<const FileHandle> folders) override {
    std::vector<std::filesystem::path> paths;
    for (const FileHandle folder : folders) {
      if (std::error_code error = PathOf(folder, paths.emplace_back())) return error;
    }
    std::set<std::filesystem::path> files;
    {
      const std::lock_guard lock(mutex_);
      for (auto it = unflushed_.begin(); it != unflushed_.end();) {
        if (std::find(paths.begin(), paths.end(), it->parent_path()) != paths.end()) {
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

  // A file in the folder that nobody else may open while it is held, and
  // that the system removes when it is closed, however the process ends.
  // The entry itself is opened, never what a link leads to, since closing
  // removes it: a link in its place is refused (and goes on closing).
  std::error_code LockIn(FileHandle folder, FileHandle& out) override {
    out = kNoFile;
    std::filesystem::path path;
    if (std::error_code error = PathOf(folder, path)) return error;
    path /= L"varnick-merge.lock";
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_SHARING_VIOLATION) return std::make_error_code(std::errc::device_or_resource_busy);
      return AsErrorCode(code);
    }
    DWORD attributes = 0;
    DWORD tag = 0;
    std::error_code error = AttributesOf(file, attributes, tag);
    if (!error && IsLink(attributes, tag)) error = make_error_code(FileError::IsLink);
    if (error) {
      ::CloseHandle(file);
      return error;
    }
    out = reinterpret_cast<FileHandle>(file);
    return {};
  }

  // Windows has no small limit of open handles per process.
  std::size_t SpareHandles() override { return std::size_t{1} << 16; }

 private:
  // Each name in `folder` that can be told in the system code page (see
  // NarrowName), as it is read.
  static std::error_code ListEach(const std::filesystem::path& folder, const EachName& each) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    const std::unique_ptr<void, BOOL (WINAPI*)(HANDLE)> closing(find, &::FindClose);
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (auto narrow = NarrowName(name)) each(*narrow);
    } while (::FindNextFileW(find, &entry));
    return ::GetLastError() != ERROR_NO_MORE_FILES ? LastError() : std::error_code{};
  }

  struct Folder {
    std::filesystem::path path;  // as the caller named it
    std::wstring final;          // every link resolved (FinalPath), once asked for
  };

  void Written(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    unflushed_.insert(path);
  }

  std::filesystem::path In(FileHandle folder, std::string_view name) {
    const std::filesystem::path file = PathFromText(name);
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? file : found->second.path / file;
  }

  std::error_code PathOf(FileHandle folder, std::filesystem::path& out) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return std::make_error_code(std::errc::bad_file_descriptor);
    out = found->second.path;
    return {};
  }

  std::error_code FinalPathOf(FileHandle folder, std::wstring& out) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return std::make_error_code(std::errc::bad_file_descriptor);
    if (found->second.final.empty()) {
      if (std::error_code error = FinalPath(Native(folder), found->second.final)) return error;
    }
    out = found->second.final;
    return {};
  }

  // Opens `name` in an open folder as `links` allows. Links::Beneath opens
  // through a link, then keeps the file only if its full name, every link
  // resolved, lies inside the folder's (FileError::LeadsOutside).
  std::error_code OpenIn(FileHandle folder, std::string_view name, Links links, DWORD access, DWORD disposition,
                         DWORD flags, FileHandle& out) {
    out = kNoFile;
    const std::filesystem::path path = In(folder, name);
    if (links == Links::Refuse) return OpenRefusingLinks(path, access, disposition, flags, out);
    if (std::error_code error = Open(path, access, disposition, flags, out)) return error;
    std::wstring inside;
    std::wstring reached;
    std::error_code error = FinalPathOf(folder, inside);
    if (!error) error = FinalPath(Native(out), reached);
    if (!error && !Inside(reached, inside)) error = make_error_code(FileError::LeadsOutside);
    if (error) {
      ::CloseHandle(Native(out));
      out = kNoFile;
    }
    return error;
  }

  static std::error_code CutTo(FileHandle file, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(Native(file), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(file))) {
      return LastError();
    }
    return {};
  }

  std::mutex mutex_;
  std::set<std::filesystem::path> unflushed_;  // changed but not flushed yet
  std::map<FileHandle, Folder> folders_;       // open folders and their paths
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem real;
  return real;
}

// Windows has no small limit of open handles per process.
void AllowManyOpenFiles() {}

}  // namespace varnick
