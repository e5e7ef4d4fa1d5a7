// CUPS queues of a private daemon whose raw queue feeds a loopback listener.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/posix/cups_daemon.h"
#include "support/posix/loopback_printer.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using namespace std::string_literals;

// Commands as a host writes them, with bytes no text filter would leave alone.
const std::string kLabelBody = "q812\r\nA50,50,0,3,1,1,N,\"velnor\"\r\n\x00\xFF\x1BP1\r\n"s;
constexpr auto kArrival = std::chrono::seconds(30);
// A wait bounded by VELNOR_CUPS_TIMEOUT=1 ends within this (the bound, the time a blocked wait
// takes to notice it, and a busy machine's slack).
constexpr auto kOneSecondBoundEnds = std::chrono::seconds(8);

std::chrono::steady_clock::duration time_of(const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

class CupsQueueTest : public RealPortTest {
 protected:
  static void SetUpTestSuite() {
    daemon_ = std::make_unique<CupsDaemon>();
    if (!daemon_->start(&unavailable_)) {
      daemon_.reset();
      return;
    }
    printer_ = std::make_unique<LoopbackPrinter>();
    bulk_printer_ = std::make_unique<LoopbackPrinter>(LoopbackPrinter::Behaviour::kKeepsOnlyCount);
    // "label" prints to the listener, "bulk" to one that only counts (so that it does not grow
    // this process's heap), "closed" refuses jobs, "held" keeps them queued; "toggle" and
    // "stalled" are for the tests that change the queue or the daemon.
    if (!daemon_->add_raw_queue("label", printer_->uri()) ||
        !daemon_->add_raw_queue("toggle", printer_->uri()) ||
        !daemon_->add_raw_queue("stalled", printer_->uri()) ||
        !daemon_->add_raw_queue("bulk", bulk_printer_->uri()) ||
        !daemon_->add_raw_queue("closed", printer_->uri()) || !daemon_->reject_jobs("closed") ||
        !daemon_->add_raw_queue("held", printer_->uri()) || !daemon_->stop_printing("held")) {
      setup_failure_ = "cannot set up the queues: " + daemon_->error_log();
    }
  }
  static void TearDownTestSuite() {
    daemon_.reset();
    printer_.reset();
    bulk_printer_.reset();
  }
  void SetUp() override {
    RealPortTest::SetUp();
    if (daemon_ == nullptr) GTEST_SKIP() << "no private CUPS daemon: " << unavailable_;
    ASSERT_TRUE(setup_failure_.empty()) << setup_failure_;
  }

  static std::unique_ptr<CupsDaemon> daemon_;
  static std::unique_ptr<LoopbackPrinter> printer_;
  static std::unique_ptr<LoopbackPrinter> bulk_printer_;
  static std::string unavailable_;
  static std::string setup_failure_;
};

std::unique_ptr<CupsDaemon> CupsQueueTest::daemon_;
std::unique_ptr<LoopbackPrinter> CupsQueueTest::printer_;
std::unique_ptr<LoopbackPrinter> CupsQueueTest::bulk_printer_;
std::string CupsQueueTest::unavailable_;
std::string CupsQueueTest::setup_failure_;

TEST_F(CupsQueueTest, LabelsArriveByteForByte) {
  ASSERT_EQ(OpenPort("label"), 0);
  ASSERT_EQ(print_label(kLabelBody), 0);
  ASSERT_EQ(print_label(""), 0);
  ASSERT_TRUE(printer_->wait_for(2, kArrival)) << daemon_->error_log();
  const std::vector<std::string> documents = printer_->documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(escaped(documents[0]), escaped("N\r\n" + kLabelBody));
  EXPECT_EQ(escaped(documents[1]), escaped("N\r\n"));
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(CupsQueueTest, AJobIsTitledAndRaw) {
  ASSERT_EQ(OpenPort("held"), 0);
  ASSERT_EQ(print_label(kLabelBody), 0);
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
  ASSERT_NE(http, nullptr);
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(http, &jobs, "held", 0, CUPS_WHICHJOBS_ACTIVE);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(jobs[0].title, "My PrintJob");
  EXPECT_STREQ(jobs[0].format, CUPS_FORMAT_RAW);
  EXPECT_EQ(jobs[0].size, 1);  // kilobytes, rounded up
  cupsFreeJobs(count, jobs);
  httpClose(http);
}

TEST_F(CupsQueueTest, UnknownQueueFailsTheOpening) {
  for (const char* name : {"no-such-queue", "", "label/no-such-instance"}) {
    SCOPED_TRACE(name);
    boxes_.clear();
    EXPECT_EQ(OpenPort(name), VLN_E_PRINTER_OPEN_FAILED);
    EXPECT_EQ(boxes_.shown(), (std::vector<int>{3, 2}));
  }
}

TEST_F(CupsQueueTest, QueueThatRejectsJobsFailsTheStart) {
  const std::size_t before = printer_->document_count();
  ASSERT_EQ(OpenPort("closed"), 0);
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(printer_->document_count(), before);
}

TEST_F(CupsQueueTest, QueueThatRejectsJobsLogsTheServersReason) {
  const std::string log_file = dir_.file("velnor.log");
  ScopedEnvironment log("VELNOR_LOG", log_file.c_str());
  ASSERT_EQ(OpenPort("closed"), 0);
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(read_file(log_file),
            "velnor: VLN_WritePrinter: -2896: create a job on closed: "
            "Destination \"closed\" is not accepting jobs.\n");
}

TEST_F(CupsQueueTest, AFailedJobDoesNotSpoilTheNext) {
  ASSERT_EQ(OpenPort("toggle"), 0);
  ASSERT_TRUE(daemon_->reject_jobs("toggle"));
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  ASSERT_TRUE(daemon_->accept_jobs("toggle"));
  const std::size_t before = printer_->document_count();
  ASSERT_EQ(print_label(kLabelBody), 0);
  ASSERT_TRUE(printer_->wait_for(before + 1, kArrival)) << daemon_->error_log();
  EXPECT_EQ(escaped(printer_->documents().back()), escaped("N\r\n" + kLabelBody));
}

// A server that takes connections and answers nothing holds no call past its bound: not the
// opening's lookup, not a submission to a daemon that stopped after the opening.
TEST_F(CupsQueueTest, AServerThatStopsAnsweringFailsTheCallWithinItsBound) {
  ScopedEnvironment bound("VELNOR_CUPS_TIMEOUT", "1");
  ASSERT_EQ(OpenPort("stalled"), 0);
  daemon_->pause();
  int result = 0;
  EXPECT_LT(time_of([&] { result = print_label(kLabelBody); }), kOneSecondBoundEnds);
  EXPECT_EQ(result, VLN_E_START_DOC_REFUSED);
  daemon_->resume();
  ClosePort();

  const std::string silent_path = dir_.file("silent.sock");
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(silent_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, silent_path.c_str(), silent_path.size() + 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  cupsSetServer(silent_path.c_str());
  EXPECT_LT(time_of([&] { result = OpenPort("label"); }), kOneSecondBoundEnds);
  EXPECT_EQ(result, VLN_E_PRINTER_OPEN_FAILED);
  cupsSetServer(nullptr);  // back to CUPS_SERVER, the private daemon
  ::close(silent);
}

TEST_F(CupsQueueTest, ThousandLabelsArriveAndLeaveNothingBehind) {
  constexpr std::size_t kWarmUp = 20;
  constexpr std::size_t kLabels = 1000;
  // libcups keeps caches (strings, arrays) that settle after a few jobs and then wander by a few
  // KiB; a leak of even 16 bytes a label would show above this bound.
  constexpr std::size_t kHeapWander = 16 * 1024;
  ASSERT_EQ(OpenPort("bulk"), 0);
  for (std::size_t i = 0; i < kWarmUp; ++i) ASSERT_EQ(print_label(kLabelBody), 0);
  ClosePort();
  // The loopback printer runs in this process: its connections from the daemon count among the
  // descriptors, so both counts are taken with no job on its way.
  ASSERT_TRUE(bulk_printer_->wait_for(kWarmUp, std::chrono::seconds(60))) << daemon_->error_log();
  const std::size_t descriptors = open_descriptor_count();
  const std::size_t heap = heap_in_use();
  ASSERT_EQ(OpenPort("bulk"), 0);
  for (std::size_t i = 0; i < kLabels; ++i) ASSERT_EQ(print_label(kLabelBody), 0) << "label " << i;
  ClosePort();
  ASSERT_TRUE(bulk_printer_->wait_for(kWarmUp + kLabels, std::chrono::seconds(120)))
      << daemon_->error_log();
  // The printer may still be closing the daemon's last connection: give it a moment. A leak
  // would add a descriptor a label and never settle.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (open_descriptor_count() > descriptors && std::chrono::steady_clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(open_descriptor_count(), descriptors);
  EXPECT_LE(heap_in_use(), heap + kHeapWander);
  EXPECT_EQ(bulk_printer_->byte_count(), (kWarmUp + kLabels) * (3 + kLabelBody.size()));
}

}  // namespace
}  // namespace velnor::testing
