// The two field formats that carry a host's text into a command line: the quoted field
// ("\"%s\"\r\n") and the plain field ("%s\r\n"), each built in a 100-byte field buffer.
#ifndef VELNOR_COMMANDS_FIELDS_H_
#define VELNOR_COMMANDS_FIELDS_H_

#include <cstddef>

namespace velnor::commands {

constexpr std::size_t kFieldSize = 100;
constexpr std::size_t kMaxQuotedText = 95;
constexpr std::size_t kMaxPlainText = 97;

using FieldBuffer = char[kFieldSize];

// The quoted field of text in buffer (a double quote, the text unescaped, a double quote, CR LF,
// a zero byte), returned as buffer; null for a null text, one longer than 95 bytes or one that
// holds a line end, which leaves buffer untouched.
const char* quoted_field(const char* text, FieldBuffer& buffer);

// The plain field of text (the text, CR LF, a zero byte); null for a null text, one longer than
// 97 bytes or one that holds a line end.
const char* plain_field(const char* text, FieldBuffer& buffer);

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_FIELDS_H_
