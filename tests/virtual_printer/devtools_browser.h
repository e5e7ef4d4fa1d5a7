// Headless Chromium driven through the DevTools protocol on a pipe (--remote-debugging-pipe):
// one page, scripts evaluated in it, screenshots. No network port of its own.
#ifndef VELNOR_TESTS_VIRTUAL_PRINTER_DEVTOOLS_BROWSER_H_
#define VELNOR_TESTS_VIRTUAL_PRINTER_DEVTOOLS_BROWSER_H_

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

namespace velnor::testing {

class DevToolsBrowser {
 public:
  // Starts the browser with a fresh profile in profile_dir; check started() and, when false,
  // why_not().
  DevToolsBrowser(const std::string& program, const std::string& profile_dir);
  ~DevToolsBrowser();
  DevToolsBrowser(const DevToolsBrowser&) = delete;
  DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

  bool started() const { return !session_.empty(); }
  const std::string& why_not() const { return why_not_; }

  // Opens url in the page and waits for its load event.
  bool navigate(const std::string& url);
  // Evaluates a JavaScript expression (a promise is awaited) and returns its value; null with a
  // test failure when it throws.
  nlohmann::json evaluate(const std::string& expression);
  // The whole page as a PNG.
  std::string screenshot();

 private:
  // Sends a command (to the page's session unless browser_level) and returns its result.
  nlohmann::json call(const std::string& method, const nlohmann::json& params,
                      bool browser_level = false);
  bool read_message(nlohmann::json* message, int timeout_ms);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string pending_;
  std::string session_;
  std::string why_not_;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_VIRTUAL_PRINTER_DEVTOOLS_BROWSER_H_
