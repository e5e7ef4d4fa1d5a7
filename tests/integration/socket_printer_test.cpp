// Network printers on raw TCP, played by a loopback listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/posix/loopback_printer.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using namespace std::string_literals;

using Behaviour = LoopbackPrinter::Behaviour;
using Clock = std::chrono::steady_clock;

// Commands as a host writes them, with bytes no text filter would leave alone.
const std::string kLabelBody = "q812\r\nA50,50,0,3,1,1,N,\"velnor\"\r\n\x00\xFF\x1BP1\r\n"s;

class SocketPrinterTest : public RealPortTest {};

TEST_F(SocketPrinterTest, EachLabelArrivesWholeOnAConnectionOfItsOwn) {
  LoopbackPrinter printer;
  ASSERT_EQ(OpenPort(printer.uri().c_str()), 0);
  ASSERT_EQ(print_label(kLabelBody), 0);
  ASSERT_EQ(print_label(""), 0);
  ASSERT_TRUE(printer.wait_for(2, std::chrono::seconds(10)));
  const std::vector<std::string> documents = printer.documents();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(escaped(documents[0]), escaped("N\r\n" + kLabelBody));
  EXPECT_EQ(escaped(documents[1]), escaped("N\r\n"));
  EXPECT_TRUE(boxes_.shown().empty());
}

// A host name is looked up (on a thread of the lookup's own, bounded by the connect time-out).
TEST_F(SocketPrinterTest, HostNamesAreLookedUp) {
  LoopbackPrinter printer;
  ASSERT_EQ(OpenPort(("socket://localhost:" + std::to_string(printer.port())).c_str()), 0);
  ASSERT_EQ(print_label(kLabelBody), 0);
  ASSERT_TRUE(printer.wait_for(1, std::chrono::seconds(10)));
  EXPECT_EQ(escaped(printer.documents().at(0)), escaped("N\r\n" + kLabelBody));
}

TEST_F(SocketPrinterTest, NamesThatDoNotParseFailTheOpening) {
  for (const char* name :
       {"socket://", "socket://:9100", "socket://127.0.0.1:", "socket://127.0.0.1:0",
        "socket://127.0.0.1:65536", "socket://127.0.0.1:91x", "socket://[::1", "socket://[::1]x",
        "socket://127.0.0.1?timeout=0", "socket://127.0.0.1?timeout=x", "socket://127.0.0.1?t=1"}) {
    SCOPED_TRACE(name);
    boxes_.clear();
    EXPECT_EQ(OpenPort(name), VLN_E_PRINTER_OPEN_FAILED);
    EXPECT_EQ(boxes_.shown(), (std::vector<int>{3, 2}));
  }
}

// Opening connects nowhere: the connection belongs to the document.
TEST_F(SocketPrinterTest, WellFormedNamesOpenWithoutConnecting) {
  for (const char* name : {"socket://127.0.0.1", "socket://[::1]:9100",
                           "socket://label-printer.invalid:9101?timeout=5"}) {
    SCOPED_TRACE(name);
    const std::size_t descriptors = open_descriptor_count();
    ASSERT_EQ(OpenPort(name), 0);
    EXPECT_EQ(open_descriptor_count(), descriptors);
    ClosePort();
  }
}

TEST_F(SocketPrinterTest, PrinterThatIsDownFailsTheStartAndThePortGoesOn) {
  const std::string name = "socket://127.0.0.1:" + std::to_string(closed_loopback_port());
  const std::size_t descriptors = open_descriptor_count();
  ASSERT_EQ(OpenPort(name.c_str()), 0);
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_EQ(VLN_ClearBuffer(), 0);
  ClosePort();
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

// The listen queue is full, so the printer never answers the connection.
TEST_F(SocketPrinterTest, PrinterThatNeverAnswersFailsTheStartAfterTheTimeOut) {
  int port = 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> fillers;
  const std::string name = "socket://127.0.0.1:" + std::to_string(port);
  // Fill the queue: connections beyond its length stay unanswered.
  for (int i = 0; i < 4; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  ASSERT_EQ(OpenPort((name + "?timeout=1").c_str()), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(print_label(kLabelBody), VLN_E_START_DOC_REFUSED);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  for (int filler : fillers) ::close(filler);
  ::close(listener);
}

TEST_F(SocketPrinterTest, PrinterThatStopsReadingFailsTheBytesAfterTheTimeOut) {
  const std::size_t descriptors = open_descriptor_count();
  {
    LoopbackPrinter printer(Behaviour::kStopsReading);
    ASSERT_EQ(OpenPort((printer.uri() + "?timeout=1").c_str()), 0);
    // Far more than the socket buffers on both sides hold.
    const std::string big(32 << 20, 'x');
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(print_label(big), VLN_E_WRITE_REFUSED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    ClosePort();
  }
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

// The label is delivered; the wait for the printer to close its side is bounded.
TEST_F(SocketPrinterTest, PrinterThatKeepsTheConnectionOpenGetsTheLabel) {
  LoopbackPrinter printer(Behaviour::kKeepsOpen);
  ASSERT_EQ(OpenPort((printer.uri() + "?timeout=1").c_str()), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(print_label(kLabelBody), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(printer.wait_for(1, std::chrono::seconds(10)));
  EXPECT_EQ(escaped(printer.documents().at(0)), escaped("N\r\n" + kLabelBody));
}

// A printer that sends a byte now and then and never closes does not extend the wait: one
// deadline bounds the document, and the label, taken whole, is printed.
TEST_F(SocketPrinterTest, PrinterThatTricklesBytesIsBoundByOneDeadline) {
  LoopbackPrinter printer(Behaviour::kTrickles);
  ASSERT_EQ(OpenPort((printer.uri() + "?timeout=1").c_str()), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(print_label(kLabelBody), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(printer.wait_for(1, std::chrono::seconds(10)));
  EXPECT_EQ(escaped(printer.documents().at(0)), escaped("N\r\n" + kLabelBody));
}

// A label that fits the socket buffers but that the printer never took is not printed: its
// bytes are still unacknowledged when the deadline passes.
TEST_F(SocketPrinterTest, LabelThePrinterNeverTookFails) {
  for (const std::size_t size : {std::size_t{64} << 10, std::size_t{256} << 10}) {
    SCOPED_TRACE(size);
    LoopbackPrinter printer(Behaviour::kStopsReading);
    ASSERT_EQ(OpenPort((printer.uri() + "?timeout=1").c_str()), 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(print_label(std::string(size, 'x')), VLN_E_END_DOC_REFUSED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    ClosePort();
  }
}

TEST_F(SocketPrinterTest, ThousandLabelsArriveAndLeaveNothingBehind) {
  constexpr std::size_t kWarmUp = 20;
  constexpr std::size_t kLabels = 1000;
  // The C library's resolver keeps a little state of its own that may move by a few bytes; a
  // leak of one byte a label would show above this bound.
  constexpr std::size_t kHeapWander = 1000;
  LoopbackPrinter printer(Behaviour::kKeepsOnlyCount);
  ASSERT_EQ(OpenPort(printer.uri().c_str()), 0);
  for (std::size_t i = 0; i < kWarmUp; ++i) ASSERT_EQ(print_label(kLabelBody), 0);
  ClosePort();
  ASSERT_TRUE(printer.wait_for(kWarmUp, std::chrono::seconds(10)));
  const std::size_t descriptors = open_descriptor_count();
  const std::size_t heap = heap_in_use();
  ASSERT_EQ(OpenPort(printer.uri().c_str()), 0);
  for (std::size_t i = 0; i < kLabels; ++i) ASSERT_EQ(print_label(kLabelBody), 0) << "label " << i;
  ClosePort();
  EXPECT_EQ(open_descriptor_count(), descriptors);
  EXPECT_LE(heap_in_use(), heap + kHeapWander);
  ASSERT_TRUE(printer.wait_for(kWarmUp + kLabels, std::chrono::seconds(30)));
  EXPECT_EQ(printer.byte_count(), (kWarmUp + kLabels) * (3 + kLabelBody.size()));
}

}  // namespace
}  // namespace velnor::testing
