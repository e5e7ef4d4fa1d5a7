/*
 * Formats a failing result code into one text line for the host's log; report() hands its code
 * back, so callers log and return in one statement.
 */
#include "port/failure_log.h"

#include <cstdio>

#include "platform/failure_reason.h"
#include "platform/platform.h"
#include "port/host_settings.h"

namespace velnor::port {

void log_failure(const char* function, int code) {
  const char* target = log_setting();
  if (target != nullptr) {
    const char* reason = platform::failure_reason();
    char line[768];
    if (reason[0] != '\0') {
      std::snprintf(line, sizeof line, "velnor: %s: %d: %s", function, code, reason);
    } else {
      std::snprintf(line, sizeof line, "velnor: %s: %d", function, code);
    }
    platform::platform().host.write_log_line(target, line);
  }
  // Also cleared with logging off, so a reason never reaches a later failure's line.
  platform::clear_failure_reason();
}

int report(int code, const char* function) {
  if (code < 0) log_failure(function, code);
  return code;
}

}  // namespace velnor::port
