/*
 * Paints runs of pixels in the packed bitmap byte by byte, masking the two end bytes so that
 * pixels beside the run keep their colour.
 */
#include "platform/posix/mono_bitmap.h"

#include <algorithm>
#include <cstring>

namespace velnor::platform::posix {

void MonoBitmap::fill_span(int y, int x0, int x1, bool white) {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  if (x0 >= x1) return;
  std::uint8_t* line = bits_.data() + static_cast<std::size_t>(y) * stride_;
  auto set = [&](int byte, std::uint8_t mask) {
    line[byte] = white ? static_cast<std::uint8_t>(line[byte] | mask)
                       : static_cast<std::uint8_t>(line[byte] & ~mask);
  };
  const int first = x0 >> 3;
  const int last = (x1 - 1) >> 3;
  // For x0 = 3 and x1 = 13, head is 0x1F in byte 0 and tail 0xF8 in byte 1.
  const auto head = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
  const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
  // Both ends share a byte: pixels 2 to 4 give 0x3F & 0xF8 = 0x38.
  if (first == last) {
    set(first, head & tail);
    return;
  }
  set(first, head);
  if (last > first + 1) std::memset(line + first + 1, white ? 0xFF : 0x00, last - first - 1);
  set(last, tail);
}

}  // namespace velnor::platform::posix
