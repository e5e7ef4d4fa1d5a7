// Diagnostics and actions, each counted against the job's budget.
#include "preview/reporter.h"

namespace velnor::preview {

void Reporter::diagnose(const Place& place, int label, const std::string& message) {
  budget_.spend(Budget::Kind::kDiagnostics, 1);
  diagnostics_.push_back(
      {place.job, place.position.offset, place.position.line, label, place.form + message});
}

void Reporter::stopped(const Place& place, const std::string& message) {
  diagnostics_.push_back(
      {place.job, place.position.offset, place.position.line, -1, place.form + message});
  forget_waiting();
}

void Reporter::act(const Place& place, int label, const std::string& command,
                   const std::string& text) {
  budget_.spend(Budget::Kind::kActions, 1);
  actions_.push_back({place.job, place.position.line, label, command, place.form + text});
}

void Reporter::place_waiting(int label) {
  for (std::size_t i = waiting_from_; i < diagnostics_.size(); ++i) {
    if (diagnostics_[i].label < 0) diagnostics_[i].label = label;
  }
  forget_waiting();
}

void Reporter::clear() {
  diagnostics_.clear();
  waiting_from_ = 0;
  actions_.clear();
  log_.clear();
}

}  // namespace velnor::preview
