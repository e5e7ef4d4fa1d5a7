#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net.h"
#include "net_names.h"

namespace velnor::virtual_printer::net {
namespace {

int fd_of(Socket socket) { return static_cast<int>(socket); }

// Blocking and waiting share this one set: a signal blocked but not waited for would never end the
// wait.
sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

Socket listen_tcp(const ListenAddress& address, int backlog, std::string* error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  // An empty host becomes a null node, which with AI_PASSIVE means the wildcard address.
  const int lookup = ::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                   port.c_str(), &hints, &found);
  if (lookup != 0) {
    *error = "cannot resolve " + address.host + ": " + ::gai_strerror(lookup);
    return kNoSocket;
  }
  int failure = 0;
  int listener = -1;
  // A name can resolve to several addresses; the first that binds and listens wins, and failure
  // keeps the last error for the message.
  for (addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
    const int fd =
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    // Lets a restarted server bind its port while connections of the earlier run are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, backlog) == 0) {
      listener = fd;
      break;
    }
    // Saved before close, which may overwrite errno.
    failure = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listener < 0) {
    *error = "cannot listen on " + format_host_port(address.host, address.port) + ": " +
             std::strerror(failure);
    return kNoSocket;
  }
  return listener;
}

Socket accept_connection(Socket listener, std::string* peer) {
  for (;;) {
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    const int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&address), &size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      *peer = name_of(reinterpret_cast<const sockaddr*>(&address), size);
      return fd;
    }
    // An interruption, or a peer that left while it waited, says nothing about the next
    // connection, so the loop tries again.
    if (errno != EINTR && errno != ECONNABORTED) return kNoSocket;
  }
}

Received receive(Socket socket, char* data, std::size_t size, std::size_t* count,
                 std::string* error) {
  for (;;) {
    // size should be above 0: a recv of no bytes could return 0 and be taken for the peer's end.
    const ssize_t n = ::recv(fd_of(socket), data, size, 0);
    if (n > 0) {
      *count = static_cast<std::size_t>(n);
      return Received::kBytes;
    }
    if (n == 0) return Received::kClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Received::kNone;
    *error = std::strerror(errno);
    return Received::kFailed;
  }
}

std::size_t send_some(Socket socket, const char* data, std::size_t size) {
  // A full send buffer and a real error both end as 0, so the caller cannot tell them apart here.
  const ssize_t n = ::send(fd_of(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool wait_ready(Socket socket, bool write, int timeout_ms) {
  pollfd entry = {fd_of(socket), static_cast<short>(write ? POLLOUT : POLLIN), 0};
  // Errors and hang-ups count as ready too, so the read or write that follows must still expect
  // failure. An interruption gives false before the time is up.
  return ::poll(&entry, 1, timeout_ms) > 0;
}

void close_socket(Socket socket) {
  if (socket != kNoSocket) ::close(fd_of(socket));
}

void reset_socket(Socket socket) {
  if (socket == kNoSocket) return;
  // Linger on with a time of 0 makes close drop unsent data and reset the connection.
  const linger reset = {1, 0};
  ::setsockopt(fd_of(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd_of(socket));
}

void shut_down(Socket socket) {
  // The descriptor stays open, so its number cannot be reused under the waiting thread;
  // close_socket is still due afterwards.
  if (socket != kNoSocket) ::shutdown(fd_of(socket), SHUT_RDWR);
}

bool poll(std::vector<PollEntry>& entries, int timeout_ms) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // kNoSocket becomes descriptor -1, which poll(2) skips with revents 0, so both vectors keep
    // the same indexes.
    fds[i] = {fd_of(entries[i].socket), POLLIN, 0};
  }
  if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
    for (PollEntry& entry : entries) entry.readable = false;
    return errno == EINTR;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].readable = fds[i].revents != 0;
  return true;
}

Waker::Waker() {
  int ends[2];
  // Both ends are non-blocking: drain must stop at an empty pipe and wake must not stall on a full
  // one.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_ = ends[0];
    write_ = ends[1];
  }
}

Waker::~Waker() {
  close_socket(read_);
  close_socket(write_);
}

void Waker::wake() {
  const char byte = 'w';
  // A write refused by a full pipe loses nothing, since the bytes already in it keep the read end
  // readable.
  if (write_ != kNoSocket) (void)!::write(fd_of(write_), &byte, 1);
}

void Waker::drain() {
  char bytes[64];
  while (::read(fd_of(read_), bytes, sizeof bytes) > 0) {
  }
}

std::vector<std::string> own_names() {
  std::vector<std::string> names;
  char host[256] = {};
  // One byte less than the zeroed buffer keeps a final zero even when the name is cut.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') names.emplace_back(host);
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return names;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char text[NI_MAXHOST];
    const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::getnameinfo(entry->ifa_addr, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      std::string name = text;
      // A link-local address carries its interface ("fe80::1%eth0"), which no Host header does.
      name = name.substr(0, name.find('%'));
      names.push_back(name);
    }
  }
  ::freeifaddrs(interfaces);
  return names;
}

bool write_new_file(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  for (std::size_t written = 0; written < bytes.size() && failure == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      failure = n == 0 ? ENOSPC : errno;
    }
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    *error = std::strerror(failure);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

void prepare_process() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

std::string wait_for_stop() {
  const sigset_t signals = stop_signals();
  int number = 0;
  sigwait(&signals, &number);
  return number == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace velnor::virtual_printer::net
