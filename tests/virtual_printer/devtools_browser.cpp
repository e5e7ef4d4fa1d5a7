/*
 * Starts headless Chromium as a child process and drives one page of it over two pipes, with JSON
 * commands going out and answers and events coming back. The constructor forks the browser, finds
 * or creates a page and attaches to it; the session id it gets there is what started() tests and
 * what page commands carry. Navigation, evaluation and screenshots go through call(), which
 * numbers a command and reads until the answer with that number comes. Bytes read past one message
 * wait in pending_ for the next read, so the order of messages is kept. The destructor asks the
 * browser to close, then reaps it.
 */
#include "devtools_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace velnor::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Bounds the wait for one message, not for a whole call: each message that arrives starts it
// again. It must stay above the 20 s that the tests' own scripts wait inside the page, or a call
// would give up before the script's promise resolves.
constexpr int kCallTimeoutMs = 30000;

// Each character adds six bits, and a byte is taken from the top as soon as eight are there. For
// "TW", 19 and 22 give 1238 in twelve bits; shifted right by 4 that is 77, "M", with four bits
// left over. Padding and line breaks have no value and are skipped, and leftover bits at the end
// are dropped.
std::string base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

DevToolsBrowser::DevToolsBrowser(const std::string& program, const std::string& profile_dir) {
  if (::access(program.c_str(), X_OK) != 0) {
    why_not_ = program + " is not installed";
    return;
  }
  int in[2];   // the browser reads commands on fd 3
  int out[2];  // and writes answers and events on fd 4
  // Close-on-exec keeps this side's pipe ends out of the browser. If it held the writing end of
  // its own command pipe, it would not see that pipe end when the test goes away.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    why_not_ = "no pipes";
    return;
  }
  std::vector<std::string> arguments = {program,
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--disable-dev-shm-usage",
                                        "--remote-debugging-pipe",
                                        "--window-size=1400,1000",
                                        "--user-data-dir=" + profile_dir};
  // The browser's sandbox refuses to run as root.
  if (::geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back("about:blank");
  // The pointers lead into the strings of arguments, so this comes after the last push_back:
  // growing the vector would move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 3);
    ::dup2(out[1], 4);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Stored before the fork is checked, so that the destructor closes both ends after a failed fork
  // too.
  to_browser_ = in[1];
  from_browser_ = out[0];
  if (pid_ < 0) {
    why_not_ = "cannot fork";
    return;
  }
  // The first command doubles as the check that the browser runs: without an answer call() returns
  // an empty object, and page stays empty.
  const json targets = call("Target.getTargets", json::object(), /*browser_level=*/true);
  std::string page;
  for (const json& target : targets.value("targetInfos", json::array())) {
    if (target.value("type", "") == "page") page = target.value("targetId", "");
  }
  if (page.empty()) {
    page = call("Target.createTarget", {{"url", "about:blank"}}, true).value("targetId", "");
  }
  if (page.empty()) {
    why_not_ = "the browser did not start or offers no page";
    return;
  }
  // With flatten, the page's messages travel over the same pipe and are told apart by their
  // sessionId, which call() adds.
  session_ = call("Target.attachToTarget", {{"targetId", page}, {"flatten", true}}, true)
                 .value("sessionId", "");
  if (session_.empty()) {
    why_not_ = "cannot attach to the browser's page";
    return;
  }
  // Load events are sent only once the Page domain is enabled, and navigate() waits for one.
  call("Page.enable", json::object());
  // A fixed viewport at scale factor 1 keeps layout and screenshots independent of the machine's
  // display.
  call("Emulation.setDeviceMetricsOverride",
       {{"width", 1400}, {"height", 1000}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

DevToolsBrowser::~DevToolsBrowser() {
  if (pid_ > 0) {
    if (!session_.empty()) call("Browser.close", json::object(), true);
    // A browser that does not go by itself is stopped by its pid.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      // Reading on keeps the browser from blocking on a full pipe while it shuts down. Once the
      // pipe has ended, the read fails at once, and the short sleep keeps this loop from spinning.
      json ignored;
      if (!read_message(&ignored, 100)) ::usleep(10000);
    }
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
}

// Messages end in a NUL byte, and one read may bring part of a message or several. The buffer is
// searched before the clock is looked at, so a message already here is returned even with no time
// left. Malformed JSON becomes a discarded value and still counts as read, which is why callers
// test is_object().
bool DevToolsBrowser::read_message(json* message, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      *message = json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry = {from_browser_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Events and answers to other ids that arrive during the wait are dropped. A failed write, a
// timeout and an error answer all give an empty object; only the error answer also fails the test.
json DevToolsBrowser::call(const std::string& method, const json& params, bool browser_level) {
  const int id = next_id_++;
  json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!browser_level) command["sessionId"] = session_;
  // dump() escapes control characters, so the NUL appended here is the only one in the message.
  const std::string text = command.dump() + '\0';
  if (::write(to_browser_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return json::object();
  }
  json message;
  while (read_message(&message, kCallTimeoutMs)) {
    if (message.is_object() && message.value("id", -1) == id) {
      if (message.contains("error")) {
        ADD_FAILURE() << method << ": " << message["error"].dump();
        return json::object();
      }
      return message.value("result", json::object());
    }
  }
  return json::object();
}

bool DevToolsBrowser::navigate(const std::string& url) {
  if (call("Page.navigate", {{"url", url}}).contains("errorText")) return false;
  json message;
  while (read_message(&message, kCallTimeoutMs)) {
    if (message.is_object() && message.value("method", "") == "Page.loadEventFired") return true;
  }
  return false;
}

// Returning by value gives a JSON copy instead of a handle to an object in the page. An undefined
// result carries no value and comes back as null, just as a real null does.
json DevToolsBrowser::evaluate(const std::string& expression) {
  const json result =
      call("Runtime.evaluate",
           {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (result.contains("exceptionDetails")) {
    ADD_FAILURE() << "the page's script failed: " << result["exceptionDetails"].dump(2);
    return nullptr;
  }
  return result.contains("result") ? result["result"].value("value", json()) : json();
}

std::string DevToolsBrowser::screenshot() {
  const json result =
      call("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", true}});
  return base64_decode(result.value("data", ""));
}

}  // namespace velnor::testing
