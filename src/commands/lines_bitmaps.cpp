// Lines, boxes and raw bitmaps.
#include <cstdint>

#include "commands/raw_bitmap.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "velnor.h"

using velnor::port::CommandText;
namespace port = velnor::port;
namespace commands = velnor::commands;

extern "C" {

VLN_API int VLN_CALL VLN_DrawLineXor(int x, int y, int width, int height) {
  return port::run_command(
      VLN_E_LINE_XOR_NOT_OPEN, VLN_E_LINE_XOR_APPEND_FAILED,
      [&](CommandText& text) { return text.format("LE%d,%d,%d,%d\r\n", x, y, width, height); });
}

VLN_API int VLN_CALL VLN_DrawLineOr(int x, int y, int width, int height) {
  return port::run_command(
      VLN_E_LINE_OR_NOT_OPEN, VLN_E_LINE_OR_APPEND_FAILED,
      [&](CommandText& text) { return text.format("LE%d,%d,%d,%d\r\n", x, y, width, height); });
}

// The thickness stands between the two points, in the line as in the parameters: 10, 20, 3, 110,
// 120 gives LS10,20,3,110,120.
VLN_API int VLN_CALL VLN_DrawDiagonal(int x, int y, int thickness, int end_x, int end_y) {
  return port::run_command(
      VLN_E_DIAGONAL_NOT_OPEN, VLN_E_DIAGONAL_APPEND_FAILED, [&](CommandText& text) {
        return text.format("LS%d,%d,%d,%d,%d\r\n", x, y, thickness, end_x, end_y);
      });
}

VLN_API int VLN_CALL VLN_DrawWhiteLine(int x, int y, int width, int height) {
  return port::run_command(
      VLN_E_WHITE_LINE_NOT_OPEN, VLN_E_WHITE_LINE_APPEND_FAILED,
      [&](CommandText& text) { return text.format("LW%d,%d,%d,%d\r\n", x, y, width, height); });
}

// The end point is written unchanged, with no conversion from a size. VLN_DrawWhiteLine, by
// contrast, takes a width and a height.
VLN_API int VLN_CALL VLN_DrawRectangle(int x, int y, int thickness, int end_x, int end_y) {
  return port::run_command(
      VLN_E_RECTANGLE_NOT_OPEN, VLN_E_RECTANGLE_APPEND_FAILED, [&](CommandText& text) {
        return text.format("X%d,%d,%d,%d,%d\r\n", x, y, thickness, end_x, end_y);
      });
}

// Header and image are separate appends, and the image may need several, so this function goes
// through the steps itself instead of handing one text to run_command.
VLN_API int VLN_CALL VLN_DrawBinGraphics(int x, int y, int width, int height, const void* data) {
  if (!port::begin_command()) return port::report(VLN_E_BIN_GRAPHICS_NOT_OPEN);
  CommandText header(port::state().work);
  // A failed header is stored but the image still follows: its result shows only at the end.
  const int result = port::finish_command(commands::raw_bitmap_header(header, x, y, width, height),
                                          VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED);

  // In 64 bits the product of two 32-bit numbers always fits: the count is what the host asked.
  std::int64_t remaining = std::int64_t{width} * height;
  // A null is refused only when image bytes are due. With a width of 0 the product is 0, and null
  // data goes on to the single empty append.
  if (remaining > 0 && data == nullptr) {
    port::store(VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
    return VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED;
  }
  const auto* read = static_cast<const unsigned char*>(data);
  do {  // at least once: no image bytes make one empty append, which succeeds
    // An image of kBufferSize + 10 bytes takes two passes, a full buffer and then 10 bytes. The
    // inner test gives a negative product a count of 0, where the bare cast would make a huge one.
    const std::uint32_t chunk = remaining > port::kBufferSize
                                    ? port::kBufferSize
                                    : static_cast<std::uint32_t>(remaining > 0 ? remaining : 0);
    // The chunk is passed straight from the host's memory, which must stay readable for the whole
    // product. A failure ends the loop at once and its code replaces the header's result.
    if (port::append_bytes(read, chunk) < 0) {
      port::store(VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
      return VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED;
    }
    remaining -= chunk;
    // After an empty append read may be null, so it is left alone.
    if (chunk > 0) read += chunk;
  } while (remaining > 0);
  // Reached when all the chunks are in; a failed header still shows here as the call's result.
  return result;
}

}  // extern "C"
