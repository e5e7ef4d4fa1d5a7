// Text in the printer's fonts, one-dimensional barcodes and PDF417 symbols.
#include "commands/checks.h"
#include "commands/fields.h"
#include "port/command_frame.h"
#include "velnor.h"

using velnor::commands::FieldBuffer;
using velnor::port::CommandText;
using velnor::port::Outcome;
namespace commands = velnor::commands;
namespace port = velnor::port;

extern "C" {

// Writes a T command in two parts, the parameters and then the quoted text. All checks come before
// the first format, so a refused call has written no part of a command.
VLN_API int VLN_CALL VLN_DrawText(int x, int y, int rotation, char font, int horizontal,
                                  int vertical, char reverse, const char* text) {
  return port::run_command(
      VLN_E_TEXT_NOT_OPEN, VLN_E_TEXT_APPEND_FAILED, [&](CommandText& command) {
        // 0 stands for a refused font; any other value also decides below how the font is printed.
        const int font_number = commands::font_value(font);
        if (!commands::is_rotation(rotation) || font_number == 0 ||
            !commands::are_multipliers(horizontal, vertical) || !commands::is_reverse(reverse)) {
          return command.refuse(VLN_E_TEXT_REFUSED);
        }
        // field may point into buffer, so buffer has to stay in scope until the field is added.
        FieldBuffer buffer;
        const char* field = commands::quoted_field(text, buffer);
        if (field == nullptr) return command.refuse(VLN_E_TEXT_REFUSED);
        // The numeric fonts 1 to 5 are written as digits, the letter fonts as the letter.
        if (font_number < commands::kFirstLetterFont) {
          // With x 50, y 100, rotation 0, font_number 3, both multipliers 1 and reverse N this
          // gives T50,100,0,3,1,1,N, and the field follows.
          command.format("T%d,%d,%d,%d,%d,%d,%c,", x, y, rotation, font_number, horizontal,
                         vertical, reverse);
        } else {
          // %c prints the number as a character: 65 is written as A, where %d would write 65.
          command.format("T%d,%d,%d,%c,%d,%d,%c,", x, y, rotation, font_number, horizontal,
                         vertical, reverse);
        }
        return command.add(field);
      });
}

VLN_API int VLN_CALL VLN_DrawBarcode(int x, int y, int rotation, const char* type, int narrow,
                                     int wide, int height, char readable, const char* data) {
  return port::run_command(
      VLN_E_BARCODE_NOT_OPEN, VLN_E_BARCODE_APPEND_FAILED, [&](CommandText& command) {
        if (!commands::is_rotation(rotation) || !commands::is_readable(readable)) {
          return command.refuse(VLN_E_BARCODE_REFUSED);
        }
        FieldBuffer buffer;
        const char* field = commands::quoted_field(data, buffer);
        // type goes into the line as it is, through %s: a null has no text to print, and a line
        // end inside it would cut the command in two.
        if (type == nullptr || commands::has_line_end(type) || field == nullptr) {
          return command.refuse(VLN_E_BARCODE_REFUSED);
        }
        // One call writes the whole line, so its outcome covers type and field together.
        const Outcome line = command.format("B%d,%d,%d,%s,%d,%d,%d,%c,%s", x, y, rotation, type,
                                            narrow, wide, height, readable, field);
        // The type is unbounded: a line too long for the work buffer is refused like bad data.
        return line.is_too_long() ? command.refuse(VLN_E_BARCODE_REFUSED) : line;
      });
}

VLN_API int VLN_CALL VLN_DrawBar2D_Pdf417(int x, int y, int width, int height, int level,
                                          int compression, int module_width, int module_height,
                                          int rows, int columns, int truncation, int orientation,
                                          const char* data) {
  // No not-open test: the symbol is written whenever the work buffer exists.
  return port::run_command_without_open_test(
      VLN_E_PDF417_REFUSED, VLN_E_BARCODE_APPEND_FAILED, [&](CommandText& command) {
        // module_width shares the check of level, so a change to is_pdf417_level moves both
        // limits.
        if (!commands::is_pdf417_flag(compression) || !commands::is_rotation(orientation) ||
            !commands::is_pdf417_level(module_width) ||
            !commands::is_pdf417_module_height(module_height) ||
            !commands::is_pdf417_level(level) || !commands::is_pdf417_flag(truncation) ||
            !commands::is_pdf417_data(data)) {
          return command.refuse(VLN_E_PDF417_REFUSED);
        }
        // data does not pass through quoted_field here, so the opening quote ends this part and
        // the closing quote and line end are added after data. Rows 10 and columns 4 print as
        // r10,l4.
        command.format("b%d,%d,P,%d,%d,s%d,c%d,x%d,y%d,r%d,l%d,t%d,o%d,\"", x, y, width, height,
                       level, compression, module_width, module_height, rows, columns, truncation,
                       orientation);
        command.add(data);
        return command.add("\"\r\n");
      });
}

}  // extern "C"
