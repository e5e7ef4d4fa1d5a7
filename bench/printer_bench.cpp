// Labels per second to real printers: through socket:// to a loopback listener, side by side in
// the same run with the floor (the same bytes over a fresh loopback connection by a bare socket
// loop), and through the queue of a private CUPS daemon that feeds a loopback listener.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "support/port_fixture.h"
#include "support/posix/cups_daemon.h"
#include "support/posix/loopback_printer.h"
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
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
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

// The CUPS floor: the bare libcups job calls for one document, with the queue's attributes
// fetched once, as the library does: a connection of its own, Create-Job, Send-Document with
// the bytes, the response, close.
class BareCupsJob {
 public:
  explicit BareCupsJob(const char* queue) {
    http_t* http = connect();
    dest_ = cupsGetNamedDest(http, queue, nullptr);
    if (dest_ != nullptr) info_ = cupsCopyDestInfo(http, dest_);
    httpClose(http);
  }
  ~BareCupsJob() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }
  bool ready() const { return info_ != nullptr; }

  bool submit(const std::string& bytes) {
    http_t* http = connect();
    if (http == nullptr) return false;
    int job = 0;
    const bool sent =
        cupsCreateDestJob(http, dest_, info_, &job, "My PrintJob", dest_->num_options,
                          dest_->options) <= IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsStartDestDocument(http, dest_, info_, job, "My PrintJob", CUPS_FORMAT_RAW, 0, nullptr,
                              1) == HTTP_STATUS_CONTINUE &&
        cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE &&
        cupsFinishDestDocument(http, dest_, info_) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    httpClose(http);
    return sent;
  }

 private:
  static http_t* connect() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                        nullptr);
  }
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
};

// One iteration is a batch of labels through the library and the same batch through the floor,
// each timed as the host is held (the submissions), then until the listener has them all.
void BM_CupsQueueAgainstBareCalls(benchmark::State& state) {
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
  BareCupsJob floor("bench");
  if (!floor.ready()) {
    state.SkipWithError("the floor cannot reach the queue");
    return;
  }
  const std::string label = "N\r\n" + kLabelBody;
  std::size_t sent = 0;
  double library_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (velnor::testing::submit_label(directory.spool_path(), kLabelBody, false) != 0) {
        state.SkipWithError("a label could not be spooled");
        return;
      }
      const auto before = Clock::now();
      if (VLN_WritePrinter() != 0) {
        state.SkipWithError("a label failed");
        return;
      }
      library_seconds += std::chrono::duration<double>(Clock::now() - before).count();
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!floor.submit(label)) {
        state.SkipWithError("a floor job failed");
        return;
      }
    }
    floor_seconds += std::chrono::duration<double>(Clock::now() - t1).count();
    sent += 2 * kBatch;
    if (!printer.wait_for(sent, std::chrono::seconds(60))) {
      state.SkipWithError("labels did not arrive");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  if (printer.byte_count() != sent * label.size()) state.SkipWithError("bytes went missing");
  const double labels = static_cast<double>(sent / 2);
  state.counters["submit/s"] = labels / library_seconds;
  state.counters["floor/s"] = labels / floor_seconds;
  state.counters["submit/floor"] = library_seconds / floor_seconds;
}
BENCHMARK(BM_CupsQueueAgainstBareCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
