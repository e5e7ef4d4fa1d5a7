// Counting a job's cost against its bounds.
#include "preview/budget.h"

#include <cstdio>

namespace velnor::preview {

namespace {

// What each kind's stop message counts, in the list's order.
const char* const kNouns[] = {
#define VELNOR_PREVIEW_NOUN(type, field, counter, value, option, key, noun, ...) noun,
    VLNP_JOB_LIMITS(VELNOR_PREVIEW_NOUN)
#undef VELNOR_PREVIEW_NOUN
};

const char* noun(Budget::Kind kind) { return kNouns[static_cast<std::size_t>(kind)]; }

}  // namespace

void Budget::start(unsigned job) {
  for (std::uint64_t& spent : spent_) spent = 0;
  started_ = std::chrono::steady_clock::now();
  checks_ = 0;
  job_.store(job);
}

std::uint64_t Budget::limit(Kind kind) const {
  switch (kind) {
#define VELNOR_PREVIEW_LIMIT(type, field, counter, ...) \
  case Kind::counter:                                   \
    return static_cast<std::uint64_t>(limits_.field);
    VLNP_JOB_LIMITS(VELNOR_PREVIEW_LIMIT)
#undef VELNOR_PREVIEW_LIMIT
  }
  return 0;
}

bool Budget::would_exceed(Kind kind, std::uint64_t amount) const {
  const std::uint64_t bound = limit(kind);
  // Subtracts instead of adding, so a huge amount cannot wrap round; the first test keeps bound -
  // amount from going below zero. With a bound of 10 and 7 spent, 3 more pass (7 > 7 is false) and
  // 4 do not (7 > 6).
  return amount > bound || spent_[static_cast<std::size_t>(kind)] > bound - amount;
}

void Budget::spend(Kind kind, std::uint64_t amount) {
  if (would_exceed(kind, amount)) {
    throw JobStop{"more than " + std::to_string(limit(kind)) + " " + noun(kind)};
  }
  spent_[static_cast<std::size_t>(kind)] += amount;
}

void Budget::check() {
  if (cancelled_job_.load() == job_.load() && job_.load() != 0) {
    throw JobStop{"cancelled"};
  }
  // The clock costs more than a command: read it every 64th call.
  if (++checks_ % 64 != 0) return;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (elapsed > limits_.seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "more than %g %s", limits_.seconds, noun(Kind::kSeconds));
    throw JobStop{text};
  }
}

}  // namespace velnor::preview
