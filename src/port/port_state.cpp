#include "port/port_state.h"

#include <cstdio>

#include "platform/failure_reason.h"
#include "port/failure_log.h"
#include "velnor_codes.h"

namespace velnor::port {

PortState& state() {
  static PortState port;
  return port;
}

bool not_open() {
  const platform::PrinterHandle handle = state().port_handle;
  return handle == 0 || handle == kNoPort;
}

void store(int code, const char* function) {
  state().last_error = code;
  if (code < 0) log_failure(function, code);
}

int append() {
  PortState& port = state();
  if (port.pending == 0) return 0;
  std::uint32_t written = 0;
  // Only the count decides: a short or failed write is an append failure.
  platform::platform().files.write(port.spool_file, port.work, port.pending, &written);
  if (written == port.pending) return 0;
  // The file system's own reason, when the backend noted one, stays; the count is added.
  char reason[512];
  std::snprintf(reason, sizeof reason, "%s", platform::failure_reason());
  platform::note_failure_reason("%s%sspool file took %u of %u bytes", reason,
                                reason[0] != '\0' ? "; " : "", static_cast<unsigned>(written),
                                static_cast<unsigned>(port.pending));
  return VLN_E_SPOOL_WRITE_SHORT;
}

void close_spool_file() {
  PortState& port = state();
  if (port.spool_file != platform::kInvalidFile) {
    platform::platform().files.close(port.spool_file);
    port.spool_file = platform::kInvalidFile;
  }
}

int handle_value(platform::PrinterHandle handle) {
  std::uint32_t value = static_cast<std::uint32_t>(handle);
  if (sizeof(handle) > sizeof(value)) {
    // Fold the high half in so that distinct handles stay distinct as far as possible.
    value ^= static_cast<std::uint32_t>(static_cast<std::uint64_t>(handle) >> 32);
  }
  if (value == 0 || value == 0xFFFFFFFFu) value = 1;
  return static_cast<int>(value);
}

}  // namespace velnor::port
