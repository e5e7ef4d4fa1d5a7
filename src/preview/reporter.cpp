// Diagnostics and actions, each counted against the job's budget.
#include "preview/reporter.h"

#include "preview/fields.h"

namespace velnor::preview {
namespace {

// A message is one line of text for every host, the C API's included, which ends a string at
// its first zero byte: a control byte that reached one from a job is escaped as shown() does.
std::string one_line(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      append_escaped(&out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

void Reporter::diagnose(const Place& place, int label, const std::string& message) {
  budget_.spend(Budget::Kind::kDiagnostics, 1);
  diagnostics_.push_back({place.job, place.position.offset, place.position.line, label,
                          one_line(place.form + message)});
}

void Reporter::stopped(const Place& place, const std::string& message) {
  diagnostics_.push_back(
      {place.job, place.position.offset, place.position.line, -1, one_line(place.form + message)});
  forget_waiting();
}

void Reporter::act(const Place& place, int label, const std::string& command,
                   const std::string& text) {
  budget_.spend(Budget::Kind::kActions, 1);
  actions_.push_back(
      {place.job, place.position.line, label, one_line(command), one_line(place.form + text)});
}

void Reporter::place_waiting(int label) {
  for (std::size_t i = waiting_from_; i < diagnostics_.size(); ++i) {
    if (diagnostics_[i].label < 0) diagnostics_[i].label = label;
  }
  forget_waiting();
}

void Reporter::drawn(const DrawnElement& element) {
  if (drawn_.size() < kMaxDrawnElements) {
    drawn_.push_back(element);
  } else {
    ++drawn_not_kept_;
  }
}

void Reporter::turn_drawn_half(std::size_t from, int width, int height) {
  for (std::size_t i = from; i < drawn_.size(); ++i) {
    DrawnElement& element = drawn_[i];
    element.x = width - element.x - element.width;
    element.y = height - element.y - element.height;
  }
}

void Reporter::clear(bool keep_waiting) {
  diagnostics_.erase(diagnostics_.begin(),
                     keep_waiting ? diagnostics_.begin() + waiting_from_ : diagnostics_.end());
  drawn_.clear();
  drawn_not_kept_ = 0;
  waiting_from_ = 0;
  actions_.clear();
  log_.clear();
}

}  // namespace velnor::preview
