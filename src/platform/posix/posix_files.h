// POSIX files: the file services on open/read/write/close/unlink/rename/getcwd.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_FILES_H_
#define VELNOR_PLATFORM_POSIX_POSIX_FILES_H_

#include <sys/types.h>

#include <string>

#include "platform/platform.h"

namespace velnor::platform::posix {

// The file a create made is kept open when it is closed, while no other file made that way is
// open: a label's spool file is created, written, closed, read back and made anew for the next
// label, and the kept descriptor serves each step after the first. A later create or read of the
// same path takes it back only while the path still names that very file, with no other name;
// else the path is opened afresh, as it would have been. That spares an unlink, a create, an
// open and two closes per label, and ext4's write-back of a truncated file on its last close
// (the kept file is closed once it has been unlinked, or when another file takes its place).
class PosixFiles : public Files {
 public:
  PosixFiles() = default;
  ~PosixFiles() override;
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

 private:
  struct Kept {
    int fd = -1;
    std::string path;  // empty once the path no longer names it
    dev_t device = 0;
    ino_t inode = 0;
    bool in_use = false;  // handed out, not closed yet
  };
  // The kept file when path still names it alone and it is not in use; else -1 (and a kept file
  // that is not in use is let go).
  int take_back(const char* path);
  void let_go();

  Kept kept_;
};

// Writes all count bytes to fd, retrying short writes and interruptions. Returns the count
// written, which is less than count only on an error.
std::size_t write_all(int fd, const void* data, std::size_t count);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_FILES_H_
