#include "truetype/text_geometry.h"

namespace velnor::truetype {
namespace {

// The widest side a bitmap may have: the image's window is written in 16-bit fields.
constexpr std::int64_t kMaxSide = 32767;

std::int64_t round_up_to_32(std::int64_t value) { return (value + 31) / 32 * 32; }

}  // namespace

int escapement_for(int orientation) {
  switch (orientation) {
    case 2:
      return 900;
    case 3:
      return 1800;
    case 4:
      return 2700;
    default:
      return 0;
  }
}

bool layout_for(int orientation, int cx, int cy, TextLayout* layout) {
  if (cx <= 0 || cy <= 0) return false;
  // along: the rounded extent along the baseline; across: across it.
  const std::int64_t along = round_up_to_32(cx);
  const std::int64_t across = round_up_to_32(cy);
  if (along > kMaxSide || across > kMaxSide) return false;
  const int a = static_cast<int>(along);
  const int c = static_cast<int>(across);
  switch (orientation) {
    case 2:
      *layout = {c, a, 0, a, 0};
      break;
    case 3:
      *layout = {a, c, a, c, 0};
      break;
    case 4:
      *layout = {c, a, c, 0, 0};
      break;
    default:
      *layout = {a, c, 0, 0, 0};
      break;
  }
  layout->bytes = static_cast<std::uint32_t>(along * across / 8);
  return true;
}

}  // namespace velnor::truetype
