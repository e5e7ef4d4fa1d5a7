#include "tcp_listener.h"

#include <algorithm>

namespace velnor::virtual_printer {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Bytes read from one connection before the others get their turn.
constexpr std::size_t kFairShare = 1024 * 1024;
// With every slot taken and a host waiting, a host silent this long gives up its slot, and so
// does one open this long that sends less than kSlowRate on average.
constexpr std::chrono::milliseconds kSilentWhileOthersWait{1000};
constexpr std::chrono::milliseconds kSlowAfter{2000};
constexpr double kSlowBytesPerSecond = 4096;
// How often a full listener looks whether a slot can be had.
constexpr int kFullRecheckMs = 200;
// How long a listener that could not accept (no descriptor left) is left alone.
constexpr std::chrono::milliseconds kListenerRest{100};

template <typename Duration>
long long ms_of(Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

TcpListener::TcpListener(JobQueue& queue, ListenerLimits limits,
                         std::function<void(std::string)> report)
    : queue_(queue), limits_(limits), report_(std::move(report)) {}

TcpListener::~TcpListener() {
  stop();
  net::close_socket(listener_);
}

bool TcpListener::bind(const ListenAddress& address, std::string* error) {
  // The backlog holds as many hosts as may print at once; beyond it the system turns them away
  // before they write a byte.
  listener_ = net::listen_tcp(address, static_cast<int>(limits_.max_connections), error);
  if (listener_ == net::kNoSocket) return false;
  if (!waker_.ok()) {
    *error = "cannot make the listener's wake-up channel";
    return false;
  }
  address_ = net::local_name(listener_);
  return true;
}

void TcpListener::start() {
  thread_ = std::thread([this] { serve(); });
}

std::vector<std::shared_ptr<Job>> TcpListener::stop() {
  stopping_ = true;
  wake();
  if (thread_.joinable()) thread_.join();
  return std::move(cut_off_);
}

void TcpListener::wake() { waker_.wake(); }

void TcpListener::serve() {
  std::vector<net::PollEntry> entries;
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    // Jobs received whole wait for the printer; while as many wait as connections may be open,
    // new hosts stay in the backlog, so memory stays bounded.
    const bool room_in_queue = queue_.waiting() < limits_.max_connections;
    const bool free_slot = connections_.size() < limits_.max_connections;
    const bool resting = now < listener_rests_until_;
    entries.assign(1, {waker_.socket(), false});
    entries.push_back({room_in_queue && free_slot && !resting ? listener_ : net::kNoSocket, false});
    for (const Connection& connection : connections_) entries.push_back({connection.socket, false});
    if (!net::poll(entries, next_timeout_ms(now, room_in_queue && (!free_slot || resting)))) {
      break;
    }
    if (entries[0].readable) waker_.drain();
    const Clock::time_point later = Clock::now();
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      // One may have been dropped to make room for another.
      if (entries[i + 2].readable && connections_[i].socket != net::kNoSocket) {
        receive(connections_[i], later);
      }
    }
    end_expired(later);
    forget_closed();
    if (entries[1].readable || (room_in_queue && !free_slot && !resting)) {
      accept_waiting(later, entries[1].readable);
    }
  }
  for (Connection& connection : connections_) {
    if (connection.job) {
      connection.job->notes.push_back(
          {connection.job->bytes.size(),
           "the printer stopped: the job ends with the bytes received"});
      cut_off_.push_back(std::move(connection.job));
    }
    net::reset_socket(connection.socket);
  }
  connections_.clear();
}

int TcpListener::next_timeout_ms(Clock::time_point now, bool waiting_host) const {
  long long timeout = waiting_host ? kFullRecheckMs : -1;
  for (const Connection& connection : connections_) {
    const Clock::time_point ends = std::min(connection.last_heard + limits_.idle_timeout,
                                            connection.opened + limits_.job_timeout);
    const long long left = std::max<long long>(0, ms_of(ends - now) + 1);
    timeout = timeout < 0 ? left : std::min(timeout, left);
  }
  return static_cast<int>(timeout);
}

void TcpListener::accept_waiting(Clock::time_point now, bool host_waits) {
  while (!stopping_) {
    if (connections_.size() >= limits_.max_connections) {
      // Only when a host is there to take the slot.
      std::vector<net::PollEntry> listener = {{listener_, false}};
      if (!net::poll(listener, 0) || !listener[0].readable || !make_room(now)) return;
      forget_closed();
      host_waits = true;
    }
    Connection connection;
    connection.socket = net::accept_connection(listener_, &connection.peer);
    // None waits, or no descriptor is left: the host waits in the backlog. With none left, the
    // listener, readable still, is left alone a while rather than asked again at once.
    if (connection.socket == net::kNoSocket) {
      if (host_waits) listener_rests_until_ = now + kListenerRest;
      return;
    }
    connection.opened = connection.last_heard = now;
    connections_.push_back(std::move(connection));
    host_waits = false;  // an empty backlog after this is no shortage
  }
}

bool TcpListener::make_room(Clock::time_point now) {
  Connection* silent = nullptr;
  Connection* slow = nullptr;
  double slowest = kSlowBytesPerSecond;
  for (Connection& connection : connections_) {
    if (now - connection.last_heard >= kSilentWhileOthersWait &&
        (silent == nullptr || connection.last_heard < silent->last_heard)) {
      silent = &connection;
    }
    const auto open = now - connection.opened;
    if (open >= kSlowAfter) {
      const double bytes = connection.job ? static_cast<double>(connection.job->bytes.size()) : 0;
      const double rate = bytes * 1000.0 / static_cast<double>(ms_of(open));
      if (rate < slowest) {
        slowest = rate;
        slow = &connection;
      }
    }
  }
  Connection* victim = silent != nullptr ? silent : slow;
  if (victim == nullptr) return false;
  const std::string why =
      victim == silent
          ? "the host was silent for " +
                bound_text(Bound::idle_timeout_seconds,
                           std::chrono::milliseconds(ms_of(now - victim->last_heard))) +
                " while other hosts waited"
          : "the host sent under " + std::to_string(static_cast<int>(kSlowBytesPerSecond)) +
                " bytes a second while other hosts waited";
  if (!victim->job) report_("connection from " + victim->peer + " closed: " + why);
  end(*victim, why + ": the connection was reset and the job ends with the bytes received", true);
  return true;
}

void TcpListener::receive(Connection& connection, Clock::time_point now) {
  char buffer[kReadSize];
  std::size_t this_turn = 0;
  while (this_turn < kFairShare) {
    std::size_t count = 0;
    std::string error;
    switch (net::receive(connection.socket, buffer, sizeof buffer, &count, &error)) {
      case net::Received::kNone:
        return;
      case net::Received::kClosed:
        end(connection, "", false);
        return;
      case net::Received::kFailed:
        end(connection,
            "the connection failed (" + error + "): the job ends with the bytes received", false);
        return;
      case net::Received::kBytes:
        break;
    }
    connection.last_heard = now;
    this_turn += count;
    if (!connection.job) {
      connection.job = std::make_shared<Job>();
      connection.job->time = std::chrono::system_clock::now();
      connection.job->source = connection.peer;
    }
    std::string& bytes = connection.job->bytes;
    const std::size_t kept = std::min(limits_.max_job_bytes - bytes.size(), count);
    if (!make_room_for(connection, kept)) return;
    bytes.append(buffer, kept);
    if (kept < count) {
      end(connection,
          "the job is larger than " + bound_text(Bound::max_job_bytes, limits_.max_job_bytes) +
              ": the connection was reset and the rest refused",
          true);
      return;
    }
  }
}

bool TcpListener::make_room_for(Connection& connection, std::size_t more) {
  Job& job = *connection.job;
  const std::size_t needed = job.bytes.size() + more;
  if (needed <= job.bytes.capacity()) return true;
  std::size_t capacity = 0;
  for (;;) {
    const std::size_t held = queue_.held().now;
    const std::size_t room = limits_.max_pending_bytes - std::min(held, limits_.max_pending_bytes);
    // Doubling, as the string would, but no further than the room left, and counted exactly:
    // a new string of the capacity asked.
    capacity = std::max(needed, std::min({2 * job.held, limits_.max_job_bytes, job.held + room}));
    if (capacity - job.held <= room) break;
    Connection* largest = &connection;
    std::size_t most = capacity;
    for (Connection& other : connections_) {
      if (other.socket != net::kNoSocket && other.job && other.job->held > most) {
        largest = &other;
        most = other.job->held;
      }
    }
    drop(*largest);
    if (largest == &connection) return false;
  }
  queue_.hold(capacity - job.held);
  std::string grown;
  grown.reserve(capacity);
  grown.append(job.bytes);
  job.bytes.swap(grown);
  job.held = capacity;
  return true;
}

void TcpListener::drop(Connection& connection) {
  Job& job = *connection.job;
  const std::size_t received = job.bytes.size();
  std::string().swap(job.bytes);
  queue_.release(job.held);
  job.held = 0;
  job.dropped = true;
  const std::string why = "the jobs not yet printed would hold more than " +
                          bound_text(Bound::max_pending_bytes, limits_.max_pending_bytes);
  job.notes.push_back({received, why + ": the connection was reset and the job dropped, "
                                       "none of it printed"});
  const std::string peer = connection.peer;
  const unsigned id = end(connection, "", true);
  report_("job " + std::to_string(id) + " from " + peer + " dropped after " +
          std::to_string(received) + " bytes: " + why);
}

void TcpListener::end_expired(Clock::time_point now) {
  for (Connection& connection : connections_) {
    if (connection.socket == net::kNoSocket) continue;
    if (now - connection.opened >= limits_.job_timeout) {
      end(connection,
          "the job took longer than " +
              bound_text(Bound::job_timeout_seconds, limits_.job_timeout) +
              ": the connection was reset and the job ends with the bytes received",
          true);
    } else if (now - connection.last_heard >= limits_.idle_timeout) {
      end(connection,
          "the host was silent for " +
              bound_text(Bound::idle_timeout_seconds, limits_.idle_timeout) +
              ": the job ends with the bytes received",
          false);
    }
  }
}

unsigned TcpListener::end(Connection& connection, const std::string& why, bool reset) {
  // A connection that never sent a byte is no job at all.
  unsigned id = 0;
  if (connection.job) {
    if (!why.empty()) connection.job->notes.push_back({connection.job->bytes.size(), why});
    id = queue_.push(std::move(connection.job));
  }
  if (reset) {
    net::reset_socket(connection.socket);
  } else {
    net::close_socket(connection.socket);
  }
  connection.socket = net::kNoSocket;
  return id;
}

void TcpListener::forget_closed() {
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [](const Connection& connection) {
                                      return connection.socket == net::kNoSocket;
                                    }),
                     connections_.end());
}

}  // namespace velnor::virtual_printer
