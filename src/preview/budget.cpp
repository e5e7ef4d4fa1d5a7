// Counting a job's cost against its bounds.
#include "preview/budget.h"

#include <cstdio>

namespace velnor::preview {

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum.
const char* const kNames[] = {"elements",     "letters",     "dots",   "labels",
                              "form recalls", "diagnostics", "actions"};

}  // namespace

void Budget::start(unsigned job) {
  for (std::uint64_t& spent : spent_) spent = 0;
  started_ = std::chrono::steady_clock::now();
  checks_ = 0;
  job_.store(job);
}

std::uint64_t Budget::limit(Kind kind) const {
  switch (kind) {
    case Kind::kElements:
      return limits_.elements;
    case Kind::kLetters:
      return limits_.letters;
    case Kind::kDots:
      return limits_.dots;
    case Kind::kLabels:
      return limits_.labels;
    case Kind::kFormRecalls:
      return limits_.form_recalls;
    case Kind::kDiagnostics:
      return limits_.diagnostics;
    case Kind::kActions:
      // Leaves the switch for the return below it, which gives the function a result on every
      // path.
      break;
  }
  return limits_.actions;
}

bool Budget::would_exceed(Kind kind, std::uint64_t amount) const {
  const std::uint64_t bound = limit(kind);
  // Subtracts instead of adding, so a huge amount cannot wrap round; the first test keeps bound -
  // amount from going below zero. With a bound of 10 and 7 spent, 3 more pass (7 > 7 is false) and
  // 4 do not (7 > 6).
  return amount > bound || spent_[static_cast<std::size_t>(kind)] > bound - amount;
}

void Budget::spend(Kind kind, std::uint64_t amount) {
  // Thrown before the addition, so a refused amount is not counted.
  if (would_exceed(kind, amount)) {
    throw JobStop{"more than " + std::to_string(limit(kind)) + " " +
                  kNames[static_cast<std::size_t>(kind)]};
  }
  spent_[static_cast<std::size_t>(kind)] += amount;
}

void Budget::check() {
  // Both job numbers start at 0, so without the second test job 0 would look cancelled from the
  // outset.
  if (cancelled_job_.load() == job_.load() && job_.load() != 0) {
    throw JobStop{"cancelled"};
  }
  // The clock costs more than a command: read it every 64th call.
  if (++checks_ % 64 != 0) return;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (elapsed > limits_.seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "more than %g seconds", limits_.seconds);
    throw JobStop{text};
  }
}

}  // namespace velnor::preview
