// Raw passthrough: bytes from memory (Pulse) and a whole file (OurSendFile) appended to the
// spool file unchanged.
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "port/port_state.h"
#include "velnor.h"
#include "velnor_codes.h"

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL Pulse(const void* data, int length, int /*unused*/) {
  PortState& port = state();
  if (!begin_command()) return report(VLN_E_TRANSPORT_NOT_OPEN);
  if (length > static_cast<int>(kBufferSize)) return report(VLN_E_RAW_TOO_LONG);
  // A negative length, or bytes that are not there, write nothing: the count written differs
  // from the count asked for.
  if (length < 0 || (data == nullptr && length > 0)) {
    store(VLN_E_SPOOL_WRITE_SHORT);
    return VLN_E_SPOOL_WRITE_SHORT;
  }
  port.work[0] = '\0';
  port.pending = static_cast<std::uint32_t>(length);
  if (length > 0) std::memcpy(port.work, data, port.pending);
  const int result = append();
  store(result);
  return result;
}

VLN_API int VLN_CALL OurSendFile(const char* path, int /*unused*/) {
  PortState& port = state();
  if (!begin_command()) return report(VLN_E_TRANSPORT_NOT_OPEN);
  std::memset(port.work, 0, kBufferSize);
  std::memset(port.second, 0, kBufferSize);
  port.pending = 0;
  velnor::platform::Files& files = velnor::platform::platform().files;
  const velnor::platform::FileHandle file =
      path == nullptr ? velnor::platform::kInvalidFile
                      : files.open(path, velnor::platform::OpenMode::kReadExclusive);
  if (file == velnor::platform::kInvalidFile) return report(VLN_E_FILE_NOT_OPENED);
  // The length as it is now bounds the send: a file that grows while it is read (the spool
  // file itself, a device that never ends) is not followed without end.
  int result = 0;
  std::int64_t left = files.length(file);
  velnor::platform::FileIdentity sent = {};
  velnor::platform::FileIdentity spool = {};
  if (left < 0 || !files.identity(file, &sent) ||
      (port.spool_file != velnor::platform::kInvalidFile &&
       !files.identity(port.spool_file, &spool))) {
    result = VLN_E_SEND_FILE_READ_FAILED;
  } else if (port.spool_file != velnor::platform::kInvalidFile && sent == spool) {
    files.close(file);
    return report(VLN_E_SEND_FILE_IS_SPOOL_FILE);
  }
  while (result == 0 && left > 0) {
    const auto chunk = static_cast<std::uint32_t>(left < kBufferSize ? left : kBufferSize);
    const std::int64_t got = files.read(file, port.work, chunk);
    if (got < 0) {
      port.pending = 0;
      result = VLN_E_SEND_FILE_READ_FAILED;
      break;
    }
    port.pending = static_cast<std::uint32_t>(got);
    if (got == 0) break;  // the file shrank: what it held is sent
    left -= got;
    result = append();
  }
  if (result != 0) store(result);
  files.close(file);
  return result;
}

}  // extern "C"
