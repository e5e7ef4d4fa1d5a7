// Printer, the one front of the renderer: it hands everything to its machine.
#include "preview/printer.h"

#include <stdexcept>

#include "preview/limits.h"
#include "preview/machine.h"

namespace velnor::preview {

// Both ends of the width range pass, so 0 and 32767 are accepted while -1 and 32768 throw, and no
// machine has been built when they do.
Printer::Printer(int dpi, int width) {
  if ((dpi != 203 && dpi != 300) || width < 0 || width > kMaxSide) {
    throw std::invalid_argument("dpi 203 or 300, width 0..32767");
  }
  machine_ = std::make_unique<Machine>(dpi, width);
}
// Defaulted here, where machine.h gives Machine in full: a unique_ptr needs the complete type to
// delete it.
Printer::~Printer() = default;

void Printer::feed(const void* data, std::size_t length) {
  if (length > 0) machine_->feed(static_cast<const unsigned char*>(data), length);
}
void Printer::end_job() { machine_->end_job(); }
void Printer::cancel_job() { machine_->cancel_job(); }
bool Printer::job_cancelled() const { return machine_->job_cancelled(); }
void Printer::set_output_budget(std::size_t bytes) { machine_->set_output_budget(bytes); }
void Printer::set_store_budget(std::size_t bytes) { machine_->store().set_budget(bytes); }
void Printer::set_job_limits(const JobLimits& limits) { machine_->set_limits(limits); }
const JobLimits& Printer::job_limits() const { return machine_->limits(); }
void Printer::clear_output() { machine_->clear_output(); }
std::size_t Printer::settled_diagnostics() const {
  return machine_->reporter().settled_diagnostics();
}
void Printer::clear_settled_output() { machine_->clear_output(/*keep_waiting=*/true); }
const std::vector<PrintedLabel>& Printer::labels() const { return machine_->labels(); }
const std::vector<Diagnostic>& Printer::diagnostics() const {
  return machine_->reporter().diagnostics();
}
const std::vector<Action>& Printer::actions() const { return machine_->reporter().actions(); }
void Printer::set_command_log(bool enabled) { machine_->reporter().set_log(enabled); }
const std::vector<std::string>& Printer::command_log() const {
  return machine_->reporter().command_log();
}
void Printer::set_element_log(bool enabled) { machine_->reporter().set_element_log(enabled); }
const std::vector<DrawnElement>& Printer::drawn_elements() const {
  return machine_->reporter().drawn_elements();
}
std::size_t Printer::drawn_elements_not_kept() const {
  return machine_->reporter().drawn_not_kept();
}
void Printer::copy_state_from(const Printer& other) { machine_->copy_state_from(*other.machine_); }
std::vector<std::string> Printer::graphic_names() const {
  return machine_->store().graphic_names();
}
std::vector<std::string> Printer::form_names() const { return machine_->store().form_names(); }
std::size_t Printer::graphic_count() const { return machine_->store().graphic_count(); }
std::size_t Printer::form_count() const { return machine_->store().form_count(); }
int Printer::label_width() const { return machine_->setup().width; }
int Printer::label_height() const { return machine_->setup().height; }
int Printer::dpi() const { return machine_->dpi(); }

}  // namespace velnor::preview
