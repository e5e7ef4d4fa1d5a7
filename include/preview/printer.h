// The virtual printer: it reads the printer's command language into the state a printer keeps
// and draws every label it prints. C++ callers use it directly; the C API sits on top of it.
#ifndef VELNOR_PREVIEW_PRINTER_H_
#define VELNOR_PREVIEW_PRINTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velnor::preview {

struct PrintedLabel {
  int width = 0;
  int height = 0;
  int stride = 0;  // (width + 7) / 8
  int copies = 1;
  unsigned job = 0;
  std::vector<std::uint8_t> bits;  // rows top first, most significant bit leftmost, 1 = black
};

struct Diagnostic {
  unsigned job = 0;
  std::uint64_t offset = 0;
  unsigned line = 0;
  int label = -1;
  std::string message;
};

struct Action {
  unsigned job = 0;
  unsigned line = 0;
  int label = -1;
  std::string command;
  std::string text;
};

// What one job may cost at most. Reaching a bound stops that job with one diagnostic naming
// it; what was printed before stays, the rest of the job is read past, and the next job starts
// on a ready printer. The defaults lie far beyond what a printer's job needs.
struct JobLimits {
  std::uint64_t elements = 1000000;     // drawing commands kept in the image buffer
  std::uint64_t letters = 1ULL << 26;   // letters of text and barcode data drawn, values included
  std::uint64_t dots = 1ULL << 34;      // dots painted
  std::uint64_t labels = 100000;        // labels printed
  std::uint64_t form_recalls = 100000;  // forms recalled, nested ones included
  int form_depth = 8;                   // forms recalled inside forms: deeper is ignored
  std::uint64_t diagnostics = 10000;
  std::uint64_t actions = 1000000;
  double seconds = 10;  // wall time: what another host may wait behind one job
};

class Machine;

class Printer {
 public:
  // What the printer refuses to hold: stored graphics, forms, their names and the elements
  // waiting in the image buffer together, and the labels gathered until clear_output.
  static constexpr std::size_t kStoreBudget = 64u << 20;
  static constexpr std::size_t kOutputBudget = 256u << 20;
  static constexpr int kMaxSide = 32767;
  // A label's height may reach this, as the height command takes it.
  static constexpr int kMaxHeight = 65535;

  // dpi 203 or 300; width 0 takes the default (812 or 1218 dots). Throws std::invalid_argument
  // for anything else.
  Printer(int dpi, int width);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Lowers (or raises) the bound on the labels gathered until clear_output, kOutputBudget by
  // default; a host keeping few labels, or a fuzzer, sets less. Every byte a label keeps counts.
  void set_output_budget(std::size_t bytes);
  // Lowers (or raises) the store's bound, kStoreBudget by default; what is stored stays.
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
