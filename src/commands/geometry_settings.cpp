// Label geometry and printer settings.
#include "commands/label_setup.h"
#include "port/command_frame.h"
#include "velnor.h"

using velnor::port::CommandText;
namespace port = velnor::port;
namespace commands = velnor::commands;

extern "C" {

// A height of 800 with a gap of 24 gives Q800,24. A gap of 10 formats nothing and still succeeds,
// so a good result does not prove that the printer got a new height.
VLN_API int VLN_CALL VLN_SetLabelHeight(unsigned height, unsigned gap) {
  return port::run_command(
      VLN_E_LABEL_HEIGHT_NOT_OPEN, VLN_E_LABEL_HEIGHT_APPEND_FAILED,
      [&](CommandText& text) { return commands::label_height_text(text, height, gap); });
}

// The line is built in label_width_text, which the raster path shares; a change of format belongs
// there, not here.
VLN_API int VLN_CALL VLN_SetLabelWidth(int width) {
  return port::run_command(
      VLN_E_LABEL_WIDTH_NOT_OPEN, VLN_E_LABEL_WIDTH_APPEND_FAILED,
      [&](CommandText& text) { return commands::label_width_text(text, width); });
}

VLN_API int VLN_CALL VLN_SetCoordinateOrigin(int x, int y) {
  return port::run_command(VLN_E_ORIGIN_NOT_OPEN, VLN_E_ORIGIN_APPEND_FAILED,
                           [&](CommandText& text) { return commands::origin_text(text, x, y); });
}

// The caller must choose a speed the printer accepts, since the number is written as given: 3
// gives S3.
VLN_API int VLN_CALL VLN_SetPrintSpeed(int speed) {
  return port::run_command(VLN_E_SPEED_NOT_OPEN, VLN_E_SPEED_APPEND_FAILED, [&](CommandText& text) {
    return commands::print_speed_text(text, speed);
  });
}

VLN_API int VLN_CALL VLN_SetDarkness(int darkness) {
  return port::run_command(
      VLN_E_DARKNESS_NOT_OPEN, VLN_E_DARKNESS_APPEND_FAILED,
      [&](CommandText& text) { return commands::darkness_text(text, darkness); });
}

VLN_API int VLN_CALL VLN_SetDirection(char direction) {
  return port::run_command(
      VLN_E_DIRECTION_NOT_OPEN, VLN_E_DIRECTION_APPEND_FAILED,
      [&](CommandText& text) { return commands::direction_text(text, direction); });
}

VLN_API int VLN_CALL VLN_SetPrinterState(char state) {
  return port::run_command(VLN_E_PRINTER_STATE_NOT_OPEN, VLN_E_PRINTER_STATE_APPEND_FAILED,
                           [&](CommandText& text) { return text.format("O%c\r\n", state); });
}

VLN_API int VLN_CALL VLN_EnableFlASH(void) {
  return port::run_command(VLN_E_ENABLE_FLASH_NOT_OPEN, VLN_E_ENABLE_FLASH_APPEND_FAILED,
                           [](CommandText& text) { return text.add("ZN\r\n"); });
}

VLN_API int VLN_CALL VLN_DisableFLASH(void) {
  return port::run_command(VLN_E_DISABLE_FLASH_NOT_OPEN, VLN_E_DISABLE_FLASH_APPEND_FAILED,
                           [](CommandText& text) { return text.add("ZS\r\n"); });
}

// The value is written right behind the letters, so 0 gives JF0. VLN_DisableBackFeed is not the
// same line with another number: it sends JB alone.
VLN_API int VLN_CALL VLN_EnableBackFeed(int value) {
  return port::run_command(VLN_E_ENABLE_BACK_FEED_NOT_OPEN, VLN_E_ENABLE_BACK_FEED_APPEND_FAILED,
                           [&](CommandText& text) { return text.format("JF%d\r\n", value); });
}

VLN_API int VLN_CALL VLN_DisableBackFeed(void) {
  return port::run_command(VLN_E_DISABLE_BACK_FEED_NOT_OPEN, VLN_E_DISABLE_BACK_FEED_APPEND_FAILED,
                           [](CommandText& text) { return text.add("JB\r\n"); });
}

// S belongs to the enabling call here and N to the disabling one, the reverse of the FLASH pair
// above, so the letters cannot be carried over from one pair to the other.
VLN_API int VLN_CALL VLN_EnableErrorReport(void) {
  return port::run_command(VLN_E_ENABLE_ERROR_REPORT_NOT_OPEN,
                           VLN_E_ENABLE_ERROR_REPORT_APPEND_FAILED,
                           [](CommandText& text) { return text.add("US\r\n"); });
}

VLN_API int VLN_CALL VLN_DisableErrorReport(void) {
  return port::run_command(VLN_E_DISABLE_ERROR_REPORT_NOT_OPEN,
                           VLN_E_DISABLE_ERROR_REPORT_APPEND_FAILED,
                           [](CommandText& text) { return text.add("UN\r\n"); });
}

VLN_API int VLN_CALL VLN_CutPage(unsigned count) {
  return port::run_command(VLN_E_CUT_NOT_OPEN, VLN_E_CUT_APPEND_FAILED, [&](CommandText& text) {
    return text.format("#UM>CP%3d\r\n", commands::cut_count(count));
  });
}

VLN_API int VLN_CALL VLN_CutPageTmp(unsigned count) {
  return port::run_command(VLN_E_CUT_NOT_OPEN, VLN_E_CUT_APPEND_FAILED,
                           [&](CommandText& text) { return commands::cut_text(text, count); });
}

}  // extern "C"
