// Labels per second to real printers: through socket:// to a loopback listener, side by side in
// the same run with the floor (the same bytes over a fresh loopback connection by a bare socket
// loop), and through the queue of a private CUPS daemon that feeds a loopback listener.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "support/posix/cups_daemon.h"
#include "support/posix/loopback_printer.h"
#include "support/port_fixture.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace {

using velnor::testing::LoopbackPrinter;
using Clock = std::chrono::steady_clock;

const std::string kLabelBody =
    "q812\r\nQ1218,24\r\nA50,50,0,3,1,1,N,\"velnor\"\r\nB50,100,0,1,2,4,80,B,\"0123456789\"\r\n"
    "LO50,200,700,4\r\nP1\r\n";

// The spool file lives in the current directory: a directory of its own for the run.
class InTempDirectory {
 public:
  InTempDirectory() {
    char* previous = ::getcwd(nullptr, 0);
    previous_ = previous;
    std::free(previous);
    if (::chdir(dir_.path().c_str()) != 0) std::abort();
  }
  ~InTempDirectory() {
    ClosePort();
    if (::chdir(previous_.c_str()) != 0) std::abort();
  }
  std::string spool_path() const { return dir_.file("velnortemp.prn"); }

 private:
  velnor::testing::TempDir dir_;
  std::string previous_;
};

// The floor: connect, send, close. With wait_for_close, the loop also half-closes and waits
// for the listener to close its side before closing, as the library does so that a printer's
// unread reply cannot reset the connection.
void bare_send(int port, const std::string& bytes, bool wait_for_close) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  if (wait_for_close) {
    ::shutdown(fd, SHUT_WR);
    char discard[512];
    while (::read(fd, discard, sizeof discard) > 0) {
    }
  }
  ::close(fd);
}

void BM_SocketPrinterAgainstBareLoop(benchmark::State& state) {
  InTempDirectory directory;
  LoopbackPrinter printer(LoopbackPrinter::Behaviour::kKeepsOnlyCount);
  if (OpenPort(printer.uri().c_str()) != 0) {
    state.SkipWithError("cannot open the socket printer");
    return;
  }
  const std::string label = "N\r\n" + kLabelBody;
  double spool_seconds = 0;
  double submit_seconds = 0;
  double floor_seconds = 0;
  double closing_floor_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (velnor::testing::submit_label(directory.spool_path(), kLabelBody, /*submit=*/false) != 0) {
      state.SkipWithError("a label could not be spooled");
      break;
    }
    const auto t1 = Clock::now();
    if (VLN_WritePrinter() != 0) {
      state.SkipWithError("a label failed");
      break;
    }
    const auto t2 = Clock::now();
    bare_send(printer.port(), label, /*wait_for_close=*/false);
    const auto t3 = Clock::now();
    bare_send(printer.port(), label, /*wait_for_close=*/true);
    const auto t4 = Clock::now();
    spool_seconds += std::chrono::duration<double>(t1 - t0).count();
    submit_seconds += std::chrono::duration<double>(t2 - t1).count();
    floor_seconds += std::chrono::duration<double>(t3 - t2).count();
    closing_floor_seconds += std::chrono::duration<double>(t4 - t3).count();
  }
  const auto labels = static_cast<double>(state.iterations());
  printer.wait_for(3 * state.iterations(), std::chrono::seconds(30));
  // The whole label: spool file written and submitted.
  state.counters["label/s"] = labels / (spool_seconds + submit_seconds);
  // VLN_WritePrinter alone: reading the spool file back and sending it.
  state.counters["submit/s"] = labels / submit_seconds;
  state.counters["floor/s"] = labels / floor_seconds;
  state.counters["submit/floor"] = submit_seconds / floor_seconds;
  state.counters["label/floor"] = (spool_seconds + submit_seconds) / floor_seconds;
  state.counters["submit/closing_floor"] = submit_seconds / closing_floor_seconds;
}
BENCHMARK(BM_SocketPrinterAgainstBareLoop)->Unit(benchmark::kMicrosecond);

// One iteration is a batch of labels, timed from the first submission until the listener has
// received the last one.
void BM_CupsQueue(benchmark::State& state) {
  constexpr int kBatch = 50;
  velnor::testing::CupsDaemon daemon;
  std::string why;
  if (!daemon.start(&why)) {
    state.SkipWithError(("no private CUPS daemon: " + why).c_str());
    return;
  }
  LoopbackPrinter printer(LoopbackPrinter::Behaviour::kKeepsOnlyCount);
  InTempDirectory directory;
  if (!daemon.add_raw_queue("bench", printer.uri()) || OpenPort("bench") != 0) {
    state.SkipWithError("cannot set up the queue");
    return;
  }
  std::size_t sent = 0;
  double submit_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (velnor::testing::submit_label(directory.spool_path(), kLabelBody) != 0) {
        state.SkipWithError("a label failed");
        return;
      }
    }
    const auto t1 = Clock::now();
    sent += kBatch;
    if (!printer.wait_for(sent, std::chrono::seconds(60))) {
      state.SkipWithError("labels did not arrive");
      return;
    }
    const auto t2 = Clock::now();
    submit_seconds += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(sent));
  state.counters["submitted_labels/s"] = static_cast<double>(sent) / submit_seconds;
}
BENCHMARK(BM_CupsQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
