#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/failure_reason.h"
#include "platform/posix/posix_files.h"

namespace velnor::platform::posix {
namespace {

std::int64_t now_us() {
  timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void pause_us(long microseconds) {
  timespec pause = {0, microseconds * 1000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

const char* PosixHost::environment(const char* name) { return std::getenv(name); }

// flock on the directory: the lock belongs to this open file description, survives every
// replacement of the files in the directory, and the kernel drops it when the holder ends.
// flock has no timeout, so the wait polls, starting fast so that a lock passed on between two
// busy processes is taken within a fraction of a millisecond.
LockHandle PosixHost::lock_directory(const char* directory, std::uint32_t wait_ms,
                                     bool* timed_out) {
  *timed_out = false;
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    note_failure_reason("%s: %s", directory, std::strerror(errno));
    return kNoLock;
  }
  const std::int64_t deadline = now_us() + static_cast<std::int64_t>(wait_ms) * 1000;
  long pause = 50;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      note_failure_reason("lock %s: %s", directory, std::strerror(errno));
      ::close(fd);
      return kNoLock;
    }
    if (now_us() >= deadline) {
      note_failure_reason("%s: another process kept the spool lock for %u ms", directory,
                          static_cast<unsigned>(wait_ms));
      ::close(fd);
      *timed_out = true;
      return kNoLock;
    }
    pause_us(pause);
    if (pause < 2000) pause *= 2;
  }
}

void PosixHost::unlock_directory(LockHandle lock) {
  // Closing the only descriptor of the description releases the lock.
  if (lock >= 0) ::close(static_cast<int>(lock));
}

void PosixHost::write_log_line(const char* target, const char* line) {
  // One write per line, so that lines of several processes on one file never interleave.
  std::string text = line;
  text += '\n';
  if (std::strcmp(target, "stderr") == 0) {
    write_all(STDERR_FILENO, text.data(), text.size());
    return;
  }
  const int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace velnor::platform::posix
