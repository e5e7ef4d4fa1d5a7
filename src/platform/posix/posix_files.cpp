#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/failure_notes.h"

namespace velnor::platform::posix {

std::size_t write_all(int fd, const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {

// Hands a path the C library allocated out in the return scheme of current_directory, and frees
// it.
std::uint32_t hand_out(char* path, char* buffer, std::uint32_t size) {
  if (path == nullptr) return 0;
  const std::size_t length = std::strlen(path);
  std::uint32_t result = 0;
  if (length + 1 > size) {
    result = static_cast<std::uint32_t>(length + 1);
  } else {
    std::memcpy(buffer, path, length + 1);
    result = static_cast<std::uint32_t>(length);
  }
  std::free(path);
  return result;
}

}  // namespace

std::uint32_t PosixFiles::current_directory(char* buffer, std::uint32_t size) {
  return hand_out(::getcwd(nullptr, 0), buffer, size);
}

FileHandle PosixFiles::create(const char* path) {
  if (path == nullptr) return kInvalidFile;
  // Where the old file cannot be unlinked, truncating it still empties it.
  ::unlink(path);
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    note_errno("create", path);
    return kInvalidFile;
  }
  return fd;
}

bool PosixFiles::write(FileHandle file, const void* data, std::uint32_t count,
                       std::uint32_t* written) {
  *written = 0;
  if (file < 0) return false;
  const std::size_t done = write_all(static_cast<int>(file), data, count);
  if (done != count) note_short_write("the file", done, count);
  *written = static_cast<std::uint32_t>(done);
  return done == count;
}

bool PosixFiles::close(FileHandle file) {
  return file >= 0 && ::close(static_cast<int>(file)) == 0;
}

bool PosixFiles::remove(const char* path) {
  return path != nullptr && path[0] != '\0' && ::unlink(path) == 0;
}

FileHandle PosixFiles::open(const char* path, OpenMode mode) {
  if (path == nullptr) return kInvalidFile;
  // POSIX has no share modes: the exclusive read is an ordinary read here. Reads never block
  // (no effect on a regular file): a FIFO without a writer neither hangs the open nor a read.
  const int flags = mode == OpenMode::kCreateWrite ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC
                                                   : O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path, flags, 0666);
  if (fd < 0) {
    note_errno("open", path);
    return kInvalidFile;
  }
  struct stat info;
  if (mode != OpenMode::kCreateWrite && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}

std::int64_t PosixFiles::length(FileHandle file) {
  struct stat info;
  if (file < 0 || ::fstat(static_cast<int>(file), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t PosixFiles::read(FileHandle file, void* buffer, std::uint32_t count) {
  if (file < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(file), buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<std::int64_t>(n);
  }
}

bool PosixFiles::flush(FileHandle file) {
  return file >= 0 && ::fsync(static_cast<int>(file)) == 0;
}

RenameResult PosixFiles::rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return RenameResult::kFailed;
  return std::rename(from, to) == 0 ? RenameResult::kOk : RenameResult::kFailed;
}

bool PosixFiles::identity(FileHandle file, FileIdentity* identity) {
  struct stat info;
  if (file < 0 || ::fstat(static_cast<int>(file), &info) != 0) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

std::uint32_t PosixFiles::final_path(const char* path, char* buffer, std::uint32_t size) {
  return path == nullptr ? 0 : hand_out(::realpath(path, nullptr), buffer, size);
}

FileHandle PosixFiles::create_unique(char* path, std::uint32_t size) {
  if (path == nullptr) return kInvalidFile;
  const std::size_t length = ::strnlen(path, size);
  if (length + kUniqueSuffixLength >= size) return kInvalidFile;
  // mkostemp creates with O_EXCL: an existing name, a link among them, is never opened.
  std::memset(path + length, 'X', kUniqueSuffixLength);
  path[length + kUniqueSuffixLength] = '\0';
  const int fd = ::mkostemp(path, O_CLOEXEC);
  if (fd < 0) {
    path[length] = '\0';
    return kInvalidFile;
  }
  return fd;
}

bool PosixFiles::copy_attributes(FileHandle source, FileHandle target) {
  struct stat info;
  if (source < 0 || target < 0 || ::fstat(static_cast<int>(source), &info) != 0) return false;
  const int fd = static_cast<int>(target);
  // The owner first (it may clear set-id bits); a process that may not give the owner may
  // still give the group. Neither is a failure: the file is then the caller's, as any new one.
  const bool owned = ::fchown(fd, info.st_uid, info.st_gid) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
  static_cast<void>(owned);
  return ::fchmod(fd, info.st_mode & 07777) == 0;
}

bool PosixFiles::path_identity(const char* path, FileIdentity* identity, std::uint32_t* links) {
  struct stat info;
  if (path == nullptr || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
  *links = static_cast<std::uint32_t>(info.st_nlink);
  return true;
}

bool PosixFiles::truncate(FileHandle file) {
  return file >= 0 && ::ftruncate(static_cast<int>(file), 0) == 0 &&
         ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0;
}

bool PosixFiles::rewind(FileHandle file) {
  return file >= 0 && ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0;
}

}  // namespace velnor::platform::posix
