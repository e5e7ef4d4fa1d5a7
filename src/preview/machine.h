// The machine behind Printer: it reads each job's lines, runs them through the command
// families' tables, and keeps the printer's state in its owners (the store, the image buffer,
// the reporter, the job's budget). A job stopped by its budget or by a failure is read past to
// its end, and the next job starts on a ready printer.
#ifndef VELNOR_PREVIEW_MACHINE_H_
#define VELNOR_PREVIEW_MACHINE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/budget.h"
#include "preview/commands.h"
#include "preview/forms.h"
#include "preview/limits.h"
#include "preview/line_reader.h"
#include "preview/records.h"
#include "preview/reporter.h"
#include "preview/shapes.h"
#include "preview/store.h"

namespace velnor::preview {

// The label's geometry and direction, as the settings commands leave them.
struct LabelSetup {
  int width = 0;
  int height = 0;  // 0 until "Q"
  int origin_x = 0;
  int origin_y = 0;
  bool head_first = false;  // "ZB": the printed image is turned half a turn
};

// A coordinate moved by the origin, held within a range where sums of sizes cannot overflow.
int shifted(int value, int by);

class Machine : public LineHandler {
 public:
  Machine(int dpi, int width);

  // The front.
  void feed(const unsigned char* data, std::size_t length);
  void end_job();
  void cancel_job() { budget_.cancel(); }
  // Whether cancel_job stopped the job being fed; known until its end_job.
  bool job_cancelled() const { return stopped_ && budget_.cancelled(); }
  // keep_waiting: the diagnostics that wait for their label stay.
  void clear_output(bool keep_waiting = false);
  // Another machine's stored state and label setup; its image buffer and job stay its own.
  void copy_state_from(const Machine& other);
  void set_limits(const JobLimits& limits) { budget_.set_limits(limits); }
  const JobLimits& limits() const { return budget_.limits(); }
  void set_output_budget(std::size_t bytes) { output_budget_ = bytes; }
  const std::vector<PrintedLabel>& labels() const { return labels_; }
  Reporter& reporter() { return reporter_; }
  const Reporter& reporter() const { return reporter_; }
  const Store& store() const { return store_; }
  const LabelSetup& setup() const { return setup_; }
  int dpi() const { return dpi_; }

  // LineHandler.
  DataRequest on_line(std::string_view line, const Position& where) override;
  void on_data(std::string_view data, bool complete, const Position& where) override;
  void on_overlong_line(const Position& where) override;

  // What the command families work with.
  const CommandRow& row() const { return *row_; }
  const Place& place() const { return place_; }
  void report(const std::string& message) { reporter_.diagnose(place_, -1, message); }
  void act(const std::string& text) { act(row_->letters, text); }
  void act(const std::string& command, const std::string& text) {
    reporter_.act(place_, static_cast<int>(labels_.size()), command, text);
  }
  LabelSetup& setup() { return setup_; }
  Store& store() { return store_; }
  Budget& budget() { return budget_; }
  // Adds a drawing to the image buffer; refused with a diagnostic when the store is full.
  void add(Shape shape);
  // "N": the image buffer emptied.
  void clear_image();
  // "^@": label size, origin, direction, image buffer, counters and variables as at power-on.
  void reset();
  // count labels of copies copies each, drawn from the image buffer.
  void print(long long count, int copies);
  // Runs a stored form's lines as if they stood here.
  void recall(const std::string& name, const std::string& body);
  int form_depth() const { return form_depth_; }
  // A check that needs the command line after a block of data: given that line before it runs,
  // or "" when the job or the recalled form ends first.
  void check_next_line(std::function<void(Machine&, std::string_view)> check) {
    next_line_check_ = std::move(check);
  }

  // The form being stored, and the fields whose values "?" lines give.
  Forms& forms() { return forms_; }

 private:
  void run(std::string_view line, Next* next);
  // The job stops here: reported once (when there is memory for it), the rest read past.
  // Allocates nothing before the job is marked stopped, so that it holds after a failure.
  void stop(const char* reason);
  // What a stopped or failed job leaves behind goes; the stored state stays.
  void settle();
  // Runs the check waiting for the next command line, if any, with line.
  void run_next_line_check(std::string_view line);
  std::string field_text(const std::vector<FieldPart>& field, const Place& place, bool report,
                         int label);

  int dpi_;
  int default_width_;
  LabelSetup setup_;
  Budget budget_;
  Reporter reporter_{budget_};
  Store store_{kStoreBudget};
  std::vector<Element> elements_;
  std::size_t held_ = 0;  // bytes the image buffer takes from the store

  std::vector<PrintedLabel> labels_;
  std::size_t output_ = 0;
  std::size_t output_budget_ = kOutputBudget;

  LineReader reader_;
  unsigned job_ = 1;
  bool job_started_ = false;
  bool stopped_ = false;  // the rest of the job is read past
  Place place_;
  const CommandRow* row_ = nullptr;
  int form_depth_ = 0;
  Next next_;  // what the last line asked for
  std::function<void(Machine&, std::string_view)> next_line_check_;
  Forms forms_;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_MACHINE_H_
