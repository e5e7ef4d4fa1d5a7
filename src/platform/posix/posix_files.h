// POSIX files: the file services on open/read/write/close/unlink/rename/getcwd.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_FILES_H_
#define VELNOR_PLATFORM_POSIX_POSIX_FILES_H_

#include <cstddef>

#include "platform/platform.h"

namespace velnor::platform::posix {

// Each call is the POSIX call it names. A created file replaces any file at its path (unlinked
// first): ext4 writes a file that was cut to length 0 and written again back to disk when it is
// closed, which would cost a disk write for every label.
class PosixFiles : public Files {
 public:
  PosixFiles() = default;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  std::uint32_t current_directory(char* buffer, std::uint32_t size) override;
  FileHandle create(const char* path) override;
  bool write(FileHandle file, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool close(FileHandle file) override;
  bool remove(const char* path) override;
  FileHandle open(const char* path, OpenMode mode) override;
  std::int64_t length(FileHandle file) override;
  std::int64_t read(FileHandle file, void* buffer, std::uint32_t count) override;
  bool flush(FileHandle file) override;
  RenameResult rename(const char* from, const char* to) override;
  bool identity(FileHandle file, FileIdentity* identity) override;
  std::uint32_t final_path(const char* path, char* buffer, std::uint32_t size) override;
  FileHandle create_unique(char* path, std::uint32_t size) override;
  bool copy_attributes(FileHandle source, FileHandle target) override;
  bool path_identity(const char* path, FileIdentity* identity, std::uint32_t* links) override;
  bool truncate(FileHandle file) override;
  bool rewind(FileHandle file) override;
};

// Writes all count bytes to fd, retrying short writes and interruptions. Returns the count
// written, which is less than count only on an error.
std::size_t write_all(int fd, const void* data, std::size_t count);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_FILES_H_
