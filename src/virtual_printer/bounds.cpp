#include "bounds.h"

namespace velnor::virtual_printer {

std::string bound_text(Bound bound, std::uint64_t value) {
  const BoundRow& row = row_of(bound);
  switch (row.kind) {
    case BoundKind::kBytes:
      if (value % (std::uint64_t{1} << 20) == 0) return std::to_string(value >> 20) + " MiB";
      return std::to_string(value) + " bytes";
    case BoundKind::kSeconds:
      if (value % 1000 == 0) return std::to_string(value / 1000) + " s";
      return std::to_string(value) + " ms";
    case BoundKind::kCount:
      break;
  }
  return std::to_string(value) + " " + row.noun;
}

std::string bound_text(Bound bound, std::chrono::milliseconds value) {
  return bound_text(bound, static_cast<std::uint64_t>(value.count()));
}

}  // namespace velnor::virtual_printer
