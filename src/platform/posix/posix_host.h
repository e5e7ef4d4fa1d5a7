// The process around the library on Linux: getenv, the spool lock as flock on the spool
// directory itself, stderr and log files.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_HOST_H_
#define VELNOR_PLATFORM_POSIX_POSIX_HOST_H_

#include "platform/platform.h"

namespace velnor::platform::posix {

class PosixHost : public Host {
 public:
  const char* environment(const char* name) override;
  LockHandle lock_directory(const char* directory, std::uint32_t wait_ms, bool* timed_out) override;
  void unlock_directory(LockHandle lock) override;
  // A terminal line never waits for anyone.
  bool boxes_reach_a_user() override { return true; }
  void write_log_line(const char* target, const char* line) override;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_HOST_H_
