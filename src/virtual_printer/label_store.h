// What the page shows: the jobs and labels the printer made, newest kept and oldest dropped
// within set bounds, the printer's stored state after the last job, and the printer's own
// messages. The printer's thread writes; HTTP handlers read copies.
#ifndef VELNOR_VIRTUAL_PRINTER_LABEL_STORE_H_
#define VELNOR_VIRTUAL_PRINTER_LABEL_STORE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bounds.h"
#include "job_queue.h"

namespace velnor::virtual_printer {

using TimePoint = std::chrono::system_clock::time_point;

struct StoredLabel {
  unsigned job = 0;
  unsigned number = 0;  // 1 for the first label of its job
  int width = 0;        // dots
  int height = 0;
  int copies = 1;
  std::shared_ptr<const std::string> png;
  // The label scaled down to fit a page's card, for a label too large to show whole; else null.
  std::shared_ptr<const std::string> preview;
};

struct StoredAction {
  unsigned line = 0;
  unsigned label = 0;  // the label's number in its job, 0 when none
  std::string command;
  std::string text;
};

struct StoredDiagnostic {
  unsigned long long offset = 0;
  unsigned line = 0;   // 0 when it concerns the job, not a line of it
  unsigned label = 0;  // as in StoredAction
  std::string message;
};

// A job but for its actions and diagnostics: what a page copies of every job it lists.
struct StoredJobHead {
  unsigned id = 0;
  TimePoint time;
  std::string source;
  std::size_t size = 0;  // bytes received so far
  bool done = false;
  unsigned labels_printed = 0;
  unsigned labels_kept = 0;
  unsigned long long actions_not_kept = 0;
  unsigned long long diagnostics_not_kept = 0;
  std::shared_ptr<const std::string> bytes;  // the whole job, once done
  // Its share of what the store keeps: its bytes once done, its actions and diagnostics.
  std::size_t kept_bytes = 0;
};

struct StoredJob : StoredJobHead {
  std::vector<StoredAction> actions;
  std::vector<StoredDiagnostic> diagnostics;
};

struct PrinterState {
  int dpi = 203;
  int width = 0;   // dots
  int height = 0;  // 0 until the label height is set
  std::vector<std::string> graphics;
  std::vector<std::string> forms;
};

struct Event {
  TimePoint time;
  std::string message;
};

// The rows of bounds.h: max_labels, max_jobs (beyond it the oldest jobs left without labels
// go; the newest always stays), max_kept_bytes (the PNGs, job bytes, actions and diagnostics
// kept; the oldest jobs go first beyond it, the newest always stays), max_events, and
// max_entries_per_job (a job's actions and diagnostics beyond it are counted, not kept).
struct StoreLimits {
  VELNOR_VP_STORE_BOUNDS(VELNOR_VP_BOUND_FIELD, )
};

// One page of a list, newest first: what follows the item `after` (all from the newest when
// none), at most `limit` items; more tells whether older ones follow.
struct JobPageEntry {
  StoredJob job;                 // its actions and diagnostics as many as the page had room for
  std::vector<unsigned> labels;  // the numbers of its labels kept
  std::size_t actions_not_copied = 0;
  std::size_t diagnostics_not_copied = 0;
};
struct JobsPage {
  std::vector<JobPageEntry> jobs;
  bool more = false;
};
struct LabelPageEntry {
  StoredLabel label;
  bool job_kept = false;  // time and source are known
  TimePoint time;
  std::string source;
};
struct LabelsPage {
  std::vector<LabelPageEntry> labels;
  bool more = false;
};

struct StoreSnapshot {
  std::uint64_t version = 0;
  std::shared_ptr<const PrinterState> printer;  // never null
  std::vector<StoredJob> jobs;                  // oldest first
  std::vector<StoredLabel> labels;              // oldest first
  std::vector<Event> events;                    // oldest first
  unsigned long long jobs_received = 0;
  unsigned long long jobs_printed = 0;
  unsigned long long labels_printed = 0;
  std::size_t kept_bytes = 0;
  std::size_t jobs_kept = 0;
  std::size_t labels_kept = 0;
  HeldBytes pending;  // the bytes of jobs not yet printed
};

class LabelStore {
 public:
  explicit LabelStore(StoreLimits limits) : limits_(limits) {}

  void begin_job(unsigned id, TimePoint time, std::string source);
  void add_label(StoredLabel label);
  void add_action(unsigned job, StoredAction action);
  void add_diagnostic(unsigned job, StoredDiagnostic diagnostic);
  void end_job(unsigned job, std::shared_ptr<const std::string> bytes);
  void set_printer(PrinterState printer);
  void add_event(std::string message);
  // Where the snapshot reads the bytes that jobs not yet printed hold. Set before any thread
  // uses the store.
  void set_held_bytes(std::function<HeldBytes()> read) { held_bytes_ = std::move(read); }
  // Drops every job done, its labels and the events; the printer's state stays.
  void clear();

  StoreSnapshot snapshot(bool with_entries = true) const;
  // Pages cost what they hold, however much is kept. after_job 0: from the newest. A page of
  // jobs ends early rather than copy more than max_bytes of their actions and diagnostics; its
  // first job always comes, with what fits of them.
  JobsPage jobs_page(unsigned after_job, std::size_t limit,
                     std::size_t max_bytes = static_cast<std::size_t>(-1)) const;
  LabelsPage labels_page(unsigned after_job, unsigned after_number, std::size_t limit) const;
  // Waits until at least count jobs were printed; false when limit ran out first.
  bool wait_for_jobs_printed(unsigned long long count, std::chrono::milliseconds limit) const;
  std::shared_ptr<const std::string> label_png(unsigned job, unsigned number) const;
  std::shared_ptr<const std::string> label_preview(unsigned job, unsigned number) const;
  int dpi() const;
  std::shared_ptr<const std::string> job_bytes(unsigned job) const;
  const StoreLimits& limits() const { return limits_; }

 private:
  StoredJob* find_job(unsigned id);
  const StoredLabel* find_label(unsigned job, unsigned number) const;
  const StoredJob* find_job(unsigned id) const;
  void event_locked(std::string message);
  void enforce_bounds_locked();
  void changed_locked() {
    ++version_;
    changed_.notify_all();
  }

  const StoreLimits limits_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t version_ = 0;
  // Shared with the snapshots: a look at the state copies no names.
  std::shared_ptr<const PrinterState> printer_ = std::make_shared<const PrinterState>();
  std::deque<StoredJob> jobs_;
  std::deque<StoredLabel> labels_;
  std::deque<Event> events_;
  std::size_t kept_bytes_ = 0;
  unsigned long long jobs_received_ = 0;
  unsigned long long jobs_printed_ = 0;
  unsigned long long labels_printed_ = 0;
  std::function<HeldBytes()> held_bytes_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_LABEL_STORE_H_
