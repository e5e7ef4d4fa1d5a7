/*
 * Forwards print calls to the destination behind a handle. Opening stores the destination in a map
 * under its own address, which serves as the handle; the other calls look it up and fail when it
 * is absent. Document and page order is not checked here: the destination's own result decides.
 */
#include "platform/posix/posix_spooler.h"

#include "platform/no_throw.h"

namespace velnor::platform::posix {

bool PosixSpooler::open_printer(const char* name, PrinterHandle* handle) {
  return or_failure(false, [&] {
    std::unique_ptr<Destination> destination = open_destination(name);
    if (destination == nullptr) return false;
    // The address is read before the pointer is moved from; the move leaves the object in place,
    // so the key stays valid.
    const auto key = reinterpret_cast<PrinterHandle>(destination.get());
    open_.emplace(key, std::move(destination));
    *handle = key;
    return true;
  });
}

bool PosixSpooler::close_printer(PrinterHandle printer) {
  auto it = open_.find(printer);
  if (it == open_.end()) return false;
  // Must precede the erase, which destroys the destination; the result is ignored, so the handle
  // closes either way.
  it->second->abort_doc();
  open_.erase(it);
  return true;
}

Destination* PosixSpooler::find(PrinterHandle printer) {
  auto it = open_.find(printer);
  return it == open_.end() ? nullptr : it->second.get();
}

std::uint32_t PosixSpooler::start_doc(PrinterHandle printer, const DocInfo& doc) {
  Destination* destination = find(printer);
  if (destination == nullptr || !destination->start_doc(doc)) return 0;
  const std::uint32_t job = next_job_++;
  // After 4294967295 the counter wraps to 0, the failure value, so numbering resumes at 1.
  if (next_job_ == 0) next_job_ = 1;
  return job;
}

bool PosixSpooler::start_page(PrinterHandle printer) {
  Destination* destination = find(printer);
  return destination != nullptr && destination->start_page();
}

bool PosixSpooler::write(PrinterHandle printer, const void* data, std::uint32_t count,
                         std::uint32_t* written) {
  *written = 0;
  Destination* destination = find(printer);
  return destination != nullptr && destination->write(data, count, written);
}

bool PosixSpooler::end_page(PrinterHandle printer) {
  Destination* destination = find(printer);
  return destination != nullptr && destination->end_page();
}

bool PosixSpooler::end_doc(PrinterHandle printer) {
  Destination* destination = find(printer);
  return destination != nullptr && destination->end_doc();
}

bool PosixSpooler::abort_doc(PrinterHandle printer) {
  Destination* destination = find(printer);
  return destination != nullptr && destination->abort_doc();
}

}  // namespace velnor::platform::posix
