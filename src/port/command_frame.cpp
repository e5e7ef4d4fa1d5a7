/*
 * Takes a command from its start to its append. The begin functions clear the old failure reason
 * and empty the work buffer in the shared port state; the command's body fills that buffer through
 * CommandText, and its Outcome tells finish_command whether to append the text or store a failure
 * code. append_bytes is the way for binary data, with its length given instead of measured.
 */
#include "port/command_frame.h"

#include <cstdarg>
#include <cstring>

#include "platform/failure_reason.h"
#include "port/command_format.h"
#include "port/failure_log.h"
#include "velnor_codes.h"

namespace velnor::port {

Outcome CommandText::format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int length = format_command(buffer_, kBufferSize, format, args);
  va_end(args);
  return length < 0 ? Outcome::too_long() : Outcome::append();
}

Outcome CommandText::add(const char* text) {
  const std::size_t used = length();
  const std::size_t extra = std::strlen(text);
  // The zero byte needs a place too, hence >=: 10 bytes used and 5 added take 16.
  if (used + extra >= kBufferSize) {
    buffer_[0] = '\0';
    return Outcome::too_long();
  }
  std::memcpy(buffer_ + used, text, extra + 1);
  return Outcome::append();
}

std::size_t CommandText::length() const { return std::strlen(buffer_); }

bool begin_command_without_open_test() {
  // Each command starts with no reason noted, so that a line never tells an earlier call's.
  platform::clear_failure_reason();
  PortState& port = state();
  if (port.work == nullptr) return false;
  port.pending = 0;
  port.work[0] = '\0';
  return true;
}

bool begin_command() {
  platform::clear_failure_reason();
  return !not_open() && begin_command_without_open_test();
}

int not_open_result(int not_open_code, const char* function) {
  platform::note_failure_reason("the port is not open");
  // The code is logged and returned but not passed to store, unlike the failures in
  // finish_command.
  log_failure(function, not_open_code);
  return not_open_code;
}

int append_bytes(const void* data, std::uint32_t count) {
  PortState& port = state();
  port.pending = 0;
  // pending is already 0 here, so a refused block leaves nothing to append. The work buffer must
  // exist, which the begin functions test.
  if (count > kBufferSize) return VLN_E_SPOOL_WRITE_SHORT;
  if (count > 0) std::memcpy(port.work, data, count);
  port.pending = count;
  return append();
}

int finish_command(const Outcome& outcome, int append_failure_code, const char* function) {
  PortState& port = state();
  // A refusal with code 0 does not count as one, and its text would be appended.
  if (outcome.refused()) {
    store(outcome.code(), function);
    return outcome.code();
  }
  if (outcome.is_too_long()) {
    platform::note_failure_reason("the command does not fit the work buffer");
    store(append_failure_code, function);
    return append_failure_code;
  }
  port.pending = static_cast<std::uint32_t>(std::strlen(port.work));
  if (append() < 0) {
    store(append_failure_code, function);
    return append_failure_code;
  }
  return 0;
}

}  // namespace velnor::port
