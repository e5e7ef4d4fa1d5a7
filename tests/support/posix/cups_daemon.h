// A private CUPS daemon for tests: its own configuration, spool and log directories and a Unix
// socket, started from the system's cupsd and stopped by its process id. While it runs,
// CUPS_SERVER names its socket, so libcups in this process and the tools it runs talk to it.
#ifndef VELNOR_TESTS_SUPPORT_CUPS_DAEMON_H_
#define VELNOR_TESTS_SUPPORT_CUPS_DAEMON_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace velnor::testing {

class CupsDaemon {
 public:
  CupsDaemon() = default;
  // Stops the daemon and removes its directory.
  ~CupsDaemon();
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  // Starts the daemon and waits (bounded) until it answers. False with the reason in *why when
  // it cannot run here (not root, no cupsd, no lp user) or did not come up.
  bool start(std::string* why);
  // Stops it: SIGTERM, then SIGKILL when it does not end within a few seconds.
  void stop();

  // lpadmin -p queue -E -v device_uri: a raw queue, enabled and accepting jobs.
  bool add_raw_queue(const std::string& queue, const std::string& device_uri);
  // cupsreject queue: the queue refuses new jobs.
  bool reject_jobs(const std::string& queue);
  // cupsaccept queue: the queue takes new jobs again.
  bool accept_jobs(const std::string& queue);
  // cupsdisable queue: the queue takes jobs but holds them instead of printing.
  bool stop_printing(const std::string& queue);
  // SIGSTOP / SIGCONT: the daemon keeps its socket but answers nothing until resumed.
  void pause();
  void resume();

  const std::string& socket_path() const { return socket_; }
  // The daemon's error log, for failure messages.
  std::string error_log() const;

 private:
  // Runs a CUPS tool with CUPS_SERVER set; false when it fails or takes too long.
  bool run_tool(const std::vector<std::string>& argv);

  std::string root_;
  std::string socket_;
  std::string previous_server_;
  bool had_server_ = false;
  pid_t pid_ = -1;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_CUPS_DAEMON_H_
