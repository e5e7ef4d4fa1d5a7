// A network printer on raw TCP: each document is one connection, opened at the start of the
// document and closed at its end. Every wait is bounded so a dead printer fails the call.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/failure_reason.h"
#include "platform/posix/destination.h"
#include "platform/posix/failure_notes.h"
#include "platform/posix/timed_io.h"

namespace velnor::platform::posix {
namespace {

constexpr char kDefaultPort[] = "9100";
constexpr int kDefaultConnectTimeoutMs = 10000;
constexpr int kDefaultIoTimeoutMs = 30000;
constexpr long kMaxTimeoutSeconds = 3600;

struct SocketAddress {
  std::string host;
  std::string port = kDefaultPort;
  int connect_timeout_ms = kDefaultConnectTimeoutMs;
  int io_timeout_ms = kDefaultIoTimeoutMs;
};

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// HOST[:PORT][?timeout=SECONDS]; HOST may be an IPv6 address in brackets.
bool parse_address(const char* text, SocketAddress* address) {
  std::string rest = text;
  std::string query;
  const std::size_t question = rest.find('?');
  if (question != std::string::npos) {
    query = rest.substr(question + 1);
    rest.resize(question);
  }
  std::size_t host_end = 0;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    address->host = rest.substr(1, close - 1);
    host_end = close + 1;
  } else {
    host_end = rest.find(':');
    if (host_end == std::string::npos) host_end = rest.size();
    address->host = rest.substr(0, host_end);
  }
  if (address->host.empty()) return false;
  if (host_end < rest.size()) {
    if (rest[host_end] != ':') return false;
    const std::string port = rest.substr(host_end + 1);
    if (!all_digits(port) || port.size() > 5) return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return false;
    address->port = port;
  }
  if (!query.empty()) {
    constexpr char kTimeout[] = "timeout=";
    if (query.compare(0, sizeof kTimeout - 1, kTimeout) != 0) return false;
    const std::string seconds = query.substr(sizeof kTimeout - 1);
    if (!all_digits(seconds) || seconds.size() > 4) return false;
    const long number = std::strtol(seconds.c_str(), nullptr, 10);
    if (number < 1 || number > kMaxTimeoutSeconds) return false;
    address->connect_timeout_ms = address->io_timeout_ms = static_cast<int>(number * 1000);
  }
  return true;
}

// A non-blocking connection to one address, or -1 when it is refused or not made in time.
int connect_one(const addrinfo& candidate, int timeout_ms) {
  const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          candidate.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS && wait_ready(fd, POLLOUT, timeout_ms)) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
    errno = error;  // the connection's own error, for the note
  }
  note_connect_failure(candidate);
  ::close(fd);
  return -1;
}

class SocketPrinter : public Destination {
 public:
  explicit SocketPrinter(SocketAddress address) : address_(std::move(address)) {}
  ~SocketPrinter() override { drop(); }

  bool start_doc(const DocInfo& /*doc*/) override {
    if (fd_ >= 0) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int failed =
            ::getaddrinfo(address_.host.c_str(), address_.port.c_str(), &hints, &found)) {
      note_failure_reason("%s port %s: %s", address_.host.c_str(), address_.port.c_str(),
                          ::gai_strerror(failed));
      return false;
    }
    for (const addrinfo* candidate = found; candidate != nullptr && fd_ < 0;
         candidate = candidate->ai_next) {
      fd_ = connect_one(*candidate, address_.connect_timeout_ms);
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
  }

  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    *written = 0;
    if (fd_ < 0) return false;
    *written = static_cast<std::uint32_t>(
        write_timed(fd_, data, count, address_.io_timeout_ms, /*is_socket=*/true));
    if (*written != count) note_short_write("the socket printer", *written, count);
    return *written == count;
  }

  // Half-closes and waits for the printer to close its side: closing with bytes of the printer
  // unread would reset the connection and could make the printer drop what it has not read yet.
  bool end_doc() override {
    if (fd_ < 0) return false;
    bool delivered = ::shutdown(fd_, SHUT_WR) == 0;
    char discard[512];
    while (delivered && wait_ready(fd_, POLLIN, address_.io_timeout_ms)) {
      const ssize_t n = ::recv(fd_, discard, sizeof discard, 0);
      if (n == 0) break;
      if (n < 0 && errno != EINTR && errno != EAGAIN) delivered = false;
    }
    drop();
    return delivered;
  }

  bool abort_doc() override {
    const bool was = fd_ >= 0;
    drop();
    return was;
  }

 private:
  void drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  SocketAddress address_;
  int fd_ = -1;  // the connection of the document in progress
};

}  // namespace

std::unique_ptr<Destination> open_socket_printer(const char* address) {
  SocketAddress parsed;
  if (!parse_address(address, &parsed)) {
    note_failure_reason("not a socket address: %s", address);
    return nullptr;
  }
  return std::make_unique<SocketPrinter>(std::move(parsed));
}

}  // namespace velnor::platform::posix
