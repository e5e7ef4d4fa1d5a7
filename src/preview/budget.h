// The one place where a job's cost is counted against its JobLimits: every element, letter,
// dot, label, form recall, diagnostic and action of a job, and its wall time. Reaching a bound
// throws JobStop, which the machine catches at the job's top: the job is read past from there.
#ifndef VELNOR_PREVIEW_BUDGET_H_
#define VELNOR_PREVIEW_BUDGET_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "preview/records.h"

namespace velnor::preview {

// Why a job stopped, as its one diagnostic says it.
struct JobStop {
  std::string reason;
};

class Budget {
 public:
  // One kind a bound of JobLimits; form_depth and seconds are bounds of another sort, never
  // spent.
  enum class Kind {
#define VELNOR_PREVIEW_KIND(type, field, counter, ...) counter,
    VLNP_JOB_LIMITS(VELNOR_PREVIEW_KIND)
#undef VELNOR_PREVIEW_KIND
  };
  static constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::kSeconds) + 1;

  void set_limits(const JobLimits& limits) { limits_ = limits; }
  const JobLimits& limits() const { return limits_; }

  // A new job begins: nothing spent, its clock starts.
  void start(unsigned job);
  // Counts amount against kind; throws JobStop once the job would pass its bound.
  void spend(Kind kind, std::uint64_t amount);
  // Whether amount more of kind would pass the bound, without spending it.
  bool would_exceed(Kind kind, std::uint64_t amount) const;
  // Throws JobStop when the job's time is up or it was cancelled. Cheap: the clock is read
  // once every few calls.
  void check();
  // From any thread: the job now running stops at its next check.
  void cancel() { cancelled_job_.store(job_.load()); }
  // Whether the job now running was asked to stop.
  bool cancelled() const { return job_.load() != 0 && cancelled_job_.load() == job_.load(); }

 private:
  std::uint64_t limit(Kind kind) const;

  JobLimits limits_;
  std::uint64_t spent_[kKinds] = {};
  std::chrono::steady_clock::time_point started_;
  unsigned checks_ = 0;
  std::atomic<unsigned> job_{0};
  std::atomic<unsigned> cancelled_job_{0};
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_BUDGET_H_
