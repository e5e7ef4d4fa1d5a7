/*
 * Formats the bitmap header alone; the caller appends the image bytes right behind it.
 */
#include "commands/raw_bitmap.h"

namespace velnor::commands {

port::Outcome raw_bitmap_header(port::CommandText& text, int x, int y, int width, int height) {
  return text.format("GW%d,%d,%d,%d", x, y, width, height);
}

}  // namespace velnor::commands
