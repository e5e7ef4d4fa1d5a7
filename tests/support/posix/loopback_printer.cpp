/*
 * Plays a network printer with one background thread. serve() polls the listener and a wake pipe,
 * and passes each connection to receive() or trickle(), or just holds it. Connections are handled
 * one at a time, so later ones wait in the listen queue. Finished documents and counts are shared
 * with the test under mutex_, and arrived_ wakes wait_for(). The destructor stops the thread
 * through the pipe.
 */
#include "support/posix/loopback_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace velnor::testing {
namespace {

int bound_loopback_socket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname then tells which; the socket is bound
  // but not listening, and the caller owns it.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// The bind finds a port that is free at that moment, and closing the socket, which never listened,
// leaves nobody there to accept.
int closed_loopback_port() {
  int port = 0;
  ::close(bound_loopback_socket(&port));
  return port;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

LoopbackPrinter::LoopbackPrinter(Behaviour behaviour) : behaviour_(behaviour) {
  listener_ = bound_loopback_socket(&port_);
  if (behaviour_ == Behaviour::kStopsReading) {
    // Set before listen, so that accepted connections inherit the small buffer.
    const int small = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  if (::listen(listener_, 64) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) std::abort();
  // Started last, because serve() uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackPrinter::~LoopbackPrinter() {
  // The byte is never read, so the pipe stays readable: it first ends a running receive() or
  // trickle(), and then serve() itself.
  const char stop = 's';
  (void)!::write(wake_[1], &stop, 1);
  // Joining comes before the closes: the thread still uses these descriptors, and held_ has no
  // lock.
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LoopbackPrinter::serve() {
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop wins over a connection that is waiting.
    if (entries[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (behaviour_ == Behaviour::kStopsReading) {
      held_.push_back(connection);
      continue;
    }
    if (behaviour_ == Behaviour::kTrickles) {
      trickle(connection);
    } else {
      receive(connection);
    }
  }
}

// Stays with one connection until the printer stops or poll fails, so no other connection is
// accepted meanwhile.
void LoopbackPrinter::trickle(int connection) {
  std::string document;
  bool ended = false;
  char buffer[65536];
  for (;;) {
    // After its end a connection stays readable, and poll would return at once on every round;
    // asking for no events lets the timeout below run again.
    pollfd entries[2] = {{connection, static_cast<short>(ended ? 0 : POLLIN), 0},
                         {wake_[0], POLLIN, 0}};
    // The 50 ms count from the last event, so a byte goes out only when the sender pauses that
    // long.
    const int ready = ::poll(entries, 2, 50);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || entries[1].revents != 0) break;
    // The flags keep a peer that has gone from raising SIGPIPE, and one that does not read from
    // blocking the thread.
    if (ready == 0) {
      (void)!::send(connection, "?", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      continue;
    }
    const ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n > 0) {
      document.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ended = true;
      std::lock_guard<std::mutex> lock(mutex_);
      documents_.push_back(std::move(document));
      ++document_count_;
      arrived_.notify_all();
    }
  }
  ::close(connection);
}

void LoopbackPrinter::receive(int connection) {
  std::string document;
  std::size_t bytes = 0;
  char buffer[65536];
  for (;;) {
    pollfd entries[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0 && errno == EINTR) continue;
    if (entries[1].revents != 0) break;  // stopping: what came so far is not a whole document
    const ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Document and counts change under one lock, so a waiter that sees the new count also finds
      // the document. A connection closed without data counts as one empty document.
      std::lock_guard<std::mutex> lock(mutex_);
      if (behaviour_ != Behaviour::kKeepsOnlyCount) documents_.push_back(std::move(document));
      ++document_count_;
      byte_count_ += bytes;
      arrived_.notify_all();
      break;
    }
    bytes += static_cast<std::size_t>(n);
    if (behaviour_ != Behaviour::kKeepsOnlyCount) document.append(buffer, n);
  }
  if (behaviour_ == Behaviour::kKeepsOpen) {
    held_.push_back(connection);
  } else {
    ::close(connection);
  }
}

// Returns a copy made under the lock, since the thread may go on adding documents.
std::vector<std::string> LoopbackPrinter::documents() {
  std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

std::size_t LoopbackPrinter::document_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return document_count_;
}

std::size_t LoopbackPrinter::byte_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return byte_count_;
}

bool LoopbackPrinter::wait_for(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is the total since the start, not since the call: after two documents wait_for(2)
  // returns at once, and waiting for the next one takes 3. The predicate also absorbs spurious
  // wake-ups.
  return arrived_.wait_for(lock, limit, [&] { return document_count_ >= count; });
}

}  // namespace velnor::testing
