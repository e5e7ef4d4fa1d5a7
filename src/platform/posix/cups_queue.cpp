// A queue of the CUPS server that libcups is configured for (client.conf, CUPS_SERVER): each
// document is one raw job, streamed over a connection of its own that ends with the document.
// The queue's attributes, which every job request needs, are fetched once when the queue is
// opened and reused; a failed job drops them so that the next one fetches them again.
#include <cups/cups.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/destination.h"
#include "platform/posix/failure_notes.h"

namespace velnor::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// One bound per call over all of its requests: the opening's lookup, or one document from its
// start to its end. libcups's own bound applies to each wait and adds up over the retries.
// VELNOR_CUPS_TIMEOUT (whole seconds, 1 to 3600) gives another.
constexpr long kDefaultCallSeconds = 30;
constexpr long kMaxCallSeconds = 3600;
// How often a blocked wait comes back to look at the deadline.
constexpr double kWaitSliceSeconds = 1.0;
// A job left behind by a failed document is cancelled within this, even past the deadline.
constexpr auto kCancelBound = std::chrono::seconds(2);

Clock::duration call_bound() {
  long seconds = kDefaultCallSeconds;
  if (const char* text = std::getenv("VELNOR_CUPS_TIMEOUT")) {
    char* end = nullptr;
    const long given = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && given >= 1 && given <= kMaxCallSeconds) seconds = given;
  }
  return std::chrono::seconds(seconds);
}

class Deadline {
 public:
  void start(Clock::duration bound) { end_ = Clock::now() + bound; }
  void extend_to_at_least(Clock::duration bound) {
    if (end_ < Clock::now() + bound) start(bound);
  }
  bool passed() const { return Clock::now() >= end_; }
  int remaining_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  Clock::time_point end_;
};

// libcups asks this each time a wait has lasted a slice: keep waiting until the deadline.
int before_deadline(http_t* /*http*/, void* data) {
  return static_cast<const Deadline*>(data)->passed() ? 0 : 1;
}

// The deadline must outlive the connection.
http_t* connect_to_server(Deadline* deadline) {
  const int bound_ms = deadline->remaining_ms();
  if (bound_ms == 0) return nullptr;
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                              /*blocking=*/1, bound_ms, nullptr);
  if (http != nullptr) httpSetTimeout(http, kWaitSliceSeconds, before_deadline, deadline);
  if (http == nullptr) note_cups_failure("CUPS server", cupsServer());
  return http;
}

// One small request about the queue over http, bound by its deadline. cupsGetNamedDest retries a
// failed lookup over libcups's default connection, which no deadline of ours reaches: after a
// server that did not answer this in time, it is not asked.
bool answered_in_time(http_t* http, const char* name, const Deadline& deadline) {
  const std::string queue(name, std::strcspn(name, "/"));  // an instance is the queue's
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", queue.c_str()) != HTTP_URI_STATUS_OK) {
    return true;  // nothing to ask: the lookup decides
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ippDelete(cupsDoRequest(http, request, "/"));  // takes the request
  return !deadline.passed();
}

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

class CupsQueue : public Destination {
 public:
  CupsQueue(cups_dest_t* dest, cups_dinfo_t* info) : dest_(dest), info_(info) {}
  ~CupsQueue() override {
    abort_doc();
    forget_info();
    cupsFreeDests(1, dest_);
  }

  bool start_doc(const DocInfo& doc) override {
    if (http_ != nullptr) return false;
    deadline_.start(call_bound());
    http_ = connect_to_server(&deadline_);
    if (http_ == nullptr) return false;
    if (info_ == nullptr) info_ = cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr ||
        !succeeded(cupsCreateDestJob(http_, dest_, info_, &job_, doc.doc_name, dest_->num_options,
                                     dest_->options)) ||
        job_ == 0) {
      note_cups_failure("create a job on", dest_->name);
      abort_doc();
      return false;
    }
    // The bytes are the printer's own language: no filter may touch them.
    if (cupsStartDestDocument(http_, dest_, info_, job_, doc.doc_name, CUPS_FORMAT_RAW,
                              /*num_options=*/0, /*options=*/nullptr,
                              /*last_document=*/1) != HTTP_STATUS_CONTINUE) {
      note_cups_failure("start the document on", dest_->name);
      abort_doc();
      return false;
    }
    return true;
  }

  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    *written = 0;
    if (http_ == nullptr) return false;
    // A write of no bytes would end the request body early.
    if (count > 0 && cupsWriteRequestData(http_, static_cast<const char*>(data), count) !=
                         HTTP_STATUS_CONTINUE) {
      note_cups_failure("send the document to", dest_->name);
      return false;
    }
    *written = count;
    return true;
  }

  bool end_doc() override {
    if (http_ == nullptr) return false;
    if (!succeeded(cupsFinishDestDocument(http_, dest_, info_))) {
      note_cups_failure("finish the document on", dest_->name);
      abort_doc();
      return false;
    }
    drop();
    job_ = 0;
    return true;
  }

  // Closing the connection ends the unfinished request; the job it created is then cancelled
  // over a fresh connection, so nothing is left waiting on the server.
  bool abort_doc() override {
    if (http_ == nullptr) return false;
    drop();
    if (job_ != 0) {
      deadline_.extend_to_at_least(kCancelBound);
      if (http_t* http = connect_to_server(&deadline_)) {
        cupsCancelJob2(http, dest_->name, job_, /*purge=*/1);
        httpClose(http);
      }
    }
    job_ = 0;
    forget_info();
    return true;
  }

 private:
  void drop() {
    httpClose(http_);
    http_ = nullptr;
  }
  void forget_info() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    info_ = nullptr;
  }

  cups_dest_t* dest_;
  cups_dinfo_t* info_;      // null until fetched, and after a failed job
  http_t* http_ = nullptr;  // the connection of the document in progress
  int job_ = 0;
  Deadline deadline_;  // of the document in progress
};

}  // namespace

std::unique_ptr<Destination> open_cups_queue(const char* name) {
  if (name[0] == '\0') return nullptr;  // libcups would take the empty name as the default
  Deadline deadline;
  deadline.start(call_bound());
  http_t* http = connect_to_server(&deadline);
  if (http == nullptr) return nullptr;
  if (!answered_in_time(http, name, deadline)) {
    note_cups_failure("look up the queue in time", name);
    httpClose(http);
    return nullptr;
  }
  cups_dest_t* dest = cupsGetNamedDest(http, name, nullptr);
  // Without the attributes now, the first document fetches them.
  cups_dinfo_t* info = dest != nullptr ? cupsCopyDestInfo(http, dest) : nullptr;
  httpClose(http);
  if (dest == nullptr) {
    note_cups_failure("find the queue", name);
    return nullptr;
  }
  auto* queue = new (std::nothrow) CupsQueue(dest, info);
  if (queue == nullptr) {
    if (info != nullptr) cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
  }
  return std::unique_ptr<Destination>(queue);
}

}  // namespace velnor::platform::posix
