// The state behind Printer: the reader, the stored state that lives across jobs, the image
// buffer (the elements of the label being composed) and what was printed.
#ifndef VELNOR_PREVIEW_PRINTER_STATE_H_
#define VELNOR_PREVIEW_PRINTER_STATE_H_

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "preview/bitmap.h"
#include "preview/fields.h"
#include "preview/line_reader.h"
#include "preview/printer.h"
#include "preview/symbols.h"

namespace velnor::preview {

// A coordinate moved by the origin, held within a range where sums of sizes cannot overflow.
inline int shifted(int value, int by) {
  const long long sum = static_cast<long long>(value) + by;
  constexpr long long kLimit = 1LL << 30;
  return static_cast<int>(sum < -kLimit ? -kLimit : (sum > kLimit ? kLimit : sum));
}

// Where a command came from: its job line, and inside which recalled form.
struct Place {
  unsigned job = 0;
  Position position;
  std::string form;  // "" outside a recalled form, else "form \"NAME\" line N: "
};

struct TextShape {
  int x, y, rotation, font;
  int scale_x, scale_y;
  bool reverse;
  std::vector<FieldPart> field;
};
struct BarcodeShape {
  int x, y, rotation;
  std::string type;
  int narrow, wide, height;
  bool readable;
  std::vector<FieldPart> field;
};
struct Pdf417Shape {
  int x, y, rotation;
  Pdf417Params params;
  std::string data;
};
struct BarShape {
  Rect rect;
  Ink ink;
};
struct DiagonalShape {
  int x, y, thickness, end_x, end_y;
};
struct BoxShape {
  int x, y, thickness, end_x, end_y;
};
struct ImageShape {
  int x, y;
  std::shared_ptr<const Bitmap> image;
};
using Shape = std::variant<TextShape, BarcodeShape, Pdf417Shape, BarShape, DiagonalShape, BoxShape,
                           ImageShape>;

struct Element {
  Place place;
  Shape shape;
};

struct Counter {
  bool defined = false;
  int digits = 1;
  char justification = 'N';
  int step = 0;
  std::string value;
  bool has_value = false;
};

struct Variable {
  bool defined = false;
  int length = 1;
  char justification = 'N';
  std::string value;
  bool has_value = false;
};

class PrinterState : public LineHandler {
 public:
  PrinterState(int dpi, int width);

  void feed(const unsigned char* data, std::size_t length);
  void end_job();
  void clear_output();

  // LineHandler.
  DataRequest on_line(std::string_view line, const Position& where) override;
  void on_data(std::string_view data, bool complete, const Position& where) override;
  void on_overlong_line(const Position& where) override;

  int dpi_;
  int default_width_;
  int width_;
  int height_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  bool head_first_ = false;  // "ZB": the printed image is turned half a turn

  std::map<std::string, std::shared_ptr<const Bitmap>> graphics_;
  std::map<std::string, std::string> forms_;
  std::size_t stored_ = 0;  // dots of stored graphics plus bytes of stored forms
  std::array<Counter, 10> counters_;
  std::array<Variable, 100> variables_;

  std::vector<Element> elements_;
  std::size_t buffered_ = 0;  // bytes held by the image buffer's bitmaps

  std::vector<PrintedLabel> labels_;
  std::size_t output_ = 0;
  std::size_t output_budget_ = Printer::kOutputBudget;
  std::vector<Diagnostic> diagnostics_;
  std::size_t unplaced_diagnostics_ = 0;  // from here on they wait for the next printed label
  std::vector<Action> actions_;
  bool log_enabled_ = false;
  std::vector<std::string> log_;

 private:
  using Handler = DataRequest (PrinterState::*)(std::string_view args);
  struct Command {
    const char* letters;
    Handler handler;
  };
  static const std::vector<Command>& commands();

  void report(const std::string& message);
  void report_at(const Place& place, int label, const std::string& message);
  void act(const char* command, const std::string& text);
  void run(std::string_view line);
  void run_form(const std::string& name, const std::string& body);
  void reset();
  // Stores a form being recorded, line by line.
  DataRequest record(std::string_view line, bool header);

  // Settings and control lines: no pixel changes.
  DataRequest setting(std::string_view args);
  DataRequest clear_image(std::string_view args);
  DataRequest label_height(std::string_view args);
  DataRequest label_width(std::string_view args);
  DataRequest origin(std::string_view args);
  DataRequest direction(std::string_view args);
  DataRequest print(std::string_view args);
  DataRequest print_auto(std::string_view args);
  DataRequest reset_printer(std::string_view args);
  DataRequest cut(std::string_view args);
  DataRequest prompt_values(std::string_view args);
  // Drawing: the image buffer gains an element.
  DataRequest text(std::string_view args);
  DataRequest barcode(std::string_view args);
  DataRequest pdf417(std::string_view args);
  DataRequest bar_xor(std::string_view args);
  DataRequest bar_white(std::string_view args);
  DataRequest bar_black(std::string_view args);
  DataRequest bar(std::string_view args, Ink ink, const char* command);
  DataRequest diagonal(std::string_view args);
  DataRequest box(std::string_view args);
  DataRequest bitmap(std::string_view args);
  DataRequest graphic_store(std::string_view args);
  DataRequest graphic_place(std::string_view args);
  DataRequest graphic_delete(std::string_view args);
  DataRequest graphic_list(std::string_view args);
  DataRequest form_store(std::string_view args);
  DataRequest form_end(std::string_view args);
  DataRequest form_recall(std::string_view args);
  DataRequest form_delete(std::string_view args);
  DataRequest form_list(std::string_view args);
  DataRequest counter(std::string_view args);
  DataRequest variable(std::string_view args);

  // Printing (render.cpp).
  void print_labels(long long count, int copies);
  void draw(const Element& element, Canvas& canvas, bool report, int label);
  std::string field_text(const std::vector<FieldPart>& field, const Place& place, bool report,
                         int label);
  Bitmap text_image(std::string_view text, int font) const;
  void advance_counters();

  LineReader reader_;
  unsigned job_ = 1;
  Place place_;
  std::string command_;  // letters of the command being run
  int form_depth_ = 0;

  // Form recording ("FS" to "FE").
  bool recording_ = false;
  std::string recorded_name_;
  Place recorded_place_;
  std::string recorded_;

  // What a bitmap or graphic line waits for.
  enum class Pending { kNone, kBitmap, kGraphic, kRecorded };
  Pending pending_ = Pending::kNone;
  int pending_x_ = 0, pending_y_ = 0, pending_bytes_ = 0, pending_lines_ = 0;
  bool pending_ok_ = false;
  std::string pending_name_;
  Place pending_place_;

  // After "C" or "V": a next line in quotes is its prompt.
  bool prompt_may_follow_ = false;
  // Fields defined by the last recalled form, in order, for the "?" data lines: counters as
  // 100 + number.
  std::vector<int> prompt_order_;
  std::size_t values_expected_ = 0;
  std::size_t values_read_ = 0;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_PRINTER_STATE_H_
