// The one long-lived printer behind the network side: it takes the jobs in the order they
// arrived whole and feeds each to a preview printer, so stored graphics, forms, label size and
// counters persist from job to job, and hands every label, action and diagnostic to the store
// (and, when asked, to files) as soon as the printer makes it.
#ifndef VELNOR_VIRTUAL_PRINTER_VIRTUAL_PRINTER_H_
#define VELNOR_VIRTUAL_PRINTER_VIRTUAL_PRINTER_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "job_queue.h"
#include "label_store.h"
#include "out_directory.h"
#include "preview/printer.h"

namespace velnor::virtual_printer {

struct PrinterOptions {
  int dpi = 203;
  int width_dots = 0;   // 0: the default width of the resolution
  std::string out_dir;  // when set, DIR/JOB-LABEL.png and DIR/JOB.prn are written too
  OutLimits out_limits;
  preview::JobLimits job_limits;  // what one job may cost at most
};

class VirtualPrinter {
 public:
  VirtualPrinter(JobQueue& queue, LabelStore& store, PrinterOptions options);
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // Makes the printer and opens the out directory; false with a message when either fails.
  bool create(std::string* error);
  void start();
  // Stops the job being printed before its next piece and prints no other; returns at once.
  void cancel();
  // Waits until the queue is closed (or the printer cancelled) and the job in hand is done.
  void join();
  // The job cancelled in its middle (id 0 when none was), with its bytes kept as a file when
  // there is an out directory.
  const UnprintedJob& cut_short() const { return cut_short_; }

  // Gives into this printer's stored graphics, forms, counters, variables and label setup,
  // taken between two pieces of the job being printed; false when the printer stayed busy
  // within a piece for longer than wait. The printer itself is left as it is.
  bool copy_state_into(preview::Printer& into, std::chrono::milliseconds wait);

  // Writes a job's bytes as DIR/ID.prn when an out directory is set; the file's path, or empty
  // with *why_not when there is none or it could not be written.
  std::string keep_job_file(const Job& job, std::string* why_not);
  const OutDirectory& out() const { return out_; }

 private:
  void run();
  void print(Job& job);
  // Moves what the printer made so far to the store; labels_done counts the job's labels.
  // Before the job's end, the diagnostics that wait for the label being composed stay with the
  // printer until it prints.
  void drain(const Job& job, unsigned* labels_done, bool job_ended);
  void publish_state();
  // Writes DIR/name; a file refused for the directory's bounds is said once on its job.
  bool write_file(unsigned job, const std::string& name, const std::string& bytes,
                  std::string* why_not);

  JobQueue& queue_;
  LabelStore& store_;
  PrinterOptions options_;
  std::unique_ptr<preview::Printer> printer_;
  // Held while the printer's thread works on printer_, so that a copy sees whole pieces.
  std::timed_mutex printer_mutex_;
  std::atomic<bool> cancelled_{false};
  UnprintedJob cut_short_;
  OutDirectory out_;
  unsigned out_full_job_ = 0;  // the last job told that the out directory is full
  std::thread thread_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_VIRTUAL_PRINTER_H_
