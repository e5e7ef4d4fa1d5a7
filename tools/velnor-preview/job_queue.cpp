/*
 * Hands jobs from the threads that receive them to the one that prints, while their bytes still
 * arrive. Receivers call open, append, then finish; the printer calls take, then read with a
 * growing offset until kEnd. One mutex guards queue and job contents, and one condition variable
 * wakes both take and read.
 */
#include "job_queue.h"

#include <algorithm>

namespace velnor::virtual_printer {

std::shared_ptr<Job> JobQueue::open(std::string source, const char* data, std::size_t size) {
  auto job = std::make_shared<Job>();
  job->time = std::chrono::system_clock::now();
  job->source = std::move(source);
  job->bytes.assign(data, size);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbered under the same lock as the push, so ids follow queue order.
    job->id = next_id_++;
    queue_.push_back(job);
  }
  changed_.notify_all();
  return job;
}

void JobQueue::append(Job& job, const char* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.bytes.append(data, size);
  }
  changed_.notify_all();
}

void JobQueue::finish(Job& job, const JobNote* note) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (note != nullptr) job.notes.push_back(*note);
    job.complete = true;
  }
  changed_.notify_all();
}

std::shared_ptr<Job> JobQueue::take() {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
    // Reached only when closed; jobs still queued are handed out first.
    if (queue_.empty()) return nullptr;
    job = std::move(queue_.front());
    queue_.pop_front();
  }
  // Called after unlocking, so the callback may use the queue itself.
  if (taken_) taken_();
  return job;
}

JobQueue::Read JobQueue::read(const Job& job, std::size_t from, std::size_t limit,
                              std::chrono::milliseconds quiet, std::string* chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  chunk->clear();
  if (!changed_.wait_for(lock, quiet, [&] { return job.bytes.size() > from || job.complete; })) {
    return Read::kQuiet;
  }
  if (job.bytes.size() <= from) return Read::kEnd;
  // Copied under the lock, as append may move the bytes. With 10 held, from 8 and limit 4, 2 are
  // copied.
  chunk->assign(job.bytes, from, std::min(limit, job.bytes.size() - from));
  return Read::kBytes;
}

std::size_t JobQueue::waiting_complete() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(queue_.begin(), queue_.end(), [](const auto& job) { return job->complete; }));
}

void JobQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace velnor::virtual_printer
