// Writing to printers that may stop reading: every wait is bounded, so a dead printer makes a
// call fail instead of hanging the host.
#ifndef VELNOR_PLATFORM_POSIX_TIMED_IO_H_
#define VELNOR_PLATFORM_POSIX_TIMED_IO_H_

#include <signal.h>

#include <chrono>
#include <cstddef>

namespace velnor::platform::posix {

// Keeps SIGPIPE from the calling thread for the life of the scope, so that a write to a pipe
// whose reader has gone fails with EPIPE instead of ending the host. A SIGPIPE raised meanwhile
// is consumed; one that was pending before stays pending. The host's disposition is untouched.
class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t previous_;
  bool blocked_ = false;
  bool was_pending_ = false;
};

// A moment on the monotonic clock by which a whole operation must be done.
using Deadline = std::chrono::steady_clock::time_point;

// The deadline timeout_ms from now.
Deadline deadline_in(int timeout_ms);

// Milliseconds left until deadline, 0 once it has passed.
int ms_left(Deadline deadline);

// Writes count bytes to fd, which must be in non-blocking mode, all of them by deadline.
// Returns the count written.
std::size_t write_until(int fd, const void* data, std::size_t count, Deadline deadline,
                        bool is_socket);

// Waits until deadline at the latest for fd to become ready for the events of poll(2). False on
// time-out or error.
bool wait_ready_until(int fd, short events, Deadline deadline);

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
