// A queue of the CUPS server that libcups is configured for (client.conf, CUPS_SERVER): each
// document is one raw job, streamed over a connection of its own that ends with the document.
#include <cups/cups.h>
#include <sys/socket.h>

#include <new>

#include "platform/posix/destination.h"
#include "platform/posix/failure_notes.h"

namespace velnor::platform::posix {
namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr double kIoTimeoutSeconds = 30.0;

// A server that stops answering fails the request instead of holding the host.
int give_up(http_t* /*http*/, void* /*data*/) { return 0; }

http_t* connect_to_server() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                              /*blocking=*/1, kConnectTimeoutMs, nullptr);
  if (http != nullptr) httpSetTimeout(http, kIoTimeoutSeconds, give_up, nullptr);
  if (http == nullptr) note_cups_failure("CUPS server", cupsServer());
  return http;
}

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

class CupsQueue : public Destination {
 public:
  explicit CupsQueue(cups_dest_t* dest) : dest_(dest) {}
  ~CupsQueue() override {
    abort_doc();
    cupsFreeDests(1, dest_);
  }

  bool start_doc(const DocInfo& doc) override {
    if (http_ != nullptr) return false;
    http_ = connect_to_server();
    if (http_ == nullptr) return false;
    job_ = cupsCreateJob(http_, dest_->name, doc.doc_name, dest_->num_options, dest_->options);
    if (job_ == 0) {
      note_cups_failure("create a job on", dest_->name);
      drop();
      return false;
    }
    // The bytes are the printer's own language: no filter may touch them.
    if (cupsStartDocument(http_, dest_->name, job_, doc.doc_name, CUPS_FORMAT_RAW,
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
    if (!succeeded(cupsFinishDocument(http_, dest_->name))) {
      note_cups_failure("finish the document on", dest_->name);
      abort_doc();
      return false;
    }
    drop();
    return true;
  }

  // Closing the connection ends the unfinished request; the job it created is then cancelled
  // over a fresh connection, so nothing is left waiting on the server.
  bool abort_doc() override {
    if (http_ == nullptr) return false;
    drop();
    if (job_ != 0) {
      if (http_t* http = connect_to_server()) {
        cupsCancelJob2(http, dest_->name, job_, /*purge=*/1);
        httpClose(http);
      }
    }
    job_ = 0;
    return true;
  }

 private:
  void drop() {
    httpClose(http_);
    http_ = nullptr;
  }

  cups_dest_t* dest_;
  http_t* http_ = nullptr;  // the connection of the document in progress
  int job_ = 0;
};

}  // namespace

std::unique_ptr<Destination> open_cups_queue(const char* name) {
  if (name[0] == '\0') return nullptr;  // libcups would take the empty name as the default
  http_t* http = connect_to_server();
  if (http == nullptr) return nullptr;
  cups_dest_t* dest = cupsGetNamedDest(http, name, nullptr);
  httpClose(http);
  if (dest == nullptr) {
    note_cups_failure("find the queue", name);
    return nullptr;
  }
  auto* queue = new (std::nothrow) CupsQueue(dest);
  if (queue == nullptr) cupsFreeDests(1, dest);
  return std::unique_ptr<Destination>(queue);
}

}  // namespace velnor::platform::posix
