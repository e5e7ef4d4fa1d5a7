#include "label_store.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace velnor::virtual_printer {
namespace {

std::size_t size_of(const StoredAction& action) {
  return sizeof action + action.command.size() + action.text.size();
}

std::size_t size_of(const StoredDiagnostic& diagnostic) {
  return sizeof diagnostic + diagnostic.message.size();
}

// Counts the pictures alone. It is worked out again when the label is dropped, so a stored label's
// pictures must not be replaced, or kept_bytes_ would drift.
std::size_t size_of(const StoredLabel& label) {
  return (label.png ? label.png->size() : 0) + (label.preview ? label.preview->size() : 0);
}

// Keeps entry while fewer than most are kept; beyond, only counts it. The bytes it takes.
template <typename Entry>
std::size_t keep_bounded(std::vector<Entry>& entries, unsigned long long* not_kept,
                         std::size_t most, Entry entry) {
  if (entries.size() >= most) {
    ++*not_kept;
    // Zero lets the caller add the result to its totals without asking whether the entry was kept.
    return 0;
  }
  // Measured before the move, which may leave the entry's strings empty.
  const std::size_t size = size_of(entry);
  entries.push_back(std::move(entry));
  return size;
}

// The orders jobs and labels are kept in: jobs by id, labels by job and number.
bool job_before(const StoredJob& kept, unsigned id) { return kept.id < id; }
bool label_before(const StoredLabel& kept, std::pair<unsigned, unsigned> wanted) {
  return std::make_pair(kept.job, kept.number) < wanted;
}

// The first kept at or after id (or the label job-number).
template <typename Jobs>
auto first_job_from(Jobs& jobs, unsigned id) {
  return std::lower_bound(jobs.begin(), jobs.end(), id, job_before);
}
template <typename Labels>
auto first_label_from(Labels& labels, unsigned job, unsigned number) {
  return std::lower_bound(labels.begin(), labels.end(), std::make_pair(job, number), label_before);
}

// Copies entries while their bytes stay within *budget; the number left out.
template <typename Entry>
std::size_t copy_within(const std::vector<Entry>& from, std::vector<Entry>* to,
                        std::size_t* budget) {
  std::size_t copied = 0;
  for (; copied < from.size() && size_of(from[copied]) <= *budget; ++copied) {
    *budget -= size_of(from[copied]);
  }
  to->assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(copied));
  return from.size() - copied;
}

}  // namespace

StoredJob* LabelStore::find_job(unsigned id) {
  // as_const selects the const overload, without which this would call itself. Casting const away
  // is sound since the object here is not const.
  return const_cast<StoredJob*>(std::as_const(*this).find_job(id));
}

const StoredJob* LabelStore::find_job(unsigned id) const {
  const auto job = first_job_from(jobs_, id);
  return job != jobs_.end() && job->id == id ? &*job : nullptr;
}

void LabelStore::begin_job(unsigned id, TimePoint time, std::string source) {
  std::lock_guard<std::mutex> lock(mutex_);
  StoredJob job;
  job.id = id;
  job.time = time;
  job.source = std::move(source);
  jobs_.push_back(std::move(job));
  ++jobs_received_;
  // The new job is already the last in the list, and the bounds spare the newest, so it cannot be
  // dropped here to make room.
  enforce_bounds_locked();
  changed_locked();
}

void LabelStore::add_label(StoredLabel label) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++labels_printed_;
  if (StoredJob* job = find_job(label.job)) {
    // Takes the label's number as the count so far, which holds as long as a job's labels are
    // numbered 1, 2, 3 in turn.
    job->labels_printed = label.number;
    ++job->labels_kept;
  }
  kept_bytes_ += size_of(label);
  labels_.push_back(std::move(label));
  // Comes after labels_kept is raised, because it may drop labels of this same job and lower the
  // count again.
  enforce_bounds_locked();
  changed_locked();
}

void LabelStore::add_action(unsigned job_id, StoredAction action) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (StoredJob* job = find_job(job_id)) {
    const std::size_t size = keep_bounded(job->actions, &job->actions_not_kept,
                                          limits_.max_entries_per_job, std::move(action));
    // Added to the job and to the total alike, so that dropping the job can take off exactly its
    // share.
    job->kept_bytes += size;
    kept_bytes_ += size;
    enforce_bounds_locked();
  }
  changed_locked();
}

void LabelStore::add_diagnostic(unsigned job_id, StoredDiagnostic diagnostic) {
  std::lock_guard<std::mutex> lock(mutex_);
  // What concerns the job as a whole (a bound it hit) is kept however many lines went wrong.
  const std::size_t most =
      diagnostic.line == 0 ? std::numeric_limits<std::size_t>::max() : limits_.max_entries_per_job;
  if (StoredJob* job = find_job(job_id)) {
    const std::size_t size =
        keep_bounded(job->diagnostics, &job->diagnostics_not_kept, most, std::move(diagnostic));
    job->kept_bytes += size;
    kept_bytes_ += size;
    enforce_bounds_locked();
  }
  changed_locked();
}

void LabelStore::end_job(unsigned job_id, std::shared_ptr<const std::string> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++jobs_printed_;
  StoredJob* job = find_job(job_id);
  if (job == nullptr) return changed_locked();
  job->done = true;
  job->size = bytes ? bytes->size() : 0;
  job->kept_bytes += job->size;
  kept_bytes_ += job->size;
  job->bytes = std::move(bytes);
  enforce_bounds_locked();
  changed_locked();
}

void LabelStore::set_printer(PrinterState printer) {
  std::lock_guard<std::mutex> lock(mutex_);
  printer_ = std::make_shared<const PrinterState>(std::move(printer));
  changed_locked();
}

void LabelStore::add_event(std::string message) {
  std::lock_guard<std::mutex> lock(mutex_);
  event_locked(std::move(message));
  changed_locked();
}

// The caller holds mutex_. Events are bounded by number only and do not count in kept_bytes_.
void LabelStore::event_locked(std::string message) {
  events_.push_back({std::chrono::system_clock::now(), std::move(message)});
  while (events_.size() > limits_.max_events) events_.pop_front();
}

// Empties the lists but not the running counts of jobs and labels, so waits on jobs_printed_ stay
// valid.
void LabelStore::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A job still being printed stays, so what it prints next has a place to go.
  std::deque<StoredJob> open;
  for (StoredJob& job : jobs_) {
    if (job.done) continue;
    job.labels_kept = 0;  // its labels so far go with the others
    open.push_back(std::move(job));
  }
  jobs_ = std::move(open);
  labels_.clear();
  events_.clear();
  kept_bytes_ = 0;
  // The labels are all gone, so the total is what the open jobs hold in actions and diagnostics.
  for (const StoredJob& job : jobs_) kept_bytes_ += job.kept_bytes;
  changed_locked();
}

void LabelStore::enforce_bounds_locked() {
  while (labels_.size() > limits_.max_labels) {
    const StoredLabel& oldest = labels_.front();
    kept_bytes_ -= size_of(oldest);
    if (StoredJob* job = find_job(oldest.job)) --job->labels_kept;
    event_locked("label " + std::to_string(oldest.job) + "-" + std::to_string(oldest.number) +
                 " dropped: " + bound_text(Bound::max_labels, limits_.max_labels) +
                 " are kept, the oldest go first");
    labels_.pop_front();
  }
  // Jobs left without labels go, oldest first, beyond their own bound; the newest stays, so
  // that a job that printed nothing still shows why.
  while (jobs_.size() > limits_.max_jobs) {
    const auto newest = std::prev(jobs_.end());
    const auto empty = std::find_if(jobs_.begin(), newest, [](const StoredJob& job) {
      return job.done && job.labels_kept == 0;
    });
    if (empty == newest) break;
    kept_bytes_ -= empty->kept_bytes;
    jobs_.erase(empty);
  }
  // While the pictures and bytes kept exceed their budget, the oldest jobs go with their
  // labels; the newest job and one still printing always stay.
  while (kept_bytes_ > limits_.max_kept_bytes && jobs_.size() > 1 && jobs_.front().done) {
    const StoredJob& oldest = jobs_.front();
    kept_bytes_ -= oldest.kept_bytes;
    std::size_t labels = 0;
    while (!labels_.empty() && labels_.front().job == oldest.id) {
      kept_bytes_ -= size_of(labels_.front());
      labels_.pop_front();
      ++labels;
    }
    event_locked("job " + std::to_string(oldest.id) + " and its " + std::to_string(labels) +
                 " labels dropped: what is kept would take more than " +
                 std::to_string(limits_.max_kept_bytes) + " " + row_of(Bound::max_kept_bytes).noun);
    jobs_.pop_front();
  }
}

StoreSnapshot LabelStore::snapshot(bool with_entries) const {
  std::lock_guard<std::mutex> lock(mutex_);
  StoreSnapshot snapshot;
  snapshot.version = version_;
  snapshot.printer = printer_;
  snapshot.events.assign(events_.begin(), events_.end());
  snapshot.jobs_received = jobs_received_;
  snapshot.jobs_printed = jobs_printed_;
  snapshot.labels_printed = labels_printed_;
  snapshot.kept_bytes = kept_bytes_;
  snapshot.jobs_kept = jobs_.size();
  snapshot.labels_kept = labels_.size();
  // The callback runs with mutex_ held, so it must not call back into the store. Without one,
  // pending keeps its initial value.
  if (held_bytes_) snapshot.pending = held_bytes_();
  if (with_entries) {
    snapshot.jobs.assign(jobs_.begin(), jobs_.end());
    snapshot.labels.assign(labels_.begin(), labels_.end());
  }
  return snapshot;
}

JobsPage LabelStore::jobs_page(unsigned after_job, std::size_t limit, std::size_t max_bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  JobsPage page;
  // Newest first: the page starts at the newest job older than after_job.
  auto end = after_job == 0 ? jobs_.end() : first_job_from(jobs_, after_job);
  std::size_t budget = max_bytes;
  while (end != jobs_.begin() && page.jobs.size() < limit) {
    const StoredJob& job = *std::prev(end);
    const std::size_t entries = job.kept_bytes - (job.bytes ? job.bytes->size() : 0);
    if (!page.jobs.empty() && entries > budget) break;
    --end;
    JobPageEntry entry;
    static_cast<StoredJobHead&>(entry.job) = job;
    entry.diagnostics_not_copied = copy_within(job.diagnostics, &entry.job.diagnostics, &budget);
    entry.actions_not_copied = copy_within(job.actions, &entry.job.actions, &budget);
    for (auto label = first_label_from(labels_, job.id, 0);
         label != labels_.end() && label->job == job.id; ++label) {
      entry.labels.push_back(label->number);
    }
    page.jobs.push_back(std::move(entry));
  }
  page.more = end != jobs_.begin();
  return page;
}

LabelsPage LabelStore::labels_page(unsigned after_job, unsigned after_number,
                                   std::size_t limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  LabelsPage page;
  auto end = after_job == 0 ? labels_.end() : first_label_from(labels_, after_job, after_number);
  while (end != labels_.begin() && page.labels.size() < limit) {
    --end;
    LabelPageEntry entry{*end, false, {}, {}};
    if (const StoredJob* job = find_job(end->job)) {
      entry.job_kept = true;
      entry.time = job->time;
      entry.source = job->source;
    }
    page.labels.push_back(std::move(entry));
  }
  page.more = end != labels_.begin();
  return page;
}

// True at once if the count is already reached, false if the time runs out first. count is a total
// since the store was made, not a number of further jobs.
bool LabelStore::wait_for_jobs_printed(unsigned long long count,
                                       std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return jobs_printed_ >= count; });
}

const StoredLabel* LabelStore::find_label(unsigned job, unsigned number) const {
  const auto label = first_label_from(labels_, job, number);
  return label != labels_.end() && label->job == job && label->number == number ? &*label : nullptr;
}

// The shared pointer keeps the picture alive for the caller even if the label is dropped right
// after the lock is released.
std::shared_ptr<const std::string> LabelStore::label_png(unsigned job, unsigned number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const StoredLabel* label = find_label(job, number);
  return label ? label->png : nullptr;
}

std::shared_ptr<const std::string> LabelStore::label_preview(unsigned job, unsigned number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const StoredLabel* label = find_label(job, number);
  return label ? label->preview : nullptr;
}

int LabelStore::dpi() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return printer_->dpi;
}

// Null for a job not kept and for one that has not ended, as end_job is what stores the bytes.
std::shared_ptr<const std::string> LabelStore::job_bytes(unsigned job) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const StoredJob* stored = find_job(job);
  return stored ? stored->bytes : nullptr;
}

}  // namespace velnor::virtual_printer
