// Windows files: the kernel32 calls for creating, writing, reading and renaming, with the share
// modes of the three open modes.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_FILES_H_
#define VELNOR_PLATFORM_WIN32_WIN32_FILES_H_

#include "platform/platform.h"

namespace velnor::platform::win32 {

// Declares no fields: a call gets its file through the path or the FileHandle it is passed, so the
// caller keeps the handle between calls and gives it back through close.
class Win32Files : public Files {
 public:
  std::uint32_t current_directory(char* buffer, std::uint32_t size) override;
  FileHandle create(const char* path) override;
  bool write(FileHandle file, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool close(FileHandle file) override;
  bool remove(const char* path) override;
  FileHandle open(const char* path, OpenMode mode) override;
  std::int64_t length(FileHandle file) override;
  // The signed 64-bit result can carry any 32-bit count and still leaves the negative values free.
  std::int64_t read(FileHandle file, void* buffer, std::uint32_t count) override;
  bool flush(FileHandle file) override;
  RenameResult rename(const char* from, const char* to) override;
  bool identity(FileHandle file, FileIdentity* identity) override;
  std::uint32_t final_path(const char* path, char* buffer, std::uint32_t size) override;
  // path is writable and comes with a size, unlike the const path of create, so a name can go back
  // through it.
  FileHandle create_unique(char* path, std::uint32_t size) override;
  bool copy_attributes(FileHandle source, FileHandle target) override;
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_FILES_H_
