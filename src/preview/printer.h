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

class PrinterState;

class Printer {
 public:
  // What the printer refuses to hold: stored graphics and forms together, and the labels
  // gathered until clear_output.
  static constexpr std::size_t kStoreBudget = 64u << 20;
  static constexpr std::size_t kOutputBudget = 256u << 20;
  static constexpr int kMaxSide = 32767;

  // dpi 203 or 300; width 0 takes the default (812 or 1218 dots). Throws std::invalid_argument
  // for anything else.
  Printer(int dpi, int width);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Lowers (or raises) the bound on the labels gathered until clear_output, kOutputBudget by
  // default; a host keeping few labels, or a fuzzer, sets less.
  void set_output_budget(std::size_t bytes);

  void feed(const void* data, std::size_t length);
  void end_job();
  void clear_output();

  const std::vector<PrintedLabel>& labels() const;
  const std::vector<Diagnostic>& diagnostics() const;
  const std::vector<Action>& actions() const;
  // One line per command read ("job 1 line 3: T30,30,..."), kept only when asked for.
  void set_command_log(bool enabled);
  const std::vector<std::string>& command_log() const;

  std::vector<std::string> graphic_names() const;
  std::vector<std::string> form_names() const;
  int label_width() const;
  int label_height() const;
  int dpi() const;

 private:
  std::unique_ptr<PrinterState> state_;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_PRINTER_H_
