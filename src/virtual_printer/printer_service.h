// The virtual printer's pieces wired together: the network side, the job queue, the printer's
// thread and the store, started and stopped in the order that loses no job accepted.
#ifndef VELNOR_VIRTUAL_PRINTER_PRINTER_SERVICE_H_
#define VELNOR_VIRTUAL_PRINTER_PRINTER_SERVICE_H_

#include <string>
#include <vector>

#include "job_queue.h"
#include "label_store.h"
#include "listen_address.h"
#include "tcp_listener.h"
#include "virtual_printer.h"

namespace velnor::virtual_printer {

class PrinterService {
 public:
  PrinterService(const ListenerLimits& listener_limits, const StoreLimits& store_limits,
                 PrinterOptions printer_options);
  ~PrinterService();
  PrinterService(const PrinterService&) = delete;
  PrinterService& operator=(const PrinterService&) = delete;

  // Makes the printer and binds the address; false with a message when either fails.
  bool bind(const ListenAddress& address, std::string* error);
  // Makes the printer alone, with no raw TCP port: jobs come only through submit.
  bool create(std::string* error);
  void start();
  // Stops taking jobs and waits until every job received is printed, those still arriving
  // with what they received. Idempotent.
  void finish();
  // Stops at once: connections close, the job being printed stops before its next piece, and
  // the jobs not printed whole are kept as files in the out directory, when there is one.
  // Returns them, oldest first. Idempotent.
  std::vector<UnprintedJob> stop();

  // This printer's stored state given into another printer; false when it stayed busy.
  bool copy_state_into(preview::Printer& into, std::chrono::milliseconds wait) {
    return printer_.copy_state_into(into, wait);
  }
  // Queues a job made on this machine (the studio's batches) behind the others, within the
  // bytes jobs not yet printed may hold; its id, or 0 with a message.
  unsigned submit(std::string bytes, const std::string& source, std::string* error);

  // The address bound, with the port the system chose for port 0.
  std::string address() const { return listener_.address(); }
  int port() const;
  LabelStore& store() { return store_; }
  const OutDirectory& out() const { return printer_.out(); }

 private:
  UnprintedJob keep(const Job& job, std::string why);

  std::size_t max_pending_bytes_;
  LabelStore store_;
  JobQueue queue_;
  TcpListener listener_;
  VirtualPrinter printer_;
  bool started_ = false;
  bool listener_bound_ = false;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_PRINTER_SERVICE_H_
