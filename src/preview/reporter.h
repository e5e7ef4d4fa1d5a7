// Everything the printer tells its host besides the labels: diagnostics (what it could not
// understand or draw as asked), actions (what it did that changes no dot) and the command log.
#ifndef VELNOR_PREVIEW_REPORTER_H_
#define VELNOR_PREVIEW_REPORTER_H_

#include <string>
#include <vector>

#include "preview/budget.h"
#include "preview/line_reader.h"
#include "preview/records.h"

namespace velnor::preview {

// Where a command came from: its job line, and inside which recalled form.
struct Place {
  unsigned job = 0;
  Position position;
  std::string form;  // "" outside a recalled form, else "form \"NAME\" line N: "
};

class Reporter {
 public:
  explicit Reporter(Budget& budget) : budget_(budget) {}

  // label -1: the label being composed, placed when it prints.
  void diagnose(const Place& place, int label, const std::string& message);
  void act(const Place& place, int label, const std::string& command, const std::string& text);
  // The one diagnostic of a stopped job, beyond the job's bound on diagnostics.
  void stopped(const Place& place, const std::string& message);

  void set_log(bool enabled) { log_enabled_ = enabled; }
  bool logging() const { return log_enabled_; }
  void log(std::string line) { log_.push_back(std::move(line)); }

  // What was reported while a label was composed belongs to its first print, label; after an
  // emptied image buffer, to none.
  void place_waiting(int label);
  void forget_waiting() { waiting_from_ = diagnostics_.size(); }

  // The boxes drawing commands painted, kept only when asked for.
  void set_element_log(bool enabled) { element_log_ = enabled; }
  bool logging_elements() const { return element_log_; }
  void drawn(const DrawnElement& element);
  // The boxes from index from on, for a label turned half a turn of width by height dots.
  void turn_drawn_half(std::size_t from, int width, int height);

  // Those before the waiting ones name their label already.
  std::size_t settled_diagnostics() const { return waiting_from_; }
  // keep_waiting: the diagnostics still waiting for their label stay.
  void clear(bool keep_waiting = false);
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  const std::vector<Action>& actions() const { return actions_; }
  const std::vector<std::string>& command_log() const { return log_; }
  const std::vector<DrawnElement>& drawn_elements() const { return drawn_; }
  std::size_t drawn_not_kept() const { return drawn_not_kept_; }

 private:
  Budget& budget_;
  std::vector<Diagnostic> diagnostics_;
  std::size_t waiting_from_ = 0;
  std::vector<Action> actions_;
  bool log_enabled_ = false;
  std::vector<std::string> log_;
  bool element_log_ = false;
  std::vector<DrawnElement> drawn_;
  std::size_t drawn_not_kept_ = 0;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_REPORTER_H_
