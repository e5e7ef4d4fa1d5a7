/*
 * Helpers that act on the real process: they write a label through the spool file, swap
 * environment variables for a scope, and measure descriptors and heap so that a caller can compare
 * before and after.
 */
#include "support/posix/host_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "velnor.h"

namespace velnor::testing {

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* previous = std::getenv(name);
  was_set_ = previous != nullptr;
  // Copied before the change below, which may invalidate the pointer.
  if (was_set_) previous_ = previous;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (was_set_) {
    ::setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

int submit_label(const std::string& spool_path, const std::string& body, bool submit) {
  if (const int cleared = VLN_ClearBuffer(); cleared != 0) return cleared;
  if (!body.empty()) {
    // Without O_CREAT a wrong path fails with 1 instead of making a stray file; the clear must
    // have left the spool file in place.
    const int fd = ::open(spool_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return 1;
    // A short write is not continued but counts as failure.
    const bool whole = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    ::close(fd);
    if (!whole) return 1;
  }
  return submit ? VLN_WritePrinter() : 0;
}

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted too, so compare two results rather than read one as
  // exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace velnor::testing
