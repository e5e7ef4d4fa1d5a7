// The virtual printer: it reads the printer's command language into the state a printer keeps
// and draws every label it prints. C++ callers use it directly; the C API sits on top of it.
#ifndef VELNOR_PREVIEW_PRINTER_H_
#define VELNOR_PREVIEW_PRINTER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "preview/records.h"

namespace velnor::preview {

class Machine;

class Printer {
 public:
  // dpi 203 or 300; width 0 takes the default (812 or 1218 dots), else 1 to 32767. Throws
  // std::invalid_argument for anything else.
  Printer(int dpi, int width);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Lowers (or raises) the bound on the labels gathered until clear_output, 256 MiB by default;
  // a host keeping few labels, or a fuzzer, sets less. Every byte a label keeps counts.
  void set_output_budget(std::size_t bytes);
  // Lowers (or raises) the bound on what the printer holds, 64 MiB by default: stored graphics,
  // forms, their names and the elements waiting in the image buffer together. What is stored
  // stays.
  void set_store_budget(std::size_t bytes);
  void set_job_limits(const JobLimits& limits);
  const JobLimits& job_limits() const;

  // Feeds bytes of the current job. Should an allocation fail (std::bad_alloc comes out), the
  // job is dropped from there on with a diagnostic, and the next job finds a ready printer.
  void feed(const void* data, std::size_t length);
  void end_job();
  // Stops the job being fed at its next command, with one diagnostic; what it printed stays.
  // Safe to call from any thread, also while feed runs; a job that starts later is not stopped.
  void cancel_job();
  // Whether cancel_job stopped the job being fed, even inside its last command; known until
  // end_job.
  bool job_cancelled() const;
  void clear_output();
  // While a job runs: a diagnostic raised as a label is composed names that label only once it
  // prints. The first settled_diagnostics() of diagnostics() already name theirs;
  // clear_settled_output drops them with the labels and actions and keeps the rest waiting, so
  // that a host taking the output in the middle of a job reports what it would at its end.
  std::size_t settled_diagnostics() const;
  void clear_settled_output();

  const std::vector<PrintedLabel>& labels() const;
  const std::vector<Diagnostic>& diagnostics() const;
  const std::vector<Action>& actions() const;
  // One line per command read ("job 1 line 3: T30,30,..."), kept only when asked for.
  void set_command_log(bool enabled);
  const std::vector<std::string>& command_log() const;

  // Kept only when asked for, up to kMaxDrawnElements until clear_output; those past it are
  // counted.
  void set_element_log(bool enabled);
  const std::vector<DrawnElement>& drawn_elements() const;
  std::size_t drawn_elements_not_kept() const;

  // Takes other's stored graphics, forms, counters, variables and label setup, as if this
  // printer had read the jobs that made them; other is left as it is.
  void copy_state_from(const Printer& other);

  std::vector<std::string> graphic_names() const;
  std::vector<std::string> form_names() const;
  std::size_t graphic_count() const;
  std::size_t form_count() const;
  int label_width() const;
  int label_height() const;
  int dpi() const;

 private:
  std::unique_ptr<Machine> machine_;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_PRINTER_H_
