/*
 * Passes jobs from the threads that receive them to the one that prints them, first in, first out,
 * with one mutex over the queue, the ids and the end flags. take sleeps until a job or an end
 * arrives: after finish it still hands out what is queued, after close nothing more. The byte
 * counters are atomics apart from the mutex.
 */
#include "job_queue.h"

namespace velnor::virtual_printer {

unsigned JobQueue::push(std::shared_ptr<Job> job) {
  unsigned id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = job->id = next_id_++;
    queue_.push_back(std::move(job));
  }
  changed_.notify_all();
  return id;
}

unsigned JobQueue::number(Job& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  return job.id = next_id_++;
}

std::shared_ptr<Job> JobQueue::take() {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || closed_ || finished_; });
    if (closed_ || queue_.empty()) return nullptr;
    job = std::move(queue_.front());
    queue_.pop_front();
  }
  // Called after the lock is released, so the callback may use the queue itself without a
  // deadlock.
  if (taken_) taken_();
  return job;
}

std::size_t JobQueue::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void JobQueue::hold(std::size_t bytes) {
  const std::size_t now = held_ += bytes;
  std::size_t peak = peak_held_.load();
  // A failed exchange reloads peak, so the loop ends once now is stored or a higher peak is found.
  while (now > peak && !peak_held_.compare_exchange_weak(peak, now)) {
  }
}

void JobQueue::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

std::vector<std::shared_ptr<Job>> JobQueue::close() {
  std::vector<std::shared_ptr<Job>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    left.assign(queue_.begin(), queue_.end());
    queue_.clear();
  }
  changed_.notify_all();
  return left;
}

}  // namespace velnor::virtual_printer
