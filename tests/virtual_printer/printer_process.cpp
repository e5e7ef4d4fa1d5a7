/*
 * Runs the virtual printer program as a child process and talks to it the way its users do, over
 * raw TCP for jobs and over HTTP for its page and API. The constructor lets the system choose free
 * ports and reads the program's output until both have been printed; requests and jobs depend on
 * those numbers. That output gathers in output_, from the start until stop() has read the rest.
 * The waiting functions poll the API, since a job is printed some time after its bytes were sent.
 */
#include "printer_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace velnor::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what fd has within the time left; false at its end or when time ran out.
bool read_some(int fd, std::string* into, Clock::time_point deadline) {
  // Rounded down to whole milliseconds, so less than one left counts as none.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd entry = {fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into->append(buffer, static_cast<std::size_t>(n));
  return true;
}

// The port number printed right after marker; 0 when not printed yet.
int port_after(const std::string& output, const std::string& marker) {
  const std::size_t at = output.find(marker);
  if (at == std::string::npos) return 0;
  std::size_t end = at + marker.size();
  int port = 0;
  while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) {
    port = port * 10 + (output[end++] - '0');
  }
  // Only a number that has ended is whole.
  return end < output.size() ? port : 0;
}

httplib::Headers to_headers(const std::vector<std::pair<std::string, std::string>>& headers) {
  httplib::Headers result;
  // The headers are a multimap, so a name given twice is sent twice.
  for (const auto& [name, value] : headers) result.emplace(name, value);
  return result;
}

}  // namespace

PrinterProcess::PrinterProcess(const std::vector<std::string>& options) {
  int out[2];
  // Close-on-exec keeps this pipe out of other programs the test starts, such as the browser. A
  // copy of the writing end held there would keep the pipe open after the printer exits, and
  // stop() would wait out its deadline.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  // VELNOR_PREVIEW_UNDER_TEST runs the same cases against another build of the program.
  const char* program = std::getenv("VELNOR_PREVIEW_UNDER_TEST");
  std::vector<std::string> arguments = {program != nullptr ? program : VELNOR_PREVIEW_PROGRAM,
                                        "--listen", "127.0.0.1:0"};
  // A page on a free loopback port unless the options place it.
  if (std::find(options.begin(), options.end(), "--http") == options.end()) {
    arguments.insert(arguments.end(), {"--http", "127.0.0.1:0"});
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  // Built after the last insert, because the pointers lead into the strings of arguments.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  stdout_ = out[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot fork";
    return;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  // Each round searches the whole output again, so the two lines may come in either order or in
  // one read. The read fails both on timeout and when the program exits early.
  while (tcp_port_ == 0 || http_port_ == 0) {
    if (!read_some(stdout_, &output_, deadline)) {
      ADD_FAILURE() << "velnor-preview did not start; it printed: " << output_;
      stop(SIGKILL);
      return;
    }
    tcp_port_ = port_after(output_, "printer listening on 127.0.0.1:");
    // The page's host may be any address it was told to bind.
    const std::size_t page = output_.find("page on http://");
    const std::size_t slash = page == std::string::npos ? page : output_.find('/', page + 15);
    if (slash != std::string::npos) {
      http_port_ = port_after(output_.substr(0, slash + 1),
                              output_.substr(page, output_.rfind(':', slash) + 1 - page));
    }
  }
}

// The pipe is closed last, since stop() still reads from it.
PrinterProcess::~PrinterProcess() {
  if (running()) stop();
  if (stdout_ >= 0) ::close(stdout_);
}

int PrinterProcess::stop(int signal_number) {
  // This guard matters beyond the return value: kill() with -1 or 0 would signal a whole set of
  // processes, the test among them.
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal_number);
  // Its output to the end: the pipe closes when it exits.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  // Draining also lets the program finish: one blocked on a full pipe could not exit.
  while (read_some(stdout_, &output_, deadline)) {
  }
  int status = 0;
  // One that has not ended by then is killed, so that the test stays bounded in time.
  pid_t ended = 0;
  // Polls for about 2 s at most, 200 times 10 ms.
  for (int i = 0; i < 200 && (ended = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ADD_FAILURE() << "velnor-preview did not end on signal " << signal_number;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  // The pid may be reused once reaped, so it is forgotten here, and a second stop() returns -1. A
  // program ended by a signal gives -1 as well.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PrinterProcess::get(
    const std::string& path, int* status,
    const std::vector<std::pair<std::string, std::string>>& headers) const {
  httplib::Client client("127.0.0.1", http_port_);
  client.set_read_timeout(std::chrono::seconds(20));
  const httplib::Result result = client.Get(path.c_str(), to_headers(headers));
  // No answer at all is reported as -1. Since any status but 200 gives an empty body, a caller
  // that must tell an empty page from a failure needs status.
  if (status != nullptr) *status = result ? result->status : -1;
  if (!result || result->status != 200) return "";
  return result->body;
}

nlohmann::json PrinterProcess::get_json(const std::string& path) const {
  int status = 0;
  const std::string body = get(path, &status);
  EXPECT_EQ(status, 200) << path;
  // A body that is not JSON gives a discarded value instead of an exception.
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

int PrinterProcess::post(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& headers) const {
  httplib::Client client("127.0.0.1", http_port_);
  const httplib::Result result = client.Post(path.c_str(), to_headers(headers), "", "text/plain");
  return result ? result->status : -1;
}

bool PrinterProcess::wait_for_json(const std::string& path,
                                   const std::function<bool(const nlohmann::json&)>& check,
                                   std::chrono::milliseconds limit) const {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    // Checked before the clock, so even a limit of zero gets one try. Each try goes through
    // get_json, which fails the test on any status but 200, so the path must answer from the first
    // poll on.
    if (check(get_json(path))) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool PrinterProcess::wait_for_jobs(std::size_t count, std::chrono::milliseconds limit) const {
  // The count covers the life of the process, not the time since this call: after waiting for 2
  // jobs, one more is waited for with 3.
  return wait_for_json(
      "/api/state", [count](const nlohmann::json& state) { return state["jobs_printed"] >= count; },
      limit);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the printer into an error return; SIGPIPE would
    // end the whole test program. A send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool send_job(int port, std::string_view bytes, const std::vector<std::size_t>& chunks) {
  const int fd = connect_loopback(port);
  if (fd < 0) return false;
  bool sent = true;
  for (std::size_t chunk : chunks) {
    // A chunk past the end is cut to what is left, and bytes beyond the listed chunks go out in
    // one piece: 10 bytes with chunks 4 and 16 are sent as 4 and 6, with chunk 3 alone as 3 and 7.
    const std::size_t size = std::min(chunk, bytes.size());
    sent = sent && send_all(fd, bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  sent = sent && send_all(fd, bytes);
  ::close(fd);
  return sent;
}

}  // namespace velnor::testing
