// Formatting a command text: printf-style, with the conversions the command language uses
// (%d, %3d, %c, %s, %%) done here, because a command is little more than its formatting and the
// C library's general formatter costs more than the write that follows it. Any other conversion
// goes to vsnprintf, so every printf format keeps its meaning.
#ifndef VELNOR_PORT_COMMAND_FORMAT_H_
#define VELNOR_PORT_COMMAND_FORMAT_H_

#include <cstdarg>
#include <cstddef>

namespace velnor::port {

// Writes the text and its terminating zero byte into buffer (size bytes) and returns the text's
// length, or returns -1 when the text with its zero byte would not fit: nothing is ever written
// past size bytes, and buffer then holds the empty text.
int format_command(char* buffer, std::size_t size, const char* format, std::va_list args);

}  // namespace velnor::port

#endif  // VELNOR_PORT_COMMAND_FORMAT_H_
