// A printer on raw TCP played on the loopback interface: it accepts connections one after
// another and keeps the bytes of each as one received document.
#ifndef VELNOR_TESTS_SUPPORT_LOOPBACK_PRINTER_H_
#define VELNOR_TESTS_SUPPORT_LOOPBACK_PRINTER_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velnor::testing {

class LoopbackPrinter {
 public:
  enum class Behaviour {
    kReadsAll,        // reads each connection to its end, then closes it
    kStopsReading,    // accepts, then never reads or closes until the printer stops
    kKeepsOpen,       // reads everything but does not close its side
    kKeepsOnlyCount,  // like kReadsAll, but keeps only the count of documents and bytes
    kTrickles,        // reads everything, sends a byte every 50 ms and never closes its side
  };

  // Listens on 127.0.0.1 on a free port. A small receive buffer makes a printer that stops
  // reading fill up soon.
  explicit LoopbackPrinter(Behaviour behaviour = Behaviour::kReadsAll);
  // Stops accepting, closes every connection and joins the thread.
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  int port() const { return port_; }
  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  // The documents received whole so far.
  std::vector<std::string> documents();
  std::size_t document_count();
  std::size_t byte_count();
  // Waits until at least count documents have arrived; false when the wait ran out first.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit);

 private:
  void serve();
  void receive(int connection);
  void trickle(int connection);

  Behaviour behaviour_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that tells the thread to stop
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> documents_;
  std::size_t document_count_ = 0;
  std::size_t byte_count_ = 0;
  std::vector<int> held_;  // connections kept open by kStopsReading / kKeepsOpen
  std::thread thread_;
};

// A loopback port on which nothing listens: connecting to it is refused.
int closed_loopback_port();

// A blocking connection to port on 127.0.0.1; -1 when refused.
int connect_loopback(int port);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_LOOPBACK_PRINTER_H_
