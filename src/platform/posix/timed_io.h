// Writing to printers that may stop reading: every wait is bounded, so a dead printer makes a
// call fail instead of hanging the host.
#ifndef VELNOR_PLATFORM_POSIX_TIMED_IO_H_
#define VELNOR_PLATFORM_POSIX_TIMED_IO_H_

#include <cstddef>

namespace velnor::platform::posix {

// Writes count bytes to fd, which must be in non-blocking mode. Fails when the descriptor takes
// no byte for timeout_ms or reports an error. A socket is written without raising SIGPIPE.
// Returns the count written.
std::size_t write_timed(int fd, const void* data, std::size_t count, int timeout_ms,
                        bool is_socket);

// Waits up to timeout_ms for fd to become ready for the events of poll(2). False on time-out or
// error.
bool wait_ready(int fd, short events, int timeout_ms);

// Sets or clears O_NONBLOCK. False on failure.
bool set_nonblocking(int fd, bool on);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_TIMED_IO_H_
