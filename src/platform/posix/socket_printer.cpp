// A network printer on raw TCP: each document is one connection, opened at the start of the
// document and closed at its end. Every wait is bounded so a dead printer fails the call: the
// connection, name lookup included, has one bound, and the document after it has another, which
// a printer that sends a byte now and then does not extend.
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include "platform/posix/socket_lookup.h"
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
int connect_one(const addrinfo& candidate, Deadline deadline) {
  const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          candidate.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS && wait_ready_until(fd, POLLOUT, deadline)) {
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
    const Deadline connected_by = deadline_in(address_.connect_timeout_ms);
    int failed = 0;
    addrinfo* found = lookup_until(address_.host, address_.port, connected_by, &failed);
    if (found == nullptr) {
      note_failure_reason("%s port %s: %s", address_.host.c_str(), address_.port.c_str(),
                          failed == kLookupTimedOut ? "the name lookup did not answer in time"
                                                    : ::gai_strerror(failed));
      return false;
    }
    for (const addrinfo* candidate = found; candidate != nullptr && fd_ < 0;
         candidate = candidate->ai_next) {
      fd_ = connect_one(*candidate, connected_by);
    }
    ::freeaddrinfo(found);
    document_done_by_ = deadline_in(address_.io_timeout_ms);
    return fd_ >= 0;
  }

  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    *written = 0;
    if (fd_ < 0) return false;
    *written = static_cast<std::uint32_t>(
        write_until(fd_, data, count, document_done_by_, /*is_socket=*/true));
    if (*written != count) note_short_write("the socket printer", *written, count);
    return *written == count;
  }

  // Half-closes and waits for the printer to close its side: closing with bytes of the printer
  // unread would reset the connection and could make the printer drop what it has not read yet.
  // A printer that keeps its side open past the deadline has the label when its system has
  // acknowledged every byte; bytes still unacknowledged then were never taken.
  bool end_doc() override {
    if (fd_ < 0) return false;
    bool delivered = ::shutdown(fd_, SHUT_WR) == 0;
    bool closed = false;
    char discard[512];
    while (delivered && !closed && wait_ready_until(fd_, POLLIN, document_done_by_)) {
      const ssize_t n = ::recv(fd_, discard, sizeof discard, 0);
      if (n == 0) closed = true;
      if (n < 0 && errno != EINTR && errno != EAGAIN) delivered = false;
    }
    int unacknowledged = 0;
    if (delivered && !closed &&
        (::ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged > 0)) {
      note_failure_reason("the socket printer took no more: %d bytes unacknowledged",
                          unacknowledged);
      delivered = false;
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
  Deadline document_done_by_;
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
