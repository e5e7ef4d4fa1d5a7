/*
 * One thread runs a poll loop over a wake pipe, the listening socket and the open connections, and
 * turns what each connection sends into a job in the queue. The first bytes open the job, later
 * ones are appended, and a close, an error, silence, the size limit or a stop finishes it. bind
 * must succeed before start. Other threads steer the loop only through the stop flag and the pipe,
 * so the list of connections, local to serve, needs no lock.
 */
#include "tcp_listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace velnor::virtual_printer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSize = 64 * 1024;
// Bytes read from one connection before the others get their turn.
constexpr std::size_t kFairShare = 1024 * 1024;

// Asks for numbers only, so no name lookup can hold up the thread that serves the connections.
std::string peer_name(const sockaddr_storage& peer, socklen_t size) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), size, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "unknown";
  }
  return format_host_port(host, std::atoi(port));
}

// Closing with a reset tells the host at once that its job did not go through whole.
void reset_close(int fd) {
  // Lingering switched on with a time of zero makes close drop the connection with a reset instead
  // of an orderly end.
  const linger reset = {1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

// Uses MiB only when nothing is lost: 67108864 gives "64 MiB", 1000000 gives "1000000 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// 30000 ms gives "30 s", while 1500 ms stays "1500 ms".
std::string seconds_text(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

// A negative fd marks a connection that has ended and waits to be removed. received counts the
// bytes kept for the job, so it never passes max_job_bytes.
struct TcpListener::Connection {
  int fd = -1;
  std::string peer;
  std::shared_ptr<Job> job;  // null until the first byte
  std::size_t received = 0;
  Clock::time_point last_heard;
};

TcpListener::TcpListener(JobQueue& queue, ListenerLimits limits,
                         std::function<void(std::string)> report)
    : queue_(queue), limits_(limits), report_(std::move(report)) {}

// The thread polls these descriptors, so it must have ended before they are closed.
TcpListener::~TcpListener() {
  stop();
  if (listener_ >= 0) ::close(listener_);
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

// Tries the addresses the host resolves to in order and keeps the first that can be bound and
// listened on. If none can, the message gives the reason of the last failure. An empty host means
// every local interface.
bool TcpListener::bind(const ListenAddress& address, std::string* error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  const int lookup = ::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                   port.c_str(), &hints, &found);
  if (lookup != 0) {
    *error = "cannot resolve " + address.host + ": " + ::gai_strerror(lookup);
    return false;
  }
  int failure = 0;
  for (addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
    // The socket must not block, because accept_waiting calls accept until nothing is left.
    const int fd =
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    // Lets a restarted printer take its port again while old connections on it are still timing
    // out.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
      listener_ = fd;
      break;
    }
    failure = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listener_ < 0) {
    *error = "cannot listen on " + format_host_port(address.host, address.port) + ": " +
             std::strerror(failure);
    return false;
  }
  // Neither end blocks: a wake cannot hang on a full pipe, and the loop that drains it stops once
  // it is empty.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  sockaddr_storage bound = {};
  socklen_t size = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  // Asks the system for the address, since port 0 is replaced by a real port only when binding.
  address_ = peer_name(bound, size);
  return true;
}

void TcpListener::start() {
  thread_ = std::thread([this] { serve(); });
}

void TcpListener::stop() {
  // The flag is set before the wake. The other way round, the thread could wake, find the flag
  // unset and go back to a poll without a time limit.
  stopping_ = true;
  wake();
  if (thread_.joinable()) thread_.join();
}

void TcpListener::wake() {
  // There is no pipe before bind. A byte that does not fit in a full pipe may be lost, as the pipe
  // is readable anyway.
  if (wake_[1] < 0) return;
  const char byte = 'w';
  (void)!::write(wake_[1], &byte, 1);
}

void TcpListener::serve() {
  std::vector<std::unique_ptr<Connection>> connections;

  // Ends a connection's job; a job that never got a byte is no job at all.
  const auto end = [&](Connection& connection, const std::string& why, bool reset) {
    if (connection.job) {
      // An empty reason means that the host closed normally, so the job ends without a note.
      // Otherwise the note carries the number of bytes kept as its offset.
      if (why.empty()) {
        queue_.finish(*connection.job);
      } else {
        const JobNote note{connection.received, why};
        queue_.finish(*connection.job, &note);
      }
    }
    if (reset) {
      reset_close(connection.fd);
    } else {
      ::close(connection.fd);
    }
    // The entry is only marked here. Erasing it would shift the others while the loops below still
    // walk them by index.
    connection.fd = -1;
  };

  // Reads what the connection has; false once the connection is done with.
  const auto receive = [&](Connection& connection) {
    char buffer[kReadSize];
    std::size_t this_turn = 0;
    // A fast host gets about 1 MiB per turn, 16 full reads. What is left stays in the socket, and
    // the next poll reports it again.
    while (this_turn < kFairShare) {
      const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (n == 0) {
        end(connection, "", false);
        return false;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        end(connection,
            "the connection failed (" + std::string(std::strerror(errno)) +
                "): the job ends with the bytes received",
            false);
        return false;
      }
      connection.last_heard = Clock::now();
      this_turn += static_cast<std::size_t>(n);
      // With a limit of 100 bytes and 90 received, a read of 30 keeps 10 and then resets the
      // connection. A job of exactly 100 bytes passes, because only a byte beyond the limit makes
      // kept smaller than n.
      const std::size_t room = limits_.max_job_bytes - connection.received;
      const std::size_t kept = std::min(room, static_cast<std::size_t>(n));
      if (kept > 0) {
        if (connection.job) {
          queue_.append(*connection.job, buffer, kept);
        } else {
          connection.job = queue_.open(connection.peer, buffer, kept);
        }
        connection.received += kept;
      }
      if (kept < static_cast<std::size_t>(n)) {
        // Reached without a job only when the limit is 0; the empty job gives the note a place to
        // go.
        if (!connection.job) connection.job = queue_.open(connection.peer, buffer, 0);
        end(connection,
            "the job is larger than " + size_text(limits_.max_job_bytes) +
                ": the connection was reset and the rest refused",
            true);
        return false;
      }
    }
    return true;
  };

  const auto forget_closed = [&] {
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const auto& connection) { return connection->fd < 0; }),
                      connections.end());
  };

  const auto accept_waiting = [&] {
    for (;;) {
      sockaddr_storage peer = {};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // A host that gave up while waiting costs only its own place, and the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN, or out of descriptors: the connection waits in the backlog
      }
      const std::string name = peer_name(peer, size);
      if (connections.size() >= limits_.max_connections) {
        // A burst of short jobs: the open ones may have ended already without a look yet.
        for (auto& open : connections) receive(*open);
        // Connections that ended in that extra look free their places before the count is tested
        // again.
        forget_closed();
      }
      if (connections.size() >= limits_.max_connections) {
        reset_close(fd);
        report_("connection from " + name + " refused: " + std::to_string(limits_.max_connections) +
                " connections are open already");
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->fd = fd;
      connection->peer = name;
      connection->last_heard = Clock::now();
      connections.push_back(std::move(connection));
    }
  };

  std::vector<pollfd> entries;
  while (!stopping_) {
    // Jobs received whole wait for the printer; while as many wait as connections may be open,
    // new connections stay in the system's backlog, so memory stays bounded.
    const bool accepting = queue_.waiting_complete() < limits_.max_connections;
    // Slot 0 is the pipe, slot 1 the listening socket, and connection i has slot i + 2.
    entries.clear();
    entries.push_back({wake_[0], POLLIN, 0});
    // poll ignores a negative descriptor and reports nothing for it, so the slots keep their
    // positions while accepting is off.
    entries.push_back({accepting ? listener_ : -1, POLLIN, 0});
    // With no connection open there is no deadline, and -1 waits until something happens.
    int timeout_ms = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& connection : connections) {
      entries.push_back({connection->fd, POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          connection->last_heard + limits_.idle_timeout - now);
      // The cast drops fractions, so 0.4 ms left would become 0 and poll would spin until the
      // deadline. The extra millisecond makes it wait past the deadline instead.
      const int left_ms = static_cast<int>(std::max<long long>(0, left.count() + 1));
      timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
    }
    if (::poll(entries.data(), entries.size(), timeout_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[0].revents != 0) {
      char drain[64];
      // Emptying the pipe merges many wakes into one look. A byte left behind would make the next
      // poll return at once.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (entries[i + 2].revents != 0) receive(*connections[i]);
    }
    // Read again after the receives, so time spent on them counts and a host just heard is not cut
    // off.
    const Clock::time_point later = Clock::now();
    for (auto& connection : connections) {
      if (connection->fd >= 0 && later - connection->last_heard >= limits_.idle_timeout) {
        end(*connection,
            "the host was silent for " + seconds_text(limits_.idle_timeout) +
                ": the job ends with the bytes received",
            false);
      }
    }
    forget_closed();
    // Accepting comes last, because new connections have no slot in entries until the next round.
    if (entries[1].revents != 0) accept_waiting();
  }
  // Finishes jobs still arriving, so none stays open in the queue after the thread ends. A poll
  // that failed for good leads here too.
  for (auto& connection : connections) {
    end(*connection, "the printer stopped: the job ends with the bytes received", false);
  }
}

}  // namespace velnor::virtual_printer
