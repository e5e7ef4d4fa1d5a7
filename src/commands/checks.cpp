/*
 * Stateless tests of single command arguments, which the command functions run before they format
 * a line.
 */
#include "commands/checks.h"

#include <cstring>

namespace velnor::commands {

bool is_rotation(int rotation) { return rotation >= 0 && rotation <= 3; }

int font_value(char font) {
  // The cast keeps bytes from 0x80 up positive where char is signed. The digit character '1' is
  // byte 49 and yields 0, while the raw byte 1 yields 1.
  const unsigned char value = static_cast<unsigned char>(font);
  if (value >= 1 && value <= 5) return value;
  if ((value >= 'A' && value <= 'Z') || value == 'a') return value;
  return 0;
}

bool are_multipliers(int horizontal, int vertical) {
  return horizontal >= 1 && horizontal <= 24 && vertical >= 1 && vertical <= 24;
}

bool is_reverse(char reverse) { return reverse == 'N' || reverse == 'R'; }

bool is_readable(char readable) { return readable == 'N' || readable == 'B'; }

bool is_justification(char justification) {
  return justification == 'L' || justification == 'C' || justification == 'R' ||
         justification == 'N';
}

bool is_capital(char letter) { return letter >= 'A' && letter <= 'Z'; }

bool is_pdf417_level(int level) { return level >= 0 && level <= 8; }

bool is_pdf417_flag(int flag) { return flag == 0 || flag == 1; }

bool is_pdf417_module_height(int height) { return height >= 4 && height <= 99; }

// The null test must stay first, because strlen and has_line_end both read the text. 2710 bytes
// pass and 2711 fail, the zero byte not counted.
bool is_pdf417_data(const char* data) {
  return data != nullptr && std::strlen(data) <= kMaxPdf417Data && !has_line_end(data);
}

// text must be non-null and zero-terminated, since strpbrk reads it without a check.
bool has_line_end(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

}  // namespace velnor::commands
