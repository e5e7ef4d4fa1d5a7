/*
 * Bounds waits on a descriptor with poll and builds the writing loops on them. write_until and
 * write_timed share write_while and differ only in the wait they hand it: one fixed deadline for
 * the whole write, or a fresh time-out for each stall. SigpipeBlock stands apart and works on the
 * calling thread's signal mask, so it must be destroyed on the thread that made it.
 */
#include "platform/posix/timed_io.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velnor::platform::posix {

namespace {

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeBlock::SigpipeBlock() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  was_pending_ = sigpipe_pending();
  blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe, &previous_) == 0;
}

SigpipeBlock::~SigpipeBlock() {
  if (!blocked_) return;
  // Only a SIGPIPE that arrived during the scope is taken, and this must happen before the old
  // mask returns, or it would be delivered then.
  if (!was_pending_ && sigpipe_pending()) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A zero time-out makes sigtimedwait collect the pending signal without waiting.
    const timespec now = {0, 0};
    while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

Deadline deadline_in(int timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

int ms_left(Deadline deadline) {
  // Rounds up, so 0.4 ms left gives 1; rounding down would make poll return at once and report a
  // time-out early.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_ready_until(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd entry = {fd, events, 0};
    // The time left is computed anew after an interruption, so signals do not extend the wait.
    // Past the deadline poll still checks once, with 0.
    const int ready = ::poll(&entry, 1, ms_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // POLLHUP and POLLERR count as ready: the next call reports what happened.
    return ready > 0;
  }
}

bool wait_ready(int fd, short events, int timeout_ms) {
  return wait_ready_until(fd, events, deadline_in(timeout_ms));
}

namespace {

// Writes until done or until wait_more, called whenever fd takes no more for now, says no.
template <typename WaitMore>
std::size_t write_while(int fd, const void* data, std::size_t count, bool is_socket,
                        WaitMore wait_more) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    // MSG_NOSIGNAL works only for sockets; a plain write to a broken pipe can still raise SIGPIPE
    // unless the thread blocks it.
    const ssize_t n = is_socket ? ::send(fd, bytes + done, count - done, MSG_NOSIGNAL)
                                : ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_more()) break;
      continue;
    }
    break;
  }
  return done;
}

}  // namespace

std::size_t write_until(int fd, const void* data, std::size_t count, Deadline deadline,
                        bool is_socket) {
  return write_while(fd, data, count, is_socket,
                     [&] { return wait_ready_until(fd, POLLOUT, deadline); });
}

std::size_t write_timed(int fd, const void* data, std::size_t count, int timeout_ms,
                        bool is_socket) {
  // The time-out restarts at each stall, so a slow reader that keeps taking bytes can stretch the
  // total well beyond timeout_ms.
  return write_while(fd, data, count, is_socket,
                     [&] { return wait_ready(fd, POLLOUT, timeout_ms); });
}

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace velnor::platform::posix
