#include "printer_app/job_claim.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace velnor::printer_app {

namespace {

// A job by its printer's id and its own: PAPPL may reuse a freed job's address.
using JobKey = std::pair<int, int>;

constexpr std::size_t kRememberedJobs = 1024;

struct Claims {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<JobKey> running;
  std::set<JobKey> done;
  std::deque<JobKey> done_order;  // the oldest is forgotten first
};

Claims& claims() {
  static Claims* all = new Claims();  // parked runs outlive every static destructor
  return *all;
}

JobKey key(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

}  // namespace

JobClaim::JobClaim(pappl_job_t* job) : job_(job), claimed_(false) {
  Claims& all = claims();
  const JobKey id = key(job);
  std::unique_lock<std::mutex> lock(all.mutex);
  if (all.done.count(id) != 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started again after it printed: skipped.");
    return;
  }
  if (all.running.insert(id).second) {
    claimed_ = true;
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_WARN,
              "The job was started twice: this second run waits for the first and then stops.");
  all.changed.wait(lock, [&] { return all.running.count(id) == 0; });
  // Returning would end the job a second time inside PAPPL; this thread stays parked.
  all.changed.wait(lock, [] { return false; });
}

JobClaim::~JobClaim() {
  if (!claimed_) return;
  Claims& all = claims();
  {
    const JobKey id = key(job_);
    std::lock_guard<std::mutex> lock(all.mutex);
    all.running.erase(id);
    if (all.done.insert(id).second) all.done_order.push_back(id);
    if (all.done_order.size() > kRememberedJobs) {
      all.done.erase(all.done_order.front());
      all.done_order.pop_front();
    }
  }
  all.changed.notify_all();
}

}  // namespace velnor::printer_app
