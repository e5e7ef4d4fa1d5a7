// The geometry of text rendered as a graphic: the turn an orientation stands for, and the
// bitmap's sides and the text origin for a measured extent.
#ifndef VELNOR_TRUETYPE_TEXT_GEOMETRY_H_
#define VELNOR_TRUETYPE_TEXT_GEOMETRY_H_

#include <cstdint>

namespace velnor::truetype {

// The escapement (tenths of a degree, counter-clockwise) of an orientation: 2, 3 and 4 turn by
// 90, 180 and 270 degrees; every other value leaves the text unturned.
int escapement_for(int orientation);

struct TextLayout {
  int width;  // the bitmap's sides
  int height;
  int origin_x;  // where the text cell's top-left corner goes before the turn
  int origin_y;
  std::uint32_t bytes;  // of the one-bit pixel buffer
};

// The layout for an extent of cx × cy pixels: both rounded up to multiples of 32 (W and H),
// the sides W × H, or H × W when turned by a quarter. False when there is nothing to draw
// (either side is 0 or negative) or when a side would exceed 32767 pixels, more than any
// label and more than the image's 16-bit window fields can be trusted with.
bool layout_for(int orientation, int cx, int cy, TextLayout* layout);

}  // namespace velnor::truetype

#endif  // VELNOR_TRUETYPE_TEXT_GEOMETRY_H_
