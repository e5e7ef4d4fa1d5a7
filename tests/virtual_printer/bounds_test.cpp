// The virtual printer against hosts and page clients that misbehave: each case runs the program
// on loopback, makes the client do its worst for a bounded time, and checks that a well-behaved
// host's job and the page still get through at once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preview_support.h"
#include "printer_process.h"
#include "support/port_fixture.h"
#include "support/posix/real_port_fixture.h"

namespace velnor::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kSmallLabel = "N\r\nq400\r\nQ120,24\r\nLO10,10,200,40\r\nW1,1\r\n";

// Connections that each send head at once, then a byte of bytes every period (never, when
// period is zero) until the object goes.
class Clients {
 public:
  Clients(int port, std::size_t count, milliseconds period, std::string bytes,
          const std::string& head = "")
      : bytes_(std::move(bytes)) {
    for (std::size_t i = 0; i < count; ++i) {
      fds_.push_back(connect_loopback(port));
      if (fds_.back() >= 0 && !head.empty()) send_all(fds_.back(), head);
    }
    if (period.count() > 0) {
      thread_ = std::thread([this, period] {
        for (std::size_t at = 0; !stop_; at = (at + 1) % bytes_.size()) {
          for (const int fd : fds_) ::send(fd, &bytes_[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          for (auto slept = milliseconds(0); slept < period && !stop_; slept += milliseconds(10)) {
            std::this_thread::sleep_for(milliseconds(10));
          }
        }
      });
    }
  }
  ~Clients() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : fds_) ::close(fd);
  }
  bool connected() const {
    return std::all_of(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; });
  }

 private:
  std::string bytes_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sends a job and waits until it is printed; the seconds it took, or a large number.
double print_time(const PrinterProcess& printer, const std::string& job, std::size_t printed_after,
                  milliseconds limit = milliseconds(8000)) {
  const Clock::time_point start = Clock::now();
  if (!send_job(printer.tcp_port(), job)) return 1e9;
  if (!printer.wait_for_jobs(printed_after, limit)) return 1e9;
  return seconds_since(start);
}

// A GET of the page's server on a connection of its own; the status, -1 when none came in time.
int probe(const PrinterProcess& printer, const std::string& path = "/api/state") {
  int status = 0;
  printer.get(path, &status);
  return status;
}

class BoundsTest : public RealPortTest {};

// Hosts that hold a connection without finishing their job do not hold back the others.
TEST_F(BoundsTest, TricklingHostHoldsBackNoCompleteJob) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  Clients trickler(printer.tcp_port(), 1, milliseconds(300), kSmallLabel);
  std::this_thread::sleep_for(milliseconds(400));
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(20, milliseconds(5000)));
  EXPECT_LT(seconds_since(start), 3.0);
  EXPECT_EQ(printer.get_json("/api/state")["jobs_printed"], 20);
}

TEST_F(BoundsTest, SilentOrTricklingHostsInEverySlotLockNoHostOut) {
  const struct {
    const char* name;
    milliseconds period;
  } cases[] = {{"silent", milliseconds(0)}, {"trickling", milliseconds(250)}};
  for (const auto& hosts : cases) {
    SCOPED_TRACE(hosts.name);
    PrinterProcess printer({"--max-connections", "16"});
    ASSERT_TRUE(printer.running());
    Clients holders(printer.tcp_port(), 16, hosts.period, "N\r\n");
    ASSERT_TRUE(holders.connected());
    std::this_thread::sleep_for(milliseconds(200));
    // The host waits in the backlog, its bytes sent, until a slot comes free: never refused.
    EXPECT_LT(print_time(printer, kSmallLabel, 1), 5.0);
    const json job = printer.get_json("/api/jobs?limit=500");
    EXPECT_TRUE(std::any_of(job.begin(), job.end(), [](const json& entry) {
      return entry["size"] == kSmallLabel.size() && entry["labels"].size() == 1;
    }));
  }
}

// CPU seconds a process has used, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // user and system time
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// With no descriptor left, hosts wait in the backlog and the printer does not spin on them.
TEST_F(BoundsTest, HostsBeyondTheDescriptorLimitWaitWithoutSpinningThePrinter) {
  rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  PrinterProcess printer({"--max-connections", "200"});
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_TRUE(printer.running());
  Clients waiting(printer.tcp_port(), 100, milliseconds(0), "");
  std::this_thread::sleep_for(milliseconds(300));
  const double start = cpu_seconds(printer.pid());
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_LT(cpu_seconds(printer.pid()) - start, 0.3);
}

// Publishing the printer's state after each job costs what is stored, not its square.
TEST_F(BoundsTest, ManyStoredFormsDoNotSlowLaterJobs) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  std::string forms = "N\r\n";
  for (int i = 0; i < 20000; ++i)
    forms += "FS\"F" + std::to_string(i) + "\"\r\nLO0,0,1,1\r\nFE\r\n";
  ASSERT_LT(print_time(printer, forms, 1, milliseconds(30000)), 30.0);
  const json state = printer.get_json("/api/state");
  EXPECT_EQ(state["printer"]["forms_count"], 20000);
  EXPECT_EQ(state["printer"]["forms"].size(), 1000u);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(11, milliseconds(20000)));
  EXPECT_LT(seconds_since(start), 2.0);
}

TEST_F(BoundsTest, SlowHttpClientsDoNotTakeThePage) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  // Eight clients each sending a header line a second, as long as the test lasts.
  Clients slow(printer.http_port(), 8, milliseconds(40),
               "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: yes\r\n");
  std::this_thread::sleep_for(milliseconds(300));
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(probe(printer), 200);
    EXPECT_LT(seconds_since(start), 2.0);
  }
}

// The request's deadline covers its body: clients trickling one into every page thread give
// them up as soon as others wait.
TEST_F(BoundsTest, TricklingRequestBodiesDoNotTakeThePage) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  Clients trickling(printer.http_port(), 16, milliseconds(2000), "x",
                    "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n");
  ASSERT_TRUE(trickling.connected());
  std::this_thread::sleep_for(milliseconds(300));
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(probe(printer), 200);
    EXPECT_LT(seconds_since(start), 2.0);
  }
}

// Sends bytes on a connection of its own and reads until the server closes it (or 5 s pass);
// what came back, and in *closed whether the server closed.
std::string exchange(int port, const std::string& bytes, bool* closed) {
  const int fd = connect_loopback(port);
  timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  send_all(fd, bytes);
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
  *closed = got == 0;
  ::close(fd);
  return answer;
}

std::size_t answers_in(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1)) {
    ++count;
  }
  return count;
}

// A body the server does not read is never taken for the next request: the request is
// answered once, with "Connection: close", and the connection closes.
TEST_F(BoundsTest, UnreadBodyEndsItsConnection) {
  const std::string hidden =
      "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
  const std::string length = "Content-Length: " + std::to_string(hidden.size()) + "\r\n";
  const struct {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"GET with a body",
       "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n" + length + "\r\n" + hidden, "200"},
      {"body of a route that reads none",
       "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + length + "\r\n" + hidden, "200"},
      {"body beyond its bound",
       "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n" + hidden,
       "413"},
      {"chunked body",
       "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::to_string(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n" + hidden,
       "200"},
  };
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
    ASSERT_TRUE(printer.wait_for_json("/api/jobs", [](const json& jobs) { return !jobs.empty(); }));
    bool closed = false;
    const std::string answer = exchange(printer.http_port(), row.request, &closed);
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + row.status, 0), 0u) << answer;
    EXPECT_EQ(answers_in(answer), 1u) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(closed);
    if (std::string(row.name) != "body of a route that reads none") {
      EXPECT_FALSE(printer.get_json("/api/jobs").empty());
    }
  }
  // A body read whole keeps the connection for the next request.
  bool closed = false;
  const std::string two =
      exchange(printer.http_port(),
               "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
               "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
               &closed);
  EXPECT_EQ(answers_in(two), 2u) << two;
}

TEST_F(BoundsTest, IdleHttpConnectionsLeaveThePageAndThePrinterReachable) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  Clients idle(printer.http_port(), 200, milliseconds(0), "");
  std::this_thread::sleep_for(milliseconds(200));
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  // Refused at once or answered, never left waiting: within moments the page answers again.
  bool printed = false;
  while (!printed && seconds_since(start) < 5) {
    int status = 0;
    const std::string body = printer.get("/api/state", &status);
    printed = status == 200 && json::parse(body)["jobs_printed"] == 1;
    if (!printed) std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_TRUE(printed);
  EXPECT_LT(seconds_since(start), 5.0);
}

// A request's head is capped: the server hangs up long before a flood of headers is all sent.
TEST_F(BoundsTest, FloodOfHeadersIsCutAtItsCap) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const int fd = connect_loopback(printer.http_port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  const std::string line = "X-Flood: " + std::string(1000, 'a') + "\r\n";
  std::size_t sent = 0;
  const std::size_t flood = std::size_t{256} << 20;
  while (sent < flood && send_all(fd, line)) sent += line.size();
  ::close(fd);
  EXPECT_LT(sent, flood / 8);
  EXPECT_EQ(probe(printer), 200);
}

TEST_F(BoundsTest, ListsArePagedAndThePagesJoinUp) {
  PrinterProcess printer({"--page-limit", "4"});
  ASSERT_TRUE(printer.running());
  const std::string two = "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW2\r\n";
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), two));
  ASSERT_TRUE(printer.wait_for_jobs(7));
  const auto ids = [](const json& list) {
    std::vector<std::string> ids;
    for (const json& item : list) ids.push_back(item["id"].dump());
    return ids;
  };
  EXPECT_EQ(ids(printer.get_json("/api/jobs")), (std::vector<std::string>{"7", "6", "5", "4"}));
  EXPECT_EQ(ids(printer.get_json("/api/jobs?after=4&limit=10")),
            (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(ids(printer.get_json("/api/labels?after=2-2&limit=3")),
            (std::vector<std::string>{"\"2-1\"", "\"1-2\"", "\"1-1\""}));
  EXPECT_EQ(printer.get_json("/api/labels").size(), 4u);
  // The next page is named in a Link header, and only while there is one.
  httplib::Client client("127.0.0.1", printer.http_port());
  const auto first = client.Get("/api/labels?limit=10");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_header_value("Link"), "</api/labels?after=3-1&limit=10>; rel=\"next\"");
  const auto last = client.Get("/api/labels?after=3-1&limit=10");
  ASSERT_TRUE(last);
  EXPECT_EQ(json::parse(last->body).size(), 4u);
  EXPECT_FALSE(last->has_header("Link"));
  for (const char* bad : {"/api/jobs?limit=0", "/api/jobs?limit=501", "/api/jobs?after=x",
                          "/api/labels?after=3", "/api/labels?limit=-1"}) {
    EXPECT_EQ(probe(printer, bad), 400) << bad;
  }
}

// Bound to every address, the page answers only to the machine's own names and those allowed.
TEST_F(BoundsTest, WildcardBoundPageRefusesForeignHostNames) {
  PrinterProcess printer({"--http", "0.0.0.0:0", "--allow-host", "printer.example"});
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const std::string port = ":" + std::to_string(printer.http_port());
  for (const char* path : {"/api/jobs", "/jobs/1.prn", "/labels/1-1.png", "/"}) {
    SCOPED_TRACE(path);
    int status = 0;
    printer.get(path, &status, {{"Host", "evil.example" + port}});
    EXPECT_EQ(status, 403);
    printer.get(path, &status, {{"Host", "printer.example" + port}});
    EXPECT_EQ(status, 200);
    printer.get(path, &status, {{"Host", "localhost" + port}});
    EXPECT_EQ(status, 200);
  }
  EXPECT_EQ(printer.post("/api/clear", {{"Host", "evil.example" + port}}), 403);
  EXPECT_EQ(printer.get_json("/api/jobs").size(), 1u);
}

TEST_F(BoundsTest, ClearNeedsNoBody) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const int fd = connect_loopback(printer.http_port());
  ASSERT_TRUE(send_all(fd, "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string answer(256, '\0');
  answer.resize(std::max<ssize_t>(0, ::recv(fd, answer.data(), answer.size(), 0)));
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_TRUE(printer.get_json("/api/jobs").empty());
}

// A label too large for a browser to show gets a picture scaled to its card.
TEST_F(BoundsTest, HugeLabelHasAScaledPreviewBesideItsFullPicture) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(
      send_job(printer.tcp_port(),
               "N\r\nq8000\r\nQ6000,0\r\nLO0,0,8000,8\r\nLO0,5992,8000,8\r\nW1\r\n" + kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const json labels = printer.get_json("/api/labels");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]["preview"], labels[0]["png"]);  // small: itself
  const json& huge = labels[1];
  EXPECT_EQ(huge["preview"], "/labels/1-1.preview.png");
  const std::string path = std::filesystem::current_path() / "preview.png";
  write_file(path, printer.get(huge["preview"]));
  Dots dots;
  ASSERT_TRUE(read_png(path, &dots));
  // 8 dots scaled down to one: 1000 x 750, its top and bottom rows black.
  EXPECT_EQ(dots.width, 1000);
  EXPECT_EQ(dots.height, 750);
  const auto black = [&dots](int x, int y) { return dots.ink.at(y * dots.width + x) != 0; };
  EXPECT_TRUE(black(0, 0));
  EXPECT_TRUE(black(999, 749));
  EXPECT_FALSE(black(500, 375));
}

// Thousands of labels, each one thick line: the printer is on it for long.
std::string busy_job() {
  std::string job = "N\r\nq2000\r\nQ2000,0\r\nLS0,0,2000,1999,1999\r\n";
  for (int i = 0; i < 5000; ++i) job += "W1\r\n";
  return job;
}

// Sends the job and waits until its first label is printed.
bool make_busy(const PrinterProcess& printer, const std::string& job) {
  return send_job(printer.tcp_port(), job) &&
         printer.wait_for_json("/api/labels", [](const json& labels) { return !labels.empty(); });
}

// A label, then lines no printer understands, to at least size bytes.
std::string large_job(std::size_t size) {
  std::string job = kSmallLabel;
  while (job.size() < size) job += "?!\r\n";
  return job;
}

// A host that sends a whole job and then reads: true when the printer closed the connection
// (the job is taken), false when it reset it (the job is refused). *port: the host's own port.
bool host_sees_job_taken(int printer_port, const std::string& job, int* port) {
  const int fd = connect_loopback(printer_port);
  if (fd < 0) return false;
  sockaddr_in own{};
  socklen_t size = sizeof own;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size);
  *port = ntohs(own.sin_port);
  bool taken = send_all(fd, job) && ::shutdown(fd, SHUT_WR) == 0;
  char byte = 0;
  taken = taken && ::recv(fd, &byte, 1, 0) == 0;
  ::close(fd);
  return taken;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentShowsFreed = false;
#else
constexpr bool kResidentShowsFreed = true;
#endif

// Resident memory of a process now, in bytes, from /proc.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

const json* job_from_port(const json& jobs, int port) {
  for (const json& job : jobs) {
    const std::string source = job["source"];
    if (source == "127.0.0.1:" + std::to_string(port)) return &job;
  }
  return nullptr;
}

const std::string kDroppedNote =
    "the jobs not yet printed would hold more than 16 MiB: the connection was reset and the job "
    "dropped, none of it printed";

// Many hosts each sending a large job at once hold no more than the bound on jobs not yet
// printed: the largest still arriving are dropped whole and their hosts see a reset, the others
// print whole, and a small job gets in afterwards.
TEST_F(BoundsTest, LargeJobsArrivingAtOnceHoldNoMoreThanTheirBound) {
  constexpr std::size_t kBound = std::size_t{16} << 20;
  PrinterProcess printer({"--max-pending-bytes", "16MiB"});
  ASSERT_TRUE(printer.running());
  const std::string large = large_job(std::size_t{6} << 20);
  constexpr int kHosts = 12;  // 72 MiB sent at once
  std::vector<std::thread> hosts;
  std::map<int, bool> taken;  // by the host's port
  std::mutex taken_mutex;
  std::atomic<int> done{0};
  const std::size_t resident_before = resident_bytes(printer.pid());
  for (int i = 0; i < kHosts; ++i) {
    hosts.emplace_back([&] {
      int port = 0;
      const bool job_taken = host_sees_job_taken(printer.tcp_port(), large, &port);
      std::lock_guard<std::mutex> lock(taken_mutex);
      taken[port] = job_taken;
      ++done;
    });
  }
  std::size_t most_resident = 0;
  while (done < kHosts) {
    most_resident = std::max(most_resident, resident_bytes(printer.pid()));
    std::this_thread::sleep_for(milliseconds(5));
  }
  for (std::thread& host : hosts) host.join();
  ASSERT_TRUE(printer.wait_for_jobs(kHosts));
  const json state = printer.get_json("/api/state");
  EXPECT_LE(state["pending_bytes_peak"].get<std::size_t>(), kBound);
  EXPECT_EQ(state["pending_bytes"], 0);
  // Freed memory stays in the sanitizer's quarantine, so only a plain build shows it go.
  if (kResidentShowsFreed) {
    EXPECT_LT(most_resident, resident_before + kBound + (std::size_t{24} << 20));
  }
  // What each host saw is what became of its job.
  const json jobs = printer.get_json("/api/jobs?limit=100");
  int dropped = 0;
  for (const auto& [port, job_taken] : taken) {
    SCOPED_TRACE(port);
    const json* job = job_from_port(jobs, port);
    ASSERT_NE(job, nullptr);
    if (job_taken) {
      EXPECT_EQ((*job)["size"], large.size());
      EXPECT_EQ((*job)["labels"].size(), 1u);
    } else {
      ++dropped;
      EXPECT_EQ((*job)["size"], 0);
      EXPECT_TRUE((*job)["labels"].empty());
      ASSERT_EQ((*job)["diagnostics"].size(), 1u);
      EXPECT_EQ((*job)["diagnostics"][0]["message"], kDroppedNote);
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_LT(dropped, kHosts);
  std::size_t reported = 0;
  for (const json& event : state["events"]) {
    reported += event["message"].get<std::string>().find(" dropped after ") != std::string::npos;
  }
  EXPECT_EQ(reported, static_cast<std::size_t>(dropped));
  EXPECT_LT(print_time(printer, kSmallLabel, kHosts + 1), 2.0);
}

// A job received whole is never dropped to make room: the one still arriving is.
TEST_F(BoundsTest, CompleteJobsWaitingAreNotDroppedForOneArriving) {
  PrinterProcess printer({"--max-pending-bytes", "16MiB", "--max-job-seconds", "1"});
  ASSERT_TRUE(printer.running());
  // The printer is busy for a second, so the next job waits whole.
  ASSERT_TRUE(make_busy(printer, busy_job()));
  const std::string large = large_job(std::size_t{9} << 20);
  int waiting_port = 0;
  int arriving_port = 0;
  EXPECT_TRUE(host_sees_job_taken(printer.tcp_port(), large, &waiting_port));
  EXPECT_FALSE(host_sees_job_taken(printer.tcp_port(), large, &arriving_port));
  ASSERT_TRUE(printer.wait_for_jobs(3, milliseconds(10000)));
  const json jobs = printer.get_json("/api/jobs");
  const json* waiting = job_from_port(jobs, waiting_port);
  const json* arriving = job_from_port(jobs, arriving_port);
  ASSERT_TRUE(waiting != nullptr && arriving != nullptr);
  EXPECT_EQ((*waiting)["size"], large.size());
  EXPECT_EQ((*waiting)["labels"].size(), 1u);
  EXPECT_EQ((*arriving)["size"], 0);
  EXPECT_EQ((*arriving)["diagnostics"][0]["message"], kDroppedNote);
  EXPECT_LT(print_time(printer, kSmallLabel, 4), 2.0);
}

// The renderer's bounds on one job are set as in render mode; the next job prints whole.
TEST_F(BoundsTest, JobBoundsStopTheirJobAndTheNextPrints) {
  PrinterProcess printer({"--max-job-labels", "2"});
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(send_job(printer.tcp_port(), "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW5\r\n"));
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(2));
  const json jobs = printer.get_json("/api/jobs");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1]["labels"], json({"1-1", "1-2"}));
  ASSERT_EQ(jobs[1]["diagnostics"].size(), 1u);
  EXPECT_NE(jobs[1]["diagnostics"][0]["message"].get<std::string>().find("2"), std::string::npos);
  EXPECT_EQ(jobs[0]["labels"], json({"2-1"}));
  EXPECT_TRUE(jobs[0]["diagnostics"].empty());
}

// A stop ends within moments whatever the clients do, and keeps every job accepted.
TEST_F(BoundsTest, StopEndsPromptlyAndKeepsTheJobsNotPrinted) {
  const std::string out = dir_.file("out");
  PrinterProcess printer({"--out", out});
  ASSERT_TRUE(printer.running());
  const std::string slow = busy_job();
  ASSERT_TRUE(make_busy(printer, slow));
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  const int arriving = connect_loopback(printer.tcp_port());
  ASSERT_TRUE(send_all(arriving, "N\r\nq100\r\n"));
  Clients slow_page(printer.http_port(), 4, milliseconds(100), "GET / HTTP/1.1\r\nHost: x\r\n");
  std::this_thread::sleep_for(milliseconds(300));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(printer.stop(SIGTERM), 0);
  EXPECT_LT(seconds_since(start), 2.0);
  ::close(arriving);
  const std::string& said = printer.output();
  EXPECT_NE(said.find("velnor-preview: job 1 from 127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find("not printed whole: the printer stopped while printing it; kept as " + out +
                      "/1.prn"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("job 2 from 127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find("not printed whole: the printer stopped before printing it; kept as " + out +
                      "/2.prn"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("job 3 from 127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find("(9 bytes) not printed whole: the printer stopped before it arrived "
                      "whole; kept as " +
                      out + "/3.prn"),
            std::string::npos)
      << said;
  EXPECT_EQ(read_file(out + "/1.prn"), slow);
  EXPECT_EQ(read_file(out + "/2.prn"), kSmallLabel);
  EXPECT_EQ(read_file(out + "/3.prn"), "N\r\nq100\r\n");
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t bytes_in(const std::string& dir) {
  std::size_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) bytes += entry.file_size();
  return bytes;
}

// What --out holds is bounded in files and in bytes: beyond either, a job's files are not
// written, and its diagnostics and the stop line say so.
TEST_F(BoundsTest, OutDirectoryKeepsWithinItsBounds) {
  const std::string twenty = "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW20\r\n";
  const struct {
    const char* flag;
    const char* value;
    const char* bounds;
  } cases[] = {
      {"--max-out-files", "5", "5 files or 1073741824 bytes"},
      {"--max-out-size", "1000", "10000 files or 1000 bytes"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.flag);
    const std::string out = dir_.file(std::string("out") + row.flag);
    PrinterProcess printer({"--out", out, row.flag, row.value});
    ASSERT_TRUE(printer.running());
    ASSERT_TRUE(send_job(printer.tcp_port(), twenty));
    ASSERT_TRUE(printer.wait_for_jobs(1));
    const std::size_t files = names_in(out).size();
    if (std::string(row.flag) == "--max-out-files") {
      EXPECT_EQ(names_in(out),
                (std::vector<std::string>{"1-1.png", "1-2.png", "1-3.png", "1-4.png", "1-5.png"}));
    } else {
      EXPECT_LE(bytes_in(out), 1000u);
      EXPECT_GT(files, 0u);
    }
    const json jobs = printer.get_json("/api/jobs");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["labels"].size(), 20u);  // the page still shows every label
    const std::string note = "the job's files from here on not written to " + out +
                             ": it would pass its bound of " + row.bounds;
    EXPECT_EQ(jobs[0]["diagnostics"], json::parse(R"([{"offset":0,"line":null,"label":null,)"
                                                  R"("message":")" +
                                                  note + R"("}])"));
    ASSERT_EQ(printer.stop(SIGTERM), 0);
    // 20 pictures and the job's bytes, less those written.
    const std::string said = "stopped on SIGTERM after 1 jobs and 20 labels; " +
                             std::to_string(21 - files) + " files not written to " + out +
                             ", which holds its bound of " + row.bounds + "\n";
    EXPECT_NE(printer.output().find(said), std::string::npos) << printer.output();
  }
}

// A printer started again over the same --out numbers its jobs after those kept there, and
// never writes through a name that exists: a link put there leaves its target as it was.
TEST_F(BoundsTest, OutDirectoryFilesAreNewAndNeverFollowALink) {
  const std::string out = dir_.file("out");
  const std::string first_job = "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW1\r\n";
  {
    PrinterProcess printer({"--out", out});
    ASSERT_TRUE(printer.running());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), first_job));
    ASSERT_TRUE(printer.wait_for_jobs(2));
  }
  const std::string victim = dir_.file("victim");
  write_file(victim, "keep me");
  PrinterProcess printer({"--out", out});
  ASSERT_TRUE(printer.running());
  std::filesystem::create_symlink(victim, out + "/3.prn");
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(2));
  const json jobs = printer.get_json("/api/jobs");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["id"], 4);
  EXPECT_EQ(jobs[1]["id"], 3);
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(read_file(out + "/1.prn"), first_job);
  EXPECT_EQ(read_file(out + "/2.prn"), first_job);
  EXPECT_EQ(read_file(out + "/4.prn"), kSmallLabel);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"1-1.png", "1.prn", "2-1.png", "2.prn",
                                                     "3-1.png", "3.prn", "4-1.png", "4.prn"}));
  const json events = printer.get_json("/api/state")["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["message"], "cannot write " + out + "/3.prn: File exists");
}

// A job storing forms of long names, each kept with an action that names it.
std::string long_form_names_job(int job, int forms, std::size_t name_size) {
  std::string bytes = "N\r\n";
  for (int i = 0; i < forms; ++i) {
    std::string name = std::to_string(job) + "-" + std::to_string(i) + "-";
    name.resize(name_size, 'n');
    bytes += "FS\"" + name + "\"\r\nFE\r\n";
  }
  return bytes;
}

// Answers of /api/state and /api/jobs stay within their bound however long what they list: a
// page of jobs ends early with its next page named, a job alone beyond it shows what fits and
// counts the rest, the state lists fewer names and counts them all; and many asked at once
// take memory as their bound does, not as what is kept.
TEST_F(BoundsTest, StateAndJobsAnswersStayWithinTheirBound) {
  constexpr std::size_t kBound = 64 * 1024;
  PrinterProcess printer({"--max-answer-size", "64KiB", "--max-kept", "1GiB"});
  ASSERT_TRUE(printer.running());
  constexpr int kJobs = 3;
  constexpr int kForms = 300;
  for (int job = 1; job <= kJobs; ++job) {
    ASSERT_TRUE(send_job(printer.tcp_port(), long_form_names_job(job, kForms, 2000)));
  }
  ASSERT_TRUE(printer.wait_for_jobs(kJobs, milliseconds(30000)));

  httplib::Client client("127.0.0.1", printer.http_port());
  const auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_LE(state->body.size(), kBound);
  const json parsed = json::parse(state->body);
  EXPECT_EQ(parsed["printer"]["forms_count"], kJobs * kForms);
  EXPECT_GT(parsed["printer"]["forms"].size(), 0u);
  EXPECT_LT(parsed["printer"]["forms"].size(), 40u);

  std::vector<unsigned> ids;
  std::size_t actions = 0;
  std::string path = "/api/jobs?limit=500";
  for (int page = 0; page < 10 && !path.empty(); ++page) {
    const auto answer = client.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_LE(answer->body.size(), kBound);
    for (const json& job : json::parse(answer->body)) {
      ids.push_back(job["id"]);
      EXPECT_GT(job["actions_not_shown"], 0);
      actions += job["actions"].size() + job["actions_not_shown"].get<std::size_t>();
    }
    const std::string link = answer->get_header_value("Link");
    path = link.empty() ? "" : link.substr(1, link.find('>') - 1);
  }
  EXPECT_EQ(ids, (std::vector<unsigned>{3, 2, 1}));
  EXPECT_EQ(actions, static_cast<std::size_t>(kJobs * kForms));

  // Sixteen clients asking for both at once, four times each.
  const std::size_t resident_before = resident_bytes(printer.pid());
  std::atomic<int> done{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back([&printer, &done, i] {
      httplib::Client own("127.0.0.1", printer.http_port());
      for (int round = 0; round < 4; ++round) own.Get(i % 2 ? "/api/state" : "/api/jobs?limit=500");
      ++done;
    });
  }
  std::size_t most_resident = 0;
  while (done < 16) {
    most_resident = std::max(most_resident, resident_bytes(printer.pid()));
    std::this_thread::sleep_for(milliseconds(2));
  }
  for (std::thread& thread : clients) thread.join();
  if (kResidentShowsFreed) {
    EXPECT_LT(most_resident, resident_before + (std::size_t{16} << 20))
        << (most_resident - resident_before) / 1024 << " KiB more at most";
  }
}

// A stop that lands inside a job's last command cuts the job short as one anywhere else does:
// reported, and its bytes kept. The first labels show once the command before it is done.
TEST_F(BoundsTest, StopInsideTheLastCommandCutsTheJobShort) {
  const std::string out = dir_.file("out");
  PrinterProcess printer({"--out", out});
  ASSERT_TRUE(printer.running());
  const std::string job = "N\r\nq800\r\nQ800,0\r\nLS0,0,800,799,799\r\nW16\r\nW3000\r\n";
  ASSERT_TRUE(make_busy(printer, job));
  EXPECT_EQ(printer.stop(SIGTERM), 0);
  EXPECT_NE(printer.output().find("(" + std::to_string(job.size()) +
                                  " bytes) not printed whole: the printer stopped while printing "
                                  "it; kept as " +
                                  out + "/1.prn\n"),
            std::string::npos)
      << printer.output();
  EXPECT_EQ(read_file(out + "/1.prn"), job);
}

}  // namespace
}  // namespace velnor::testing
