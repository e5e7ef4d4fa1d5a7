// The printer's network side: raw TCP as a network label printer takes it. Every connection is
// one job, gathered here until it has arrived whole (the host closed, or a bound ended it), then
// handed to the job queue. One thread serves every connection; when every slot is taken, a host
// that has gone silent or only trickles gives its slot to one that waits.
#ifndef VELNOR_VIRTUAL_PRINTER_TCP_LISTENER_H_
#define VELNOR_VIRTUAL_PRINTER_TCP_LISTENER_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bounds.h"
#include "job_queue.h"
#include "listen_address.h"
#include "net.h"

namespace velnor::virtual_printer {

// The rows of bounds.h: max_job_bytes (the rest of a larger job is refused), idle_timeout (a
// silent connection's job ends then), job_timeout (any connection's job ends by then),
// max_connections (further hosts wait in the backlog), max_pending_bytes (what jobs arriving,
// waiting and printing hold together; beyond it the largest job still arriving is dropped).
struct ListenerLimits {
  VELNOR_VP_LISTENER_BOUNDS(VELNOR_VP_BOUND_FIELD, )
};

class TcpListener {
 public:
  // report receives a line for what happened outside any job (a slot taken back).
  TcpListener(JobQueue& queue, ListenerLimits limits, std::function<void(std::string)> report);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds and listens; false with a message when the address cannot be had.
  bool bind(const ListenAddress& address, std::string* error);
  // The address bound, with the port the system chose for port 0.
  std::string address() const { return address_; }

  void start();
  // Stops accepting, closes every connection and waits for the thread; the jobs still
  // arriving, not queued, are handed back. Idempotent.
  std::vector<std::shared_ptr<Job>> stop();
  // Tells the thread to look again: the queue has room for another job.
  void wake();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    net::Socket socket = net::kNoSocket;
    std::string peer;
    std::shared_ptr<Job> job;  // null until the first byte
    Clock::time_point opened;
    Clock::time_point last_heard;
  };

  void serve();
  // The time until the next bound of a connection ends, for poll; -1 when none.
  int next_timeout_ms(Clock::time_point now, bool waiting_host) const;
  // Accepts while slots are free (or can be had); host_waits: the listener was readable.
  void accept_waiting(Clock::time_point now, bool host_waits);
  // Takes a slot back from a silent or trickling host; false when every host is busy.
  bool make_room(Clock::time_point now);
  // Reads what the connection has, one fair share at most.
  void receive(Connection& connection, Clock::time_point now);
  // Grows the connection's job to take more bytes, dropping the largest jobs still arriving
  // while the bytes held would pass their bound; false when its own job was dropped.
  bool make_room_for(Connection& connection, std::size_t more);
  // Ends a job still arriving with none of it printed and its bytes given back.
  void drop(Connection& connection);
  void end_expired(Clock::time_point now);
  // Hands the connection's job to the queue (with why, when not empty) and closes it; the
  // job's id, 0 when it sent nothing.
  unsigned end(Connection& connection, const std::string& why, bool reset);
  void forget_closed();

  JobQueue& queue_;
  ListenerLimits limits_;
  std::function<void(std::string)> report_;
  net::Socket listener_ = net::kNoSocket;
  net::Waker waker_;
  std::string address_;
  std::vector<Connection> connections_;
  Clock::time_point listener_rests_until_;
  std::vector<std::shared_ptr<Job>> cut_off_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_TCP_LISTENER_H_
