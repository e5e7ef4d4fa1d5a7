#include "virtual_printer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "preview/png_encode.h"

namespace velnor::virtual_printer {
namespace {

// A job is fed a line at a time (a long line or binary data in pieces of at most this), so
// that a stop is seen before the next command.
constexpr std::size_t kFeedChunk = 16 * 1024;

std::size_t piece_size(const std::string& bytes, std::size_t from) {
  const std::size_t most = std::min(kFeedChunk, bytes.size() - from);
  const void* end = std::memchr(bytes.data() + from, '\n', most);
  return end == nullptr
             ? most
             : static_cast<std::size_t>(static_cast<const char*>(end) - (bytes.data() + from)) + 1;
}
// What the printer made is taken at the end of each job, when the printer has said which label
// each diagnostic belongs to. A job that makes this much hands it over before its end: its
// labels show up while it still prints, and the printer's own lists stay short.
constexpr std::size_t kLabelsBeforeEnd = 16;
constexpr std::size_t kEntriesBeforeEnd = 1000;

// A label with a side beyond kPreviewAbove dots also gets a picture scaled to fit within
// kPreviewSide, which a browser shows where it may refuse the full one.
constexpr int kPreviewAbove = 4096;
constexpr int kPreviewSide = 1024;

// The label scaled down by a whole factor, a dot black where any dot of its block is.
std::shared_ptr<const std::string> preview_png(const preview::PrintedLabel& label) {
  if (label.width <= kPreviewAbove && label.height <= kPreviewAbove) return nullptr;
  const int side = std::max(label.width, label.height);
  const int factor = (side + kPreviewSide - 1) / kPreviewSide;
  const int width = (label.width + factor - 1) / factor;
  const int height = (label.height + factor - 1) / factor;
  const int stride = (width + 7) / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < label.height; ++y) {
    const std::uint8_t* row = label.bits.data() + static_cast<std::size_t>(y) * label.stride;
    std::uint8_t* out = bits.data() + static_cast<std::size_t>(y / factor) * stride;
    for (int byte = 0; byte < label.stride; ++byte) {
      if (row[byte] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        if (x < label.width && (row[byte] & (0x80 >> bit)) != 0) {
          out[x / factor / 8] |= static_cast<std::uint8_t>(0x80 >> (x / factor % 8));
        }
      }
    }
  }
  std::vector<std::uint8_t> png;
  if (!preview::encode_png(width, height, stride, bits.data(), &png)) return nullptr;
  return std::make_shared<const std::string>(png.begin(), png.end());
}

unsigned label_number(int index, unsigned labels_done) {
  return index < 0 ? 0 : labels_done + static_cast<unsigned>(index) + 1;
}

// Why the job ended as it did, with the job's diagnostics.
void add_notes(LabelStore& store, const Job& job) {
  for (const JobNote& note : job.notes) {
    store.add_diagnostic(job.id, {note.offset, 0, 0, note.message});
  }
}

}  // namespace

VirtualPrinter::VirtualPrinter(JobQueue& queue, LabelStore& store, PrinterOptions options)
    : queue_(queue),
      store_(store),
      options_(std::move(options)),
      out_(options_.out_dir, options_.out_limits) {}

VirtualPrinter::~VirtualPrinter() { join(); }

bool VirtualPrinter::create(std::string* error) {
  try {
    printer_ = std::make_unique<preview::Printer>(options_.dpi, options_.width_dots);
    printer_->set_job_limits(options_.job_limits);
  } catch (const std::exception&) {
    *error = "cannot make a printer at " + std::to_string(options_.dpi) + " dpi, " +
             std::to_string(options_.width_dots) + " dots wide";
    return false;
  }
  if (!out_.open(error)) return false;
  publish_state();
  return true;
}

void VirtualPrinter::start() {
  thread_ = std::thread([this] { run(); });
}

void VirtualPrinter::cancel() {
  cancelled_ = true;
  // The job being fed stops at its next command, even inside one piece.
  if (printer_) printer_->cancel_job();
}

void VirtualPrinter::join() {
  if (thread_.joinable()) thread_.join();
}

void VirtualPrinter::run() {
  while (!cancelled_) {
    const std::shared_ptr<Job> job = queue_.take();
    if (!job) break;
    print(*job);
    queue_.release(job->held);
  }
}

void VirtualPrinter::print(Job& job) {
  store_.begin_job(job.id, job.time, job.source);
  // A dropped job is only reported: the printer never saw a byte of it.
  if (job.dropped) {
    add_notes(store_, job);
    store_.end_job(job.id, nullptr);
    return;
  }
  const auto cut_short = [this, &job](std::size_t fed) {
    cut_short_ = {job.id, job.source, job.bytes.size(), "the printer stopped while printing it",
                  "",     ""};
    job.notes.push_back({fed, "the printer stopped while printing the job"});
  };
  unsigned labels_done = 0;
  for (std::size_t fed = 0, size = 0; fed < job.bytes.size(); fed += size) {
    if (cancelled_) {
      cut_short(fed);
      break;
    }
    size = piece_size(job.bytes, fed);
    std::lock_guard<std::timed_mutex> hold(printer_mutex_);
    try {
      printer_->feed(job.bytes.data() + fed, size);
    } catch (const std::exception& error) {
      store_.add_diagnostic(job.id,
                            {fed, 0, 0, std::string("the printer failed: ") + error.what()});
    }
    const preview::Printer& made = *printer_;
    if (made.labels().size() >= kLabelsBeforeEnd ||
        made.settled_diagnostics() >= kEntriesBeforeEnd ||
        made.actions().size() >= kEntriesBeforeEnd) {
      drain(job, &labels_done, false);
    }
  }
  std::lock_guard<std::timed_mutex> hold(printer_mutex_);
  // A stop inside the job's last command leaves no piece to look before: the printer tells.
  if (cancelled_ && cut_short_.id != job.id && printer_->job_cancelled()) {
    cut_short(job.bytes.size());
  }
  try {
    printer_->end_job();
  } catch (const std::exception& error) {
    store_.add_diagnostic(
        job.id, {job.bytes.size(), 0, 0, std::string("the printer failed: ") + error.what()});
  }
  drain(job, &labels_done, true);
  add_notes(store_, job);
  std::string why_not;
  std::string kept_as = keep_job_file(job, &why_not);
  if (cut_short_.id == job.id) {
    cut_short_.kept_as = std::move(kept_as);
    cut_short_.why_not_kept = std::move(why_not);
  }
  publish_state();
  store_.end_job(job.id, std::make_shared<const std::string>(std::move(job.bytes)));
}

void VirtualPrinter::drain(const Job& job, unsigned* labels_done, bool job_ended) {
  const preview::Printer& made = *printer_;
  const std::size_t diagnostics =
      job_ended ? made.diagnostics().size() : made.settled_diagnostics();
  for (std::size_t i = 0; i < diagnostics; ++i) {
    const preview::Diagnostic& diagnostic = made.diagnostics()[i];
    store_.add_diagnostic(
        job.id, {diagnostic.offset, diagnostic.line, label_number(diagnostic.label, *labels_done),
                 diagnostic.message});
  }
  for (const preview::Action& action : made.actions()) {
    store_.add_action(job.id, {action.line, label_number(action.label, *labels_done),
                               action.command, action.text});
  }
  const auto& labels = made.labels();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const preview::PrintedLabel& label = labels[i];
    const unsigned number = *labels_done + static_cast<unsigned>(i) + 1;
    std::vector<std::uint8_t> png;
    if (!preview::encode_png(label.width, label.height, label.stride, label.bits.data(), &png)) {
      store_.add_diagnostic(job.id, {0, 0, number, "the label could not be made into a PNG"});
      continue;
    }
    auto picture = std::make_shared<const std::string>(png.begin(), png.end());
    if (out_.enabled()) {
      std::string why_not;
      write_file(job.id, std::to_string(job.id) + "-" + std::to_string(number) + ".png", *picture,
                 &why_not);
    }
    store_.add_label(
        {job.id, number, label.width, label.height, label.copies, picture, preview_png(label)});
  }
  *labels_done += static_cast<unsigned>(labels.size());
  if (job_ended) {
    printer_->clear_output();
  } else {
    printer_->clear_settled_output();
  }
}

void VirtualPrinter::publish_state() {
  // Each list is built once: the cost follows what is stored.
  PrinterState state;
  state.dpi = options_.dpi;
  state.width = printer_->label_width();
  state.height = printer_->label_height();
  state.graphics = printer_->graphic_names();
  state.forms = printer_->form_names();
  store_.set_printer(std::move(state));
}

bool VirtualPrinter::copy_state_into(preview::Printer& into, std::chrono::milliseconds wait) {
  std::unique_lock<std::timed_mutex> hold(printer_mutex_, wait);
  if (!hold.owns_lock() || !printer_) return false;
  into.copy_state_from(*printer_);
  return true;
}

std::string VirtualPrinter::keep_job_file(const Job& job, std::string* why_not) {
  if (!out_.enabled()) {
    *why_not = "no --out";
    return "";
  }
  const std::string name = std::to_string(job.id) + ".prn";
  return write_file(job.id, name, job.bytes, why_not) ? out_.path() + "/" + name : "";
}

bool VirtualPrinter::write_file(unsigned job, const std::string& name, const std::string& bytes,
                                std::string* why_not) {
  switch (out_.write(name, bytes, why_not)) {
    case OutDirectory::Outcome::kWritten:
      return true;
    case OutDirectory::Outcome::kFull:
      if (out_full_job_ != job) {
        out_full_job_ = job;
        store_.add_diagnostic(job, {0, 0, 0, "the job's files from here on " + *why_not});
      }
      return false;
    case OutDirectory::Outcome::kFailed:
      store_.add_event(*why_not);
      return false;
  }
  return false;
}

}  // namespace velnor::virtual_printer
