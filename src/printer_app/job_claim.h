// One run of a job at a time. PAPPL 1.3.1 starts a pending job's thread before it marks the job
// processing, so a job submitted in that gap starts the same job again: two threads then print
// it at once on one device. The first run claims the job; a second waits until the first is
// done and then does nothing, so the label prints once and no state is shared.
#ifndef VELNOR_PRINTER_APP_JOB_CLAIM_H_
#define VELNOR_PRINTER_APP_JOB_CLAIM_H_

#include <pappl/pappl.h>

namespace velnor::printer_app {

class JobClaim {
 public:
  // Claims job, or waits until the run that holds it ends (then claimed() is false).
  explicit JobClaim(pappl_job_t* job);
  ~JobClaim();
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;

  bool claimed() const { return claimed_; }

 private:
  pappl_job_t* job_;
  bool claimed_;
};

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_JOB_CLAIM_H_
