// The preview's feed fuzzed through the virtual printer's network path: each input is a job and
// the chunking it is sent in (its first two bytes). What the printer makes of it must equal what
// the preview library makes of the same bytes fed whole, both having printed the same jobs
// before; anything else stops the run.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "printer_service.h"
#include "support/posix/loopback_printer.h"
#include "velnor_preview.h"

namespace {

namespace vp = velnor::virtual_printer;

// Both printers bound a job by its work alone: the two paths run at different speeds, so a
// bound on wall time would stop them at different places and the printers would part ways.
constexpr double kNoWallTime = 1e9;

struct Both {
  Both() : service({}, limits(), options()), direct(vlnp_create(203, 0)) {
    std::string error;
    if (direct == nullptr || !service.bind({"127.0.0.1", 0}, &error)) std::abort();
    VlnpJobLimits job_limits;
    if (vlnp_job_limits(direct, &job_limits) != 0) std::abort();
    job_limits.seconds = kNoWallTime;
    if (vlnp_set_job_limits(direct, &job_limits) != 0) std::abort();
    service.start();
  }
  static vp::StoreLimits limits() {
    vp::StoreLimits limits;
    limits.max_labels = 256;  // a short store keeps every look at it cheap
    return limits;
  }
  static vp::PrinterOptions options() {
    vp::PrinterOptions options;
    options.job_limits.seconds = kNoWallTime;
    return options;
  }
  vp::PrinterService service;
  VlnpPrinter* direct;
  unsigned long long jobs = 0;
};

// Made once and never destroyed: its threads run until the process ends.
Both& both() {
  static Both* instance = new Both;
  return *instance;
}

void send_in_chunks(int port, const std::string& job, unsigned seed) {
  const int fd = velnor::testing::connect_loopback(port);
  if (fd < 0) std::abort();
  // Each chunk leaves at once, as its own segment.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::minstd_rand random(seed);
  const std::size_t largest = seed % 512 + 1;
  for (std::size_t sent = 0; sent < job.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % largest, job.size() - sent);
    if (::send(fd, job.data() + sent, chunk, MSG_NOSIGNAL) != static_cast<ssize_t>(chunk)) {
      std::abort();
    }
    sent += chunk;
  }
  ::shutdown(fd, SHUT_WR);
  char discard[512];
  while (::read(fd, discard, sizeof discard) > 0) {
  }
  ::close(fd);
}

std::string place(unsigned long long offset, unsigned line, const std::string& message) {
  return std::to_string(line) + "@" + std::to_string(offset) + ": " + message;
}

[[noreturn]] void differs(const char* what, unsigned long long job) {
  std::fprintf(stderr, "job %llu: the network path gave other %s than a direct feed\n", job, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned seed = data[0] | (data[1] << 8);
  const std::string job(reinterpret_cast<const char*>(data + 2), size - 2);
  Both& b = both();
  send_in_chunks(b.service.port(), job, seed);
  const unsigned long long id = ++b.jobs;
  if (!b.service.store().wait_for_jobs_printed(id, std::chrono::minutes(1))) std::abort();

  vlnp_feed(b.direct, job.data(), job.size());
  vlnp_end_job(b.direct);
  std::vector<std::string> pngs;
  for (std::size_t i = 0; i < vlnp_label_count(b.direct); ++i) {
    unsigned char* png = nullptr;
    std::size_t length = 0;
    if (vlnp_label_png(b.direct, i, &png, &length) != 0) std::abort();
    pngs.emplace_back(reinterpret_cast<const char*>(png), length);
    vlnp_free(png);
  }
  std::vector<std::string> diagnostics;
  for (std::size_t i = 0; i < vlnp_diagnostic_count(b.direct); ++i) {
    VlnpDiagnostic diagnostic;
    if (vlnp_diagnostic(b.direct, i, &diagnostic) != 0) std::abort();
    diagnostics.push_back(place(diagnostic.offset, diagnostic.line, diagnostic.message));
  }
  vlnp_clear_output(b.direct);

  const vp::StoreSnapshot snapshot = b.service.store().snapshot();
  if (snapshot.jobs.empty() || snapshot.jobs.back().id != id) differs("jobs", id);
  const vp::StoredJob& served = snapshot.jobs.back();
  if (served.size != job.size() || !served.bytes || *served.bytes != job) differs("bytes", id);
  if (served.labels_printed != pngs.size()) differs("label counts", id);
  // Labels the store let go of and diagnostics beyond its bound cannot be compared.
  if (served.labels_kept == pngs.size()) {
    std::vector<std::string> served_pngs;
    for (const vp::StoredLabel& label : snapshot.labels) {
      if (label.job == id) served_pngs.push_back(*label.png);
    }
    if (served_pngs != pngs) differs("labels", id);
  }
  if (served.diagnostics_not_kept == 0) {
    std::vector<std::string> served_diagnostics;
    for (const vp::StoredDiagnostic& diagnostic : served.diagnostics) {
      served_diagnostics.push_back(place(diagnostic.offset, diagnostic.line, diagnostic.message));
    }
    if (served_diagnostics != diagnostics) differs("diagnostics", id);
  }
  return 0;
}
