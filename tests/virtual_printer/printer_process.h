// The virtual printer as its users run it: velnor-preview --listen/--http started as a process
// of its own on free loopback ports, reached over TCP and HTTP, stopped by its pid.
#ifndef VELNOR_TESTS_VIRTUAL_PRINTER_PRINTER_PROCESS_H_
#define VELNOR_TESTS_VIRTUAL_PRINTER_PRINTER_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/posix/loopback_printer.h"

namespace velnor::testing {

class PrinterProcess {
 public:
  // Starts the program with extra options; the ports are the system's choice, read back from
  // what the program prints. Fails the test (and leaves running() false) when it does not start.
  explicit PrinterProcess(const std::vector<std::string>& options = {});
  // Stops it with SIGTERM when still running.
  ~PrinterProcess();
  PrinterProcess(const PrinterProcess&) = delete;
  PrinterProcess& operator=(const PrinterProcess&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int tcp_port() const { return tcp_port_; }
  int http_port() const { return http_port_; }
  std::string socket_uri() const { return "socket://127.0.0.1:" + std::to_string(tcp_port_); }
  std::string page_url() const { return "http://127.0.0.1:" + std::to_string(http_port_) + "/"; }

  // Sends signal and waits for the process; its exit status (-1 when it died of a signal).
  int stop(int signal_number = 15);
  // Everything it printed on stdout, once stopped.
  const std::string& output() const { return output_; }

  // GET path of the page's server: the body, or empty with the status in *status.
  std::string get(const std::string& path, int* status = nullptr,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}) const;
  nlohmann::json get_json(const std::string& path) const;
  int post(const std::string& path,
           const std::vector<std::pair<std::string, std::string>>& headers = {}) const;

  // Polls path until check accepts its JSON; false when limit ran out first.
  bool wait_for_json(const std::string& path,
                     const std::function<bool(const nlohmann::json&)>& check,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Waits until the printer has printed at least count jobs (kept or not).
  bool wait_for_jobs(std::size_t count,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int tcp_port_ = 0;
  int http_port_ = 0;
  std::string output_;
};

// Sends bytes on fd, every byte, ignoring a closed peer; false when the peer went away first.
bool send_all(int fd, std::string_view bytes);
// One job: connects, sends bytes in chunks of the given sizes (the rest in one), closes.
bool send_job(int port, std::string_view bytes, const std::vector<std::size_t>& chunks = {});

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_VIRTUAL_PRINTER_PRINTER_PROCESS_H_
