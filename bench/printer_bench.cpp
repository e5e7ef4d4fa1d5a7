// Labels to real printers, each against a floor doing the same work in the same run: the sample
// label through socket:// to a loopback listener against hand-written formatting and sending of
// the same bytes (with the same wait for the printer's close); the peak memory of submitting a
// label with a 256 MiB graphic against a small one; and labels through the queue of a private
// CUPS daemon against the bare libcups job calls.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/files.h"
#include "support/posix/cups_daemon.h"
#include "support/posix/loopback_printer.h"
#include "support/posix/host_process.h"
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

// The sample label, built by the command functions (its TrueType line left out: that has a
// benchmark of its own) and printed.
int library_label() {
  int failed = VLN_ClearBuffer();
  failed |= VLN_SetLabelWidth(812);
  failed |= VLN_SetLabelHeight(609, 24);
  failed |= VLN_SetDarkness(10);
  failed |= VLN_SetPrintSpeed(4);
  failed |= VLN_DrawRectangle(10, 10, 3, 800, 598);
  failed |= VLN_DrawText(30, 30, 0, 'A', 1, 1, 'N', "FROM: Velnor Labels, Dock 4");
  failed |= VLN_DrawText(30, 70, 0, 'A', 2, 2, 'N', "SHIP TO: J. Smith");
  failed |= VLN_DrawText(30, 130, 0, 'A', 1, 1, 'N', "12 Harbour Road, Porttown");
  failed |= VLN_DrawLineOr(10, 170, 790, 3);
  failed |= VLN_DrawText(30, 190, 0, 3, 1, 1, 'N', "ORDER 2026-0042");
  failed |= VLN_DrawText(560, 190, 0, 4, 1, 1, 'R', " 1.2 KG ");
  failed |= VLN_DrawBarcode(30, 240, 0, "1", 2, 4, 120, 'B', "SHP0042000123");
  failed |= VLN_DrawLineXor(10, 400, 790, 3);
  failed |= VLN_DrawBar2D_Pdf417(30, 420, 500, 160, 3, 0, 2, 6, 0, 0, 0, 0,
                                 "SHP0042000123|J. Smith|12 Harbour Road|Porttown|1.2KG");
  failed |= VLN_DefineCounter(0, 4, 'R', "+1", "Parcel number");
  failed |= VLN_DrawText(600, 440, 0, 3, 2, 2, 'N', "BOX");
  return failed | VLN_PrintLabel(1, 1);
}

// The floor formats the same bytes by hand into one buffer.
std::size_t floor_label(char* out, std::size_t size) {
  std::size_t n = 0;
  auto put = [&](int count) { n += count > 0 ? static_cast<std::size_t>(count) : 0; };
  put(std::snprintf(out + n, size - n, "N\r\nq%d\r\nQ%d,%d\r\nH%d\r\nS%d\r\n", 812, 609, 24, 10,
                    4));
  put(std::snprintf(out + n, size - n, "X%d,%d,%d,%d,%d\r\n", 10, 10, 3, 800, 598));
  const char* text = "T%d,%d,%d,%c,%d,%d,%c,\"%s\"\r\n";
  put(std::snprintf(out + n, size - n, text, 30, 30, 0, 'A', 1, 1, 'N',
                    "FROM: Velnor Labels, Dock 4"));
  put(std::snprintf(out + n, size - n, text, 30, 70, 0, 'A', 2, 2, 'N', "SHIP TO: J. Smith"));
  put(std::snprintf(out + n, size - n, text, 30, 130, 0, 'A', 1, 1, 'N',
                    "12 Harbour Road, Porttown"));
  put(std::snprintf(out + n, size - n, "LE%d,%d,%d,%d\r\n", 10, 170, 790, 3));
  const char* font_text = "T%d,%d,%d,%d,%d,%d,%c,\"%s\"\r\n";
  put(std::snprintf(out + n, size - n, font_text, 30, 190, 0, 3, 1, 1, 'N', "ORDER 2026-0042"));
  put(std::snprintf(out + n, size - n, font_text, 560, 190, 0, 4, 1, 1, 'R', " 1.2 KG "));
  put(std::snprintf(out + n, size - n, "B%d,%d,%d,%s,%d,%d,%d,%c,\"%s\"\r\n", 30, 240, 0, "1", 2, 4,
                    120, 'B', "SHP0042000123"));
  put(std::snprintf(out + n, size - n, "LE%d,%d,%d,%d\r\n", 10, 400, 790, 3));
  put(std::snprintf(out + n, size - n, "b%d,%d,P,%d,%d,s%d,c%d,x%d,y%d,r%d,l%d,t%d,o%d,\"%s\"\r\n",
                    30, 420, 500, 160, 3, 0, 2, 6, 0, 0, 0, 0,
                    "SHP0042000123|J. Smith|12 Harbour Road|Porttown|1.2KG"));
  put(std::snprintf(out + n, size - n, "C%d,%d,%c,%s\r\n,\"%s\"\r\n\r\n", 0, 4, 'R', "+1",
                    "Parcel number"));
  put(std::snprintf(out + n, size - n, font_text, 600, 440, 0, 3, 2, 2, 'N', "BOX"));
  put(std::snprintf(out + n, size - n, "W%d,%d\r\n", 1, 1));
  return n;
}

// The floor's sending, as the library sends to socket://: connect, send, half-close, wait for
// the printer to close its side (so that an unread reply cannot reset the connection), close.
void bare_send(int port, const char* bytes, std::size_t size) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  if (::send(fd, bytes, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
  ::shutdown(fd, SHUT_WR);
  char discard[512];
  while (::read(fd, discard, sizeof discard) > 0) {
  }
  ::close(fd);
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
      bytes.append(chunk, got);
    }
    std::fclose(file);
  }
  return bytes;
}

void BM_SocketLabelAgainstHandWrittenFloor(benchmark::State& state) {
  InTempDirectory directory;
  LoopbackPrinter printer(LoopbackPrinter::Behaviour::kKeepsOnlyCount);
  if (OpenPort(printer.uri().c_str()) != 0) {
    state.SkipWithError("cannot open the socket printer");
    return;
  }
  char floor_bytes[4096];
  const std::size_t floor_size = floor_label(floor_bytes, sizeof floor_bytes);
  if (library_label() != 0 ||
      read_whole(directory.spool_path()) != std::string(floor_bytes, floor_size)) {
    state.SkipWithError("the floor's bytes are not the library's");
    return;
  }
  double library_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (library_label() != 0) {
      state.SkipWithError("a label failed");
      break;
    }
    const auto t1 = Clock::now();
    char bytes[4096];
    const std::size_t size = floor_label(bytes, sizeof bytes);
    bare_send(printer.port(), bytes, size);
    const auto t2 = Clock::now();
    library_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto labels = static_cast<double>(state.iterations());
  if (!printer.wait_for(2 * state.iterations() + 1, std::chrono::seconds(30)) ||
      printer.byte_count() != (2 * state.iterations() + 1) * floor_size) {
    state.SkipWithError("labels went missing");
  }
  state.counters["label/s"] = labels / library_seconds;
  state.counters["floor/s"] = labels / floor_seconds;
  state.counters["label/floor"] = library_seconds / floor_seconds;
}
BENCHMARK(BM_SocketLabelAgainstHandWrittenFloor)->Unit(benchmark::kMicrosecond);

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* field) {
  long value = -1;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
        value = std::atol(line + length + 1);
      }
    }
    std::fclose(status);
  }
  return value;
}

// How far the resident set rises above where it was while the label is submitted: the kernel's
// peak is reset just before VLN_WritePrinter and read just after it.
long submission_peak_kib() {
  if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const long before = status_kib("VmRSS");
  if (VLN_WritePrinter() != 0) return -1;
  return status_kib("VmHWM") - before;
}

// Peak memory of submitting a label that holds a 256 MiB graphic, against a small label, both
// through socket:// to a listener that only counts.
void BM_LargeLabelMemory(benchmark::State& state) {
  constexpr int kSide = 16384;
  InTempDirectory directory;
  LoopbackPrinter printer(LoopbackPrinter::Behaviour::kKeepsOnlyCount);
  if (OpenPort(printer.uri().c_str()) != 0) {
    state.SkipWithError("cannot open the socket printer");
    return;
  }
  std::vector<char> image(static_cast<std::size_t>(kSide) * kSide, 'x');
  long small_kib = 0;
  long large_kib = 0;
  std::size_t labels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (VLN_ClearBuffer() != 0 || VLN_DrawText(1, 1, 0, 3, 1, 1, 'N', "small") != 0) {
      state.SkipWithError("the small label failed");
      break;
    }
    small_kib = std::max(small_kib, submission_peak_kib());
    if (VLN_ClearBuffer() != 0 || VLN_DrawBinGraphics(0, 0, kSide, kSide, image.data()) != 0) {
      state.SkipWithError("the large label failed");
      break;
    }
    state.ResumeTiming();
    large_kib = std::max(large_kib, submission_peak_kib());
    labels += 2;
  }
  if (!printer.wait_for(labels, std::chrono::seconds(60))) state.SkipWithError("labels missing");
  VLN_ClearBuffer();  // the 256 MiB spool file goes
  state.counters["small_peak_KiB"] = static_cast<double>(small_kib);
  state.counters["large_peak_KiB"] = static_cast<double>(large_kib);
  state.counters["large-small_KiB"] = static_cast<double>(large_kib - small_kib);
}
BENCHMARK(BM_LargeLabelMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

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

// One iteration is a batch of labels, each through the library and then through the floor, each
// submission timed as the host is held, then until the listener has them all.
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
    // One label of each in turn, so that both meet the daemon in the same state.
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
      const auto between = Clock::now();
      if (!floor.submit(label)) {
        state.SkipWithError("a floor job failed");
        return;
      }
      library_seconds += std::chrono::duration<double>(between - before).count();
      floor_seconds += std::chrono::duration<double>(Clock::now() - between).count();
    }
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
