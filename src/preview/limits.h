// The renderer's own bounds, beside the job limits a caller sets (JobLimits).
#ifndef VELNOR_PREVIEW_LIMITS_H_
#define VELNOR_PREVIEW_LIMITS_H_

#include <cstddef>

namespace velnor::preview {

// What the printer refuses to hold: stored graphics, forms, their names and the elements
// waiting in the image buffer together, and the labels gathered until clear_output.
constexpr std::size_t kStoreBudget = 64u << 20;
constexpr std::size_t kOutputBudget = 256u << 20;
// A label's width, and a bitmap's side, at the most.
constexpr int kMaxSide = 32767;
// A label's height may reach this, as the height command takes it.
constexpr int kMaxHeight = 65535;

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_LIMITS_H_
