// One run of a job at a time. PAPPL 1.3.1 starts a pending job's thread before it marks the job
// processing, so a job submitted in that gap starts the same job again: two threads would print
// it at once on one device, and both would end it (closing the device under the next job,
// listing the job twice among the completed ones, which PAPPL later frees twice). The first run
// claims the job. A second run that meets it still printing waits until it is done and then
// parks its thread for good, so that it neither prints nor ends the job again; one that comes
// after the first run ended prints nothing.
#ifndef VELNOR_PRINTER_APP_JOB_CLAIM_H_
#define VELNOR_PRINTER_APP_JOB_CLAIM_H_

#include <pappl/pappl.h>

namespace velnor::printer_app {

class JobClaim {
 public:
  // Claims job; a second run of a job being printed never returns from here.
  explicit JobClaim(pappl_job_t* job);
  ~JobClaim();
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;

  // False for a run of a job that has already been printed.
  bool claimed() const { return claimed_; }

 private:
  pappl_job_t* job_;
  bool claimed_;
};

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_JOB_CLAIM_H_
