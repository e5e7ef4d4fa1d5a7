// The parameter checks of the text, barcode, PDF417, counter and variable commands. Each only
// answers yes or no (the font check also yields the font value); the command decides the code.
// Character checks see the 8 bits of the character argument.
#ifndef VELNOR_COMMANDS_CHECKS_H_
#define VELNOR_COMMANDS_CHECKS_H_

namespace velnor::commands {

// Exactly 0, 1, 2 or 3 (also the PDF417 orientation).
bool is_rotation(int rotation);

// The font value of an accepted font: 1 to 5 for the byte values 1 to 5 (numeric fonts), the
// character code for "A" to "Z" and "a" (letter fonts); 0 when refused.
int font_value(char font);
constexpr int kFirstLetterFont = 65;

// Both multipliers within 1 to 24.
bool are_multipliers(int horizontal, int vertical);

bool is_reverse(char reverse);              // "N" or "R"
bool is_readable(char readable);            // "N" or "B"
bool is_justification(char justification);  // "L", "C", "R" or "N"
bool is_capital(char letter);               // "A" to "Z"

bool is_pdf417_level(int level);           // 0 to 8 (level and module width)
bool is_pdf417_flag(int flag);             // exactly 0 or 1
bool is_pdf417_module_height(int height);  // 4 to 99
bool is_pdf417_data(const char* data);     // not null, at most 2710 bytes, no line end

// True when text holds a CR or LF byte: such text would end the command line early and start
// another command of its own, so no text that goes into a command line may hold one.
bool has_line_end(const char* text);

constexpr unsigned kMaxPdf417Data = 2710;

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_CHECKS_H_
