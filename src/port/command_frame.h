// The command frame that every command function runs: the not-open test, the empty work
// buffer, the function's checks and text, one append, and the failure code in the last-error
// cell. A command names its two codes and its body, and nothing else:
//
//   return run_command(VLN_E_DARKNESS_NOT_OPEN, VLN_E_DARKNESS_APPEND_FAILED,
//                      [&](CommandText& text) { return text.format("H%d\r\n", darkness); });
#ifndef VELNOR_PORT_COMMAND_FRAME_H_
#define VELNOR_PORT_COMMAND_FRAME_H_

#include <cstddef>
#include <cstdint>

#include "port/port_state.h"

namespace velnor::port {

// What a command body decided: a text to append (kAppend), a refusal whose code is stored and
// returned, or a text that did not fit the work buffer.
class Outcome {
 public:
  static Outcome append() { return Outcome(0, false); }
  static Outcome refuse(int code) { return Outcome(code, false); }
  static Outcome too_long() { return Outcome(0, true); }
  bool refused() const { return code_ != 0; }
  bool is_too_long() const { return too_long_; }
  int code() const { return code_; }

 private:
  Outcome(int code, bool too_long) : code_(code), too_long_(too_long) {}
  int code_;
  bool too_long_;
};

// The command text being built in the work buffer. Every method measures before it writes:
// nothing is ever written past the buffer, and a text that would not fit leaves the buffer
// empty.
class CommandText {
 public:
  explicit CommandText(char* buffer) : buffer_(buffer) {}

  // Formats from the first byte of the buffer (printf-style).
#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  Outcome
  format(const char* format, ...);

  // Adds text, up to its terminating zero, behind the text already formatted.
  Outcome add(const char* text);

  Outcome refuse(int code) { return Outcome::refuse(code); }

  // The text as it will be appended: up to its first zero byte, so that a character argument
  // of value 0 ends the command where it stands.
  std::size_t length() const;

 private:
  char* buffer_;
};

// Starts a command: false when the port is not open or has no work buffer; otherwise empties
// the work buffer and the pending length.
bool begin_command();

// Starts a command that runs without the not-open test: false when there is no work buffer.
bool begin_command_without_open_test();

// Ends a command with the body's outcome: stores and returns a refusal, or appends the text and
// stores and returns append_failure_code when the append fails. A text too long for the buffer
// is refused with append_failure_code. A failure is logged for function.
int finish_command(const Outcome& outcome, int append_failure_code,
                   const char* function = __builtin_FUNCTION());

// Logs a not-open code for function and returns it.
int not_open_result(int not_open_code, const char* function);

// Copies count bytes (at most kBufferSize) to the start of the emptied work buffer and appends
// them: for data whose zero bytes are content, which a command text cannot carry. 0 or
// VLN_E_SPOOL_WRITE_SHORT, stores nothing.
int append_bytes(const void* data, std::uint32_t count);

template <typename Body>
int run_command(int not_open_code, int append_failure_code, Body&& body,
                const char* function = __builtin_FUNCTION()) {
  if (!begin_command()) return not_open_result(not_open_code, function);
  CommandText text(state().work);
  return finish_command(body(text), append_failure_code, function);
}

// The frame for a command that runs whatever the port handle holds, as long as the work buffer
// exists; no_buffer_code is returned, unstored, when it does not.
template <typename Body>
int run_command_without_open_test(int no_buffer_code, int append_failure_code, Body&& body,
                                  const char* function = __builtin_FUNCTION()) {
  if (!begin_command_without_open_test()) return not_open_result(no_buffer_code, function);
  CommandText text(state().work);
  return finish_command(body(text), append_failure_code, function);
}

}  // namespace velnor::port

#endif  // VELNOR_PORT_COMMAND_FRAME_H_
