// Failure lines on the real platform: each failing call writes one line with the function, the
// code and the system's reason; with VELNOR_LOG unset nothing is written.
#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "support/posix/loopback_printer.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

class FailureLogTest : public RealPortTest {
 protected:
  std::string log_file() const { return dir_.file("velnor.log"); }
  std::string logged() const { return read_file(log_file()); }
};

TEST_F(FailureLogTest, RefusedConnectionAndUnknownHostAreLoggedWithTheReason) {
  const int port = closed_loopback_port();
  const std::string refused = "socket://127.0.0.1:" + std::to_string(port);
  const char* unknown_host = "no-such-host.invalid";
  addrinfo* found = nullptr;
  // The lookup is made here first because the resolver's wording differs between systems: the
  // expected line is built from this call's own gai_strerror text. The .invalid domain is
  // reserved, so the name never resolves.
  const int lookup = ::getaddrinfo(unknown_host, "9100", nullptr, &found);
  ASSERT_NE(lookup, 0);
  const struct {
    std::string printer;
    std::string line;
  } cases[] = {
      {refused, "velnor: VLN_WritePrinter: -2896: connect 127.0.0.1 port " + std::to_string(port) +
                    ": Connection refused\n"},
      {std::string("socket://") + unknown_host + ":9100",
       std::string("velnor: VLN_WritePrinter: -2896: ") + unknown_host +
           " port 9100: " + ::gai_strerror(lookup) + "\n"},
  };
  ScopedEnvironment log("VELNOR_LOG", log_file().c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    // Each case compares the whole file with its one line, so a line left by the case before would
    // break the match.
    std::remove(log_file().c_str());
    // Opening a socket printer does not connect; both failures come only with the submission,
    // which is why the expected lines name VLN_WritePrinter.
    ASSERT_EQ(OpenPort(c.printer.c_str()), 0);
    EXPECT_EQ(print_label("A\r\n"), VLN_E_START_DOC_REFUSED);
    EXPECT_EQ(logged(), c.line);
    ClosePort();
    EXPECT_EQ(logged(), c.line) << "ClosePort is no failure";
  }
}

TEST_F(FailureLogTest, FullFilePrinterIsLoggedWithTheShortCount) {
  const std::string printer = dir_.file("printer.out");
  write_file(printer, std::string(1000, 'x'));
  ASSERT_EQ(OpenPort(("file:" + printer).c_str()), 0);
  ScopedEnvironment log("VELNOR_LOG", log_file().c_str());
  // The file printer may grow to 1010 bytes only: the label's 13 bytes do not fit.
  void (*previous_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit goes down. The hard limit stays, so that an unprivileged process may raise
  // the soft one back to its old value.
  small.rlim_cur = 1010;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // print_label sends N\r\n (3 bytes) before these 10, 13 in all. With 1000 bytes already in the
  // file, 10 fit and 3 do not. The result is checked only after the limit and the signal handler
  // are back.
  const int result = print_label("ABCDEFGH\r\n");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(result, VLN_E_WRITE_REFUSED);
  EXPECT_EQ(logged(),
            "velnor: VLN_WritePrinter: -2895: the printer took 10 of 13 bytes: File too large\n");
}

TEST_F(FailureLogTest, StderrTargetAndUnsetLog) {
  const std::string refused = "socket://127.0.0.1:" + std::to_string(closed_loopback_port());
  ASSERT_EQ(OpenPort(refused.c_str()), 0);
  {
    ScopedEnvironment log("VELNOR_LOG", "stderr");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(VLN_DrawText(1, 1, 9, 'A', 1, 1, 'N', "x"), VLN_E_TEXT_REFUSED);
    // No system call failed here, so the line ends at the code with no reason after it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velnor: VLN_DrawText: -3003\n");
  }
  // Both kinds of failure follow, one with a system reason and one without; neither may write.
  ScopedEnvironment log("VELNOR_LOG", nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(print_label("A\r\n"), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(VLN_DrawText(1, 1, 9, 'A', 1, 1, 'N', "x"), VLN_E_TEXT_REFUSED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace velnor::testing
