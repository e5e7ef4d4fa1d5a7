#include "printer_app/job_claim.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace velnor::printer_app {

namespace {

struct Claims {
  std::mutex mutex;
  std::condition_variable released;
  std::set<pappl_job_t*> running;
};

Claims& claims() {
  static Claims* all = new Claims();  // jobs may still run while the process exits
  return *all;
}

}  // namespace

JobClaim::JobClaim(pappl_job_t* job) : job_(job) {
  Claims& all = claims();
  std::unique_lock<std::mutex> lock(all.mutex);
  claimed_ = all.running.insert(job).second;
  if (!claimed_) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job is already being printed: this run waits.");
    all.released.wait(lock, [&] { return all.running.count(job) == 0; });
  }
}

JobClaim::~JobClaim() {
  if (!claimed_) return;
  Claims& all = claims();
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    all.running.erase(job_);
  }
  all.released.notify_all();
}

}  // namespace velnor::printer_app
