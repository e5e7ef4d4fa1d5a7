/*
 * Runs a cupsd of the test's own below a fresh directory and points libcups and the command-line
 * tools at its socket through CUPS_SERVER. start() writes the configuration, spawns the daemon and
 * polls the socket; the environment changes only once the daemon answers. The queue methods run
 * the CUPS tools as child processes that inherit that variable, so they need a successful start()
 * first. stop() ends the daemon, restores the environment and removes the directory.
 */
#include "support/posix/cups_daemon.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/files.h"

namespace velnor::testing {
namespace {

constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr auto kToolLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(5);

// Waits for the child pid to end within limit, leaving it unreaped (so its id stays taken);
// true when it ended.
bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info = {};
    const int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG the call also returns 0 when nothing has ended; si_pid, zeroed above, then
    // stays 0 and tells the two cases apart.
    if (done == 0 && info.si_pid == pid) return true;
    // An error other than an interruption, such as there being no such child, leaves nothing to
    // wait for and counts as ended.
    if (done < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Readiness is judged by a bare connect with no request sent: it fails while the socket file is
// missing or nobody listens on it.
bool answers(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The copy leaves the last byte of the zeroed address alone, so the path stays terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Forks and runs argv; the child dies with this process and writes its output to log.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool own_group) {
  // Built before the fork, so that the child has no memory to allocate: if the parent has other
  // threads, one of them could hold the allocator's lock at the moment of the fork. The pointers
  // refer to argv's own strings.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  // The parent leaves here with the child's id, or with -1 when the fork failed; only the child
  // goes on, and it ends in execv or _exit.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A group of its own, numbered like the child, lets stop() reach the daemon and its backends
  // with one negative id.
  if (own_group) ::setpgid(0, 0);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

CupsDaemon::~CupsDaemon() { stop(); }

// A false return after the directory has been made leaves root_ set, and after a timeout pid_ too;
// stop() or the destructor then ends the daemon and removes the directory.
bool CupsDaemon::start(std::string* why) {
  if (::geteuid() != 0) {
    *why = "the private CUPS daemon needs root";
    return false;
  }
  if (::access(kCupsd, X_OK) != 0 || ::access("/usr/sbin/lpadmin", X_OK) != 0) {
    *why = "cupsd or lpadmin is not installed (packages cups, cups-client)";
    return false;
  }
  const passwd* lp = ::getpwnam("lp");
  if (lp == nullptr) {
    *why = "there is no user lp for the daemon's jobs";
    return false;
  }
  // An array rather than a pointer to a literal, because mkdtemp writes the chosen name into it.
  char pattern[] = "/tmp/velnor-cupsd-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    *why = "cannot make a directory for the daemon";
    return false;
  }
  root_ = pattern;
  // The jobs run as lp and read their files below this directory.
  ::chmod(root_.c_str(), 0755);
  for (const char* dir : {"run", "spool", "cache", "state", "log", "tmp"}) {
    const std::string path = root_ + "/" + dir;
    ::mkdir(path.c_str(), 0755);
    if (::chown(path.c_str(), lp->pw_uid, lp->pw_gid) != 0) {
      *why = "cannot give " + path + " to lp";
      return false;
    }
  }
  socket_ = root_ + "/run/cups.sock";
  write_file(root_ + "/cupsd.conf",
             "Listen " + socket_ + "\n"
             "LogLevel warn\n"
             "Browsing No\n"
             "MaxJobs 0\n"
             "PreserveJobHistory No\n"
             "PreserveJobFiles No\n"
             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
             "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n");
  // The paths all lie below root_, which keeps this daemon's files apart from a system daemon's
  // and lets stop() remove them in one go.
  write_file(root_ + "/cups-files.conf",
             "ServerRoot " + root_ + "\n"
             "RequestRoot " + root_ + "/spool\n"
             "CacheDir " + root_ + "/cache\n"
             "StateDir " + root_ + "/state\n"
             "TempDir " + root_ + "/tmp\n"
             "AccessLog " + root_ + "/log/access_log\n"
             "ErrorLog " + root_ + "/log/error_log\n"
             "PageLog " + root_ + "/log/page_log\n"
             "User lp\nGroup lp\nSandboxing Relaxed\n");
  // With -f cupsd stays in the foreground, so pid_ is the daemon itself and not a parent that has
  // already exited; the signals and waits below depend on that.
  pid_ = spawn({kCupsd, "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf", "-f"},
               root_ + "/cupsd.out", /*own_group=*/true);
  if (pid_ < 0) {
    *why = "cannot fork cupsd";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!answers(socket_)) {
    int status = 0;
    // Looking for an early end on each round reports a bad start at once instead of after the
    // whole limit. waitpid has then reaped the child, so pid_ is cleared to keep stop() from
    // signalling an id that may be reused.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *why = "cupsd ended at start: " + read_file(root_ + "/cupsd.out") + error_log();
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *why = "cupsd did not answer within 15 s: " + error_log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const char* previous = std::getenv("CUPS_SERVER");
  had_server_ = previous != nullptr;
  // Copied, because the setenv below may invalidate the pointer from getenv. had_server_ keeps an
  // unset variable apart from an empty one.
  if (had_server_) previous_server_ = previous;
  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  cupsSetServer(nullptr);  // libcups reads CUPS_SERVER anew
  return true;
}

// Can be called again: pid_ and root_ are cleared as their parts are done, so the destructor finds
// nothing left after an explicit stop.
void CupsDaemon::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGCONT);  // a paused daemon could not act on the TERM
    ::kill(pid_, SIGTERM);
    if (!ended_within(pid_, kStopLimit)) ::kill(pid_, SIGKILL);
    // Backends it started and did not stop; its id is still taken until it is reaped.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (had_server_) {
      ::setenv("CUPS_SERVER", previous_server_.c_str(), 1);
    } else {
      ::unsetenv("CUPS_SERVER");
    }
    cupsSetServer(nullptr);
  }
  if (!root_.empty()) {
    // The overload with an error code reports failures without throwing, which matters because the
    // destructor comes through here.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
}

// True only for exit status 0 within the limit. A tool that cannot be executed exits with 127 from
// spawn() and so counts as failed.
bool CupsDaemon::run_tool(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, root_ + "/tools.out", /*own_group=*/false);
  if (pid < 0) return false;
  const bool ended = ended_within(pid, kToolLimit);
  // Without the kill, the blocking waitpid below could wait for a hung tool without end.
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs, while
// before it the option asks for encryption.
bool CupsDaemon::add_raw_queue(const std::string& queue, const std::string& device_uri) {
  return run_tool({"/usr/sbin/lpadmin", "-p", queue, "-E", "-v", device_uri});
}

bool CupsDaemon::reject_jobs(const std::string& queue) {
  return run_tool({"/usr/sbin/cupsreject", queue});
}

bool CupsDaemon::accept_jobs(const std::string& queue) {
  return run_tool({"/usr/sbin/cupsaccept", queue});
}

void CupsDaemon::pause() {
  // The guard is needed: with pid_ at -1, kill would signal every process that this one may
  // signal.
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void CupsDaemon::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

bool CupsDaemon::stop_printing(const std::string& queue) {
  return run_tool({"/usr/sbin/cupsdisable", queue});
}

std::string CupsDaemon::error_log() const {
  return root_.empty() ? std::string() : read_file(root_ + "/log/error_log");
}

}  // namespace velnor::testing
