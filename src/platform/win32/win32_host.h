// The process around the library on Windows: GetEnvironmentVariableA, the spool lock as
// LockFileEx on a lock file kept open in the spool directory, the window station's visibility,
// the standard error handle and log files.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_HOST_H_
#define VELNOR_PLATFORM_WIN32_WIN32_HOST_H_

#include <string>

#include "platform/platform.h"

namespace velnor::platform::win32 {

// The text of a GetLastError() value, without its line end.
std::string error_text(unsigned long error);

// Notes the text of GetLastError() with what failed, for the failure line.
void note_last_error(const char* what, const char* subject);

class Win32Host : public Host {
 public:
  const char* environment(const char* name) override;
  LockHandle lock_directory(const char* directory, std::uint32_t wait_ms, bool* timed_out) override;
  void unlock_directory(LockHandle lock) override;
  bool boxes_reach_a_user() override;
  void write_log_line(const char* target, const char* line) override;

 private:
  std::string value_;  // the last environment value read
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_HOST_H_
