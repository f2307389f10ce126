// A file system that hands every operation to another one: a base for file
// systems that change a few operations (tests fail, stop or record them).
#pragma once

#include "varnick/file_system.h"

namespace varnick {

// Every operation but ListEachIn goes unchanged to the target, so a subclass overrides only the
// operations it alters. ListEachIn keeps the base version, which calls this object's ListIn and
// hands each name on. A subclass that overrides ListIn therefore also changes what ListEachIn
// gives. The target's own ListEachIn is never reached through a wrapper.
class FileSystemWrapper : public FileSystem {
 public:
  // Keeps only a reference: the target must outlive the wrapper, and the wrapper never closes or
  // frees anything of it.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return target_.OpenRead(path, out);
  }
  std::error_code Size(FileHandle file, std::uint64_t& out) override { return target_.Size(file, out); }
  std::error_code Describe(FileHandle file, OpenFileInfo& out) override { return target_.Describe(file, out); }
  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return target_.Read(file, buffer, size, got);
  }
  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    // The offset and the buffer pass through untouched; the file's position is the target's to
    // keep.
    return target_.ReadAt(file, offset, buffer, size, got);
  }
  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    return target_.Write(file, data, size);
  }
  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    return target_.WritePieces(file, pieces);
  }
  std::error_code Sync(FileHandle file) override { return target_.Sync(file); }
  // Handles come from the target's open calls, so they are closed by the target as well.
  std::error_code Close(FileHandle file) override { return target_.Close(file); }
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override { return target_.Stat(path, out); }
  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return target_.List(folder, names);
  }
  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    return target_.OpenFolder(folder, out);
  }
  std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) override {
    return target_.StatIn(folder, name, out);
  }
  std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) override {
    return target_.ListIn(folder, names);
  }
  std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) override {
    return target_.OpenReadIn(folder, name, links, out);
  }
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    return target_.OpenAppendIn(folder, name, out, info);
  }
  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    return target_.OpenNewIn(folder, name, out);
  }
  std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    return target_.OpenReplaceIn(folder, name, out);
  }
  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    return target_.TruncateIn(folder, name, size);
  }
  std::error_code CreateFolderIn(FileHandle folder, std::string_view name) override {
    return target_.CreateFolderIn(folder, name);
  }
  std::error_code RemoveIn(FileHandle folder, std::string_view name) override {
    return target_.RemoveIn(folder, name);
  }
  std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) override {
    return target_.RenameIn(folder, from, to);
  }
  std::error_code SyncFolders(std::span<const FileHandle> folders) override { return target_.SyncFolders(folders); }
  // The lock handle is the target's, and the lock is released by passing it to Close.
  std::error_code LockIn(FileHandle folder, FileHandle& out) override { return target_.LockIn(folder, out); }
  std::size_t SpareHandles() override { return target_.SpareHandles(); }

 protected:
  // Lets a subclass reach the wrapped file system directly, without going through its own
  // overrides. For example, a subclass can record or refuse an operation and then perform the real
  // one on the target.
  FileSystem& target() { return target_; }

 private:
  // A reference member, so a wrapper can't be reassigned to another target once constructed.
  FileSystem& target_;
};

}  // namespace varnick
