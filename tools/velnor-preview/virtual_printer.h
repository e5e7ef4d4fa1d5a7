// The one long-lived printer behind the network side: it takes the jobs in arrival order, feeds
// each to a preview printer as its bytes arrive, so stored graphics, forms, label size and
// counters persist from job to job, and hands every label, action and diagnostic to the store
// (and, when asked, to files) as soon as the printer makes it.
#ifndef VELNOR_TOOLS_PREVIEW_VIRTUAL_PRINTER_H_
#define VELNOR_TOOLS_PREVIEW_VIRTUAL_PRINTER_H_

#include <string>
#include <thread>

#include "job_queue.h"
#include "label_store.h"
#include "velnor_preview.h"

namespace velnor::virtual_printer {

struct PrinterOptions {
  int dpi = 203;
  int width_dots = 0;   // 0: the default width of the resolution
  std::string out_dir;  // when set, DIR/JOB-LABEL.png and DIR/JOB.prn are written too
};

class VirtualPrinter {
 public:
  VirtualPrinter(JobQueue& queue, LabelStore& store, PrinterOptions options);
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // Makes the printer; false with a message when it cannot be made.
  bool create(std::string* error);
  void start();
  // Waits until the queue is closed and every job in it printed.
  void join();

 private:
  void run();
  void print(Job& job);
  // Moves what the printer made so far to the store; labels_done counts the job's labels.
  void drain(const Job& job, unsigned* labels_done);
  void publish_state();
  void write_file(const std::string& name, const std::string& bytes);

  JobQueue& queue_;
  LabelStore& store_;
  PrinterOptions options_;
  VlnpPrinter* printer_ = nullptr;
  std::thread thread_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_TOOLS_PREVIEW_VIRTUAL_PRINTER_H_
