// Jobs on their way from the connections to the one printer: each job is the bytes of one
// connection; the printer takes them whole and in arrival order, while a job still arriving is
// read as it comes.
#ifndef VELNOR_TOOLS_PREVIEW_JOB_QUEUE_H_
#define VELNOR_TOOLS_PREVIEW_JOB_QUEUE_H_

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
  unsigned id = 0;                             // 1 for the first job, then counting up
  std::chrono::system_clock::time_point time;  // when its first byte arrived
  std::string source;                          // the host's address and port

  // Guarded by the queue until complete, then read-only.
  std::string bytes;
  bool complete = false;
  std::vector<JobNote> notes;
};

class JobQueue {
 public:
  // taken runs on the printer's thread whenever it takes a job: there is room for another.
  // Set before any thread uses the queue.
  void set_taken(std::function<void()> taken) { taken_ = std::move(taken); }

  // A job whose first bytes have arrived; it joins the queue behind the earlier ones.
  std::shared_ptr<Job> open(std::string source, const char* data, std::size_t size);
  void append(Job& job, const char* data, std::size_t size);
  // No more bytes will come; note, when given, says why it ended early.
  void finish(Job& job, const JobNote* note = nullptr);

  // The next job in arrival order; null once the queue is closed and empty.
  std::shared_ptr<Job> take();
  enum class Read { kBytes, kQuiet, kEnd };
  // Waits up to quiet for the job to hold bytes past from, then copies up to limit bytes of
  // them into chunk: kBytes with some, kQuiet when none came in time, kEnd once the job is
  // complete and every byte was read.
  Read read(const Job& job, std::size_t from, std::size_t limit, std::chrono::milliseconds quiet,
            std::string* chunk);
  // Jobs received whole that the printer has not taken yet.
  std::size_t waiting_complete() const;

  // No more jobs: take returns null after the last one.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;
  unsigned next_id_ = 1;
  bool closed_ = false;
  std::function<void()> taken_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_TOOLS_PREVIEW_JOB_QUEUE_H_
