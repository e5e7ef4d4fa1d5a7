#include "printer_service.h"

#include <cstdlib>

namespace velnor::virtual_printer {

PrinterService::PrinterService(const ListenerLimits& listener_limits,
                               const StoreLimits& store_limits, PrinterOptions printer_options)
    : max_pending_bytes_(listener_limits.max_pending_bytes),
      store_(store_limits),
      listener_(queue_, listener_limits,
                [this](std::string message) { store_.add_event(std::move(message)); }),
      printer_(queue_, store_, std::move(printer_options)) {
  queue_.set_taken([this] { listener_.wake(); });
  store_.set_held_bytes([this] { return queue_.held(); });
}

PrinterService::~PrinterService() { finish(); }

bool PrinterService::create(std::string* error) {
  if (!printer_.create(error)) return false;
  // A job kept in the out directory by an earlier run keeps its id: new ones follow it.
  queue_.number_after(printer_.out().last_id());
  return true;
}

bool PrinterService::bind(const ListenAddress& address, std::string* error) {
  if (!create(error)) return false;
  listener_bound_ = listener_.bind(address, error);
  return listener_bound_;
}

void PrinterService::start() {
  printer_.start();
  if (listener_bound_) listener_.start();
  started_ = true;
}

void PrinterService::finish() {
  if (!started_) return;
  started_ = false;
  // The jobs still arriving are printed with what they received, after the others.
  for (std::shared_ptr<Job>& job : listener_.stop()) queue_.push(std::move(job));
  queue_.finish();
  printer_.join();
}

std::vector<UnprintedJob> PrinterService::stop() {
  std::vector<UnprintedJob> unprinted;
  if (!started_) return unprinted;
  started_ = false;
  printer_.cancel();
  const std::vector<std::shared_ptr<Job>> cut_off = listener_.stop();
  const std::vector<std::shared_ptr<Job>> waiting = queue_.close();
  printer_.join();
  // Read only after the join, because the printer's thread writes it; id 0 means no job was cut
  // short.
  if (printer_.cut_short().id != 0) unprinted.push_back(printer_.cut_short());
  for (const std::shared_ptr<Job>& job : waiting) {
    if (job->dropped) continue;  // reported when it was dropped, and nothing of it is left
    unprinted.push_back(keep(*job, "the printer stopped before printing it"));
  }
  for (const std::shared_ptr<Job>& job : cut_off) {
    // These jobs never went through push, and keep() needs the id for the file name and event.
    queue_.number(*job);
    unprinted.push_back(keep(*job, "the printer stopped before it arrived whole"));
  }
  return unprinted;
}

UnprintedJob PrinterService::keep(const Job& job, std::string why) {
  UnprintedJob kept{job.id, job.source, job.bytes.size(), std::move(why), "", ""};
  kept.kept_as = printer_.keep_job_file(job, &kept.why_not_kept);
  store_.add_event("job " + std::to_string(job.id) + " from " + job.source + " (" +
                   std::to_string(kept.size) + " bytes) not printed: " + kept.why +
                   (kept.kept_as.empty() ? "" : "; kept as " + kept.kept_as));
  return kept;
}

unsigned PrinterService::submit(std::string bytes, const std::string& source, std::string* error) {
  if (queue_.held().now + bytes.size() > max_pending_bytes_) {
    *error = "the printer holds as many bytes of jobs as it may: try again once it has printed";
    return 0;
  }
  auto job = std::make_shared<Job>();
  job->time = std::chrono::system_clock::now();
  job->source = source;
  job->held = bytes.size();
  job->bytes = std::move(bytes);
  queue_.hold(job->held);
  return queue_.push(std::move(job));
}

int PrinterService::port() const {
  const std::string bound = address();
  return std::atoi(bound.substr(bound.rfind(':') + 1).c_str());
}

}  // namespace velnor::virtual_printer
