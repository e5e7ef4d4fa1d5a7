// Jobs on their way from the connections to the one printer: a job joins the queue once it has
// arrived whole, so no host still sending holds back another's complete job; the printer takes
// them in the order they were complete.
#ifndef VELNOR_VIRTUAL_PRINTER_JOB_QUEUE_H_
#define VELNOR_VIRTUAL_PRINTER_JOB_QUEUE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velnor::virtual_printer {

// Why a job ended other than by its host closing the connection: reported with the job.
struct JobNote {
  unsigned long long offset = 0;  // bytes of the job received when it happened
  std::string message;
};

struct Job {
  unsigned id = 0;                             // given when it joins the queue: 1, 2, ...
  std::chrono::system_clock::time_point time;  // when its first byte arrived
  std::string source;                          // the host's address and port
  std::string bytes;
  std::vector<JobNote> notes;
  // The memory its bytes take, counted against the bytes that jobs not yet printed may hold.
  std::size_t held = 0;
  // Refused for want of room: none of it is printed, and its bytes are gone.
  bool dropped = false;
};

// The bytes held by jobs arriving, waiting and printing, and the most they ever held.
struct HeldBytes {
  std::size_t now = 0;
  std::size_t peak = 0;
};

// A job accepted but not printed whole when the printer stopped.
struct UnprintedJob {
  unsigned id = 0;
  std::string source;
  std::size_t size = 0;
  std::string why;
  std::string kept_as;       // the file holding its bytes, empty when none could be written
  std::string why_not_kept;  // then why not
};

class JobQueue {
 public:
  // taken runs on the printer's thread whenever it takes a job: there is room for another.
  // Set before any thread uses the queue.
  void set_taken(std::function<void()> taken) { taken_ = std::move(taken); }

  // Numbers the jobs from after_id + 1. Set before any thread uses the queue.
  void number_after(unsigned after_id) { next_id_ = after_id + 1; }
  // Gives the job the next id and queues it behind the earlier ones; its id.
  unsigned push(std::shared_ptr<Job> job);
  // Numbers a job that will never be queued (one cut off by a stop), in the same sequence.
  unsigned number(Job& job);
  // The next job; null once the queue is closed.
  std::shared_ptr<Job> take();
  // Jobs waiting for the printer.
  std::size_t waiting() const;

  // What jobs not yet printed hold: the network side adds as bytes arrive, and the studio adds a
  // batch it queues whole, each looking before it adds (so that the two together may pass the
  // bound by at most one studio batch); what a job held is given back once it is printed or
  // dropped.
  void hold(std::size_t bytes);
  void release(std::size_t bytes) { held_ -= bytes; }
  HeldBytes held() const { return {held_.load(), peak_held_.load()}; }

  // No more jobs: take returns null once the queue is empty.
  void finish();
  // No more jobs: take returns null from now on; the jobs not taken are handed back, oldest
  // first, for keeping elsewhere.
  std::vector<std::shared_ptr<Job>> close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;
  unsigned next_id_ = 1;
  bool closed_ = false;
  bool finished_ = false;
  std::function<void()> taken_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_held_{0};
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_JOB_QUEUE_H_
