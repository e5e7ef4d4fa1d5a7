/*
 * One thread takes jobs from the queue in turn, feeds their bytes in chunks to a single printer
 * handle, and moves the labels, diagnostics and actions it makes into the store, and into files if
 * a directory is set. Output is handed over in batches, also while a job still arrives. create
 * must succeed before start, and the thread ends once the queue gives no more jobs.
 */
#include "virtual_printer.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <utility>

namespace velnor::virtual_printer {
namespace {

constexpr std::size_t kFeedChunk = 64 * 1024;
// What the printer made is taken at the end of each job, when the printer has said which label
// each diagnostic belongs to. A job that pauses, or makes this much, hands it over before its
// end: its labels show up while it still arrives, and the printer's own lists stay short.
constexpr std::chrono::milliseconds kQuiet{200};
constexpr std::size_t kLabelsBeforeEnd = 16;
constexpr std::size_t kEntriesBeforeEnd = 1000;

// The printer counts labels from 0 after each clear, while the store numbers them from 1 across
// the job. With 16 labels handed over, index 2 becomes 19. A negative index becomes 0, meaning no
// label.
unsigned label_number(int index, unsigned labels_done) {
  return index < 0 ? 0 : labels_done + static_cast<unsigned>(index) + 1;
}

}  // namespace

VirtualPrinter::VirtualPrinter(JobQueue& queue, LabelStore& store, PrinterOptions options)
    : queue_(queue), store_(store), options_(std::move(options)) {}

// The thread uses the printer, so it must end before the handle is destroyed. The join returns
// only after take has given null.
VirtualPrinter::~VirtualPrinter() {
  join();
  vlnp_destroy(printer_);
}

bool VirtualPrinter::create(std::string* error) {
  printer_ = vlnp_create(options_.dpi, options_.width_dots);
  if (printer_ == nullptr) {
    *error = "cannot make a printer at " + std::to_string(options_.dpi) + " dpi, " +
             std::to_string(options_.width_dots) + " dots wide";
    return false;
  }
  // Gives the store the printer's size before any job has arrived.
  publish_state();
  return true;
}

void VirtualPrinter::start() {
  thread_ = std::thread([this] { run(); });
}

void VirtualPrinter::join() {
  if (thread_.joinable()) thread_.join();
}

void VirtualPrinter::run() {
  while (std::shared_ptr<Job> job = queue_.take()) print(*job);
}

void VirtualPrinter::print(Job& job) {
  store_.begin_job(job.id, job.time, job.source);
  // Counts the labels handed over so far, so numbers run on from one batch to the next.
  unsigned labels_done = 0;
  std::size_t fed = 0;
  std::string chunk;
  for (;;) {
    const JobQueue::Read read = queue_.read(job, fed, kFeedChunk, kQuiet, &chunk);
    if (read == JobQueue::Read::kEnd) break;
    // In a pause only a finished label is worth a handover; diagnostics and actions alone wait.
    if (read == JobQueue::Read::kQuiet) {
      if (vlnp_label_count(printer_) > 0) drain(job, &labels_done);
      continue;
    }
    if (vlnp_feed(printer_, chunk.data(), chunk.size()) != 0) {
      // The note points at the start of the chunk that failed, and the job goes on with the next
      // one.
      store_.add_diagnostic(job.id, {fed, 0, 0, "the printer ran out of memory"});
    }
    fed += chunk.size();
    // Tested after a whole chunk, so the lists can grow past these numbers by what one chunk
    // makes.
    if (vlnp_label_count(printer_) >= kLabelsBeforeEnd ||
        vlnp_diagnostic_count(printer_) >= kEntriesBeforeEnd ||
        vlnp_action_count(printer_) >= kEntriesBeforeEnd) {
      drain(job, &labels_done);
    }
  }
  vlnp_end_job(printer_);
  // Takes what the last batch left and whatever the end of the job added.
  drain(job, &labels_done);
  // The job is complete: its notes and bytes no longer change, and only this thread holds them.
  for (const JobNote& note : job.notes) {
    store_.add_diagnostic(job.id, {note.offset, 0, 0, note.message});
  }
  // The bytes are moved, not copied, so job.bytes must not be used after this line.
  auto bytes = std::make_shared<const std::string>(std::move(job.bytes));
  if (!options_.out_dir.empty()) write_file(std::to_string(job.id) + ".prn", *bytes);
  publish_state();
  store_.end_job(job.id, std::move(bytes));
}

// Diagnostics and actions are numbered from labels_done as it stood before this batch, so it is
// raised only after the loops. The clear comes last, because the loops read the printer's lists by
// index.
void VirtualPrinter::drain(const Job& job, unsigned* labels_done) {
  const std::size_t labels = vlnp_label_count(printer_);
  for (std::size_t i = 0; i < vlnp_diagnostic_count(printer_); ++i) {
    VlnpDiagnostic diagnostic;
    if (vlnp_diagnostic(printer_, i, &diagnostic) != 0) continue;
    store_.add_diagnostic(
        job.id, {diagnostic.offset, diagnostic.line, label_number(diagnostic.label, *labels_done),
                 diagnostic.message ? diagnostic.message : ""});
  }
  for (std::size_t i = 0; i < vlnp_action_count(printer_); ++i) {
    VlnpAction action;
    if (vlnp_action(printer_, i, &action) != 0) continue;
    store_.add_action(job.id,
                      {action.line, label_number(action.label, *labels_done),
                       action.command ? action.command : "", action.text ? action.text : ""});
  }
  for (std::size_t i = 0; i < labels; ++i) {
    VlnpLabel label;
    unsigned char* png = nullptr;
    std::size_t size = 0;
    const unsigned number = *labels_done + static_cast<unsigned>(i) + 1;
    // A label that fails keeps its number: if the second of three fails, the store gets labels 1
    // and 3.
    if (vlnp_label(printer_, i, &label) != 0 || vlnp_label_png(printer_, i, &png, &size) != 0) {
      store_.add_diagnostic(job.id, {0, 0, number, "the label could not be made into a PNG"});
      continue;
    }
    // The picture is copied before the buffer is freed. The size is passed because a PNG contains
    // zero bytes.
    auto picture = std::make_shared<const std::string>(reinterpret_cast<const char*>(png), size);
    vlnp_free(png);
    if (!options_.out_dir.empty()) {
      write_file(std::to_string(job.id) + "-" + std::to_string(number) + ".png", *picture);
    }
    store_.add_label({job.id, number, label.width, label.height, label.copies, picture});
  }
  *labels_done += static_cast<unsigned>(labels);
  vlnp_clear_output(printer_);
}

// Reads the printer without a lock, so it runs only before the thread starts or on that thread.
void VirtualPrinter::publish_state() {
  PrinterState state;
  state.dpi = options_.dpi;
  vlnp_label_size(printer_, &state.width, &state.height);
  for (std::size_t i = 0; i < vlnp_graphic_count(printer_); ++i) {
    if (const char* name = vlnp_graphic_name(printer_, i)) state.graphics.emplace_back(name);
  }
  for (std::size_t i = 0; i < vlnp_form_count(printer_); ++i) {
    if (const char* name = vlnp_form_name(printer_, i)) state.forms.emplace_back(name);
  }
  store_.set_printer(std::move(state));
}

void VirtualPrinter::write_file(const std::string& name, const std::string& bytes) {
  const std::string path = options_.out_dir + "/" + name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is buffered, so the single test after it catches a failed open, write or
  // flush. A failure becomes an event and the job carries on.
  file.close();
  if (!file) store_.add_event("cannot write " + path);
}

}  // namespace velnor::virtual_printer
