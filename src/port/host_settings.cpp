/*
 * Looks each setting up in the environment, treating an empty value like an unset one.
 */
#include "port/host_settings.h"

#include "platform/platform.h"

namespace velnor::port {
namespace {

const char* non_empty(const char* name) {
  const char* value = platform::platform().host.environment(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* spool_directory_setting() { return non_empty("VELNOR_SPOOL_DIR"); }

std::uint32_t spool_wait_ms() {
  const char* value = non_empty("VELNOR_SPOOL_WAIT_MS");
  if (value == nullptr) return kDefaultSpoolWaitMs;
  std::uint32_t ms = 0;
  int digits = 0;
  for (const char* p = value; *p != '\0'; ++p, ++digits) {
    // digits counts the characters already taken, so an eighth is refused: "9999999" is used,
    // "10000000" gives the default. Seven digits cannot overflow ms.
    if (*p < '0' || *p > '9' || digits == 7) return kDefaultSpoolWaitMs;
    ms = ms * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  return ms;
}

bool message_boxes_off() {
  const char* value = non_empty("VELNOR_MESSAGE_BOXES");
  if (value == nullptr) return false;
  const char off[] = "off";
  // The fourth pass compares the terminating zero: "OFF" matches, "offline" does not, and a
  // shorter value fails at its own zero.
  for (int i = 0; i < 4; ++i) {
    if (lower(value[i]) != off[i]) return false;
  }
  return true;
}

const char* log_setting() { return non_empty("VELNOR_LOG"); }

}  // namespace velnor::port
