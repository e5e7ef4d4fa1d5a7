// The raw-bitmap command's formatting, shared by VLN_DrawBinGraphics and every other writer of
// raw bitmaps (the printer application's raster path), so that both write the same bytes.
#ifndef VELNOR_COMMANDS_RAW_BITMAP_H_
#define VELNOR_COMMANDS_RAW_BITMAP_H_

#include "port/command_frame.h"

namespace velnor::commands {

// The header "GW" x, y, width (bytes of one row), height (rows), with no line end: the
// width × height bytes of the image follow it unchanged. The printer reads the height's
// digits up to the first byte that is not one, so an image whose first byte is an ASCII digit
// would lengthen the height.
port::Outcome raw_bitmap_header(port::CommandText& text, int x, int y, int width, int height);

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_RAW_BITMAP_H_
