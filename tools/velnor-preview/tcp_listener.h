// The printer's network side: raw TCP as a network label printer takes it. Every connection is
// one job; its bytes go to the job queue as they arrive. One thread serves every connection.
#ifndef VELNOR_TOOLS_PREVIEW_TCP_LISTENER_H_
#define VELNOR_TOOLS_PREVIEW_TCP_LISTENER_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "job_queue.h"
#include "listen_address.h"

namespace velnor::virtual_printer {

struct ListenerLimits {
  std::size_t max_job_bytes = std::size_t{64} << 20;  // the rest of a larger job is refused
  std::chrono::milliseconds idle_timeout{30000};      // a silent connection's job ends then
  std::size_t max_connections = 16;                   // further ones are refused at once
};

class TcpListener {
 public:
  // report receives a line for what happened outside any job (a refused connection).
  TcpListener(JobQueue& queue, ListenerLimits limits, std::function<void(std::string)> report);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds and listens; false with a message when the address cannot be had.
  bool bind(const ListenAddress& address, std::string* error);
  // The address bound, with the port the system chose for port 0.
  std::string address() const { return address_; }

  void start();
  // Stops accepting, ends the job of every open connection with what it received, and waits
  // for the thread. Idempotent.
  void stop();
  // Tells the thread to look again: the queue has room for another job.
  void wake();

 private:
  struct Connection;
  void serve();

  JobQueue& queue_;
  ListenerLimits limits_;
  std::function<void(std::string)> report_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::string address_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_TOOLS_PREVIEW_TCP_LISTENER_H_
