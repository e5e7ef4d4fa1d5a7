// The formatting of the label geometry, settings and print lines, shared by their exported
// command functions and the printer application's raster path.
#ifndef VELNOR_COMMANDS_LABEL_SETUP_H_
#define VELNOR_COMMANDS_LABEL_SETUP_H_

#include "port/command_frame.h"

namespace velnor::commands {

// "Q%d,%d\r\n"; a height outside 1..65535 or a gap outside 16..240 formats nothing (the empty
// text, which appends nothing).
port::Outcome label_height_text(port::CommandText& text, unsigned height, unsigned gap);

// "q%d\r\n".
port::Outcome label_width_text(port::CommandText& text, int width);

// "S%d\r\n".
port::Outcome print_speed_text(port::CommandText& text, int speed);

// "H%d\r\n".
port::Outcome darkness_text(port::CommandText& text, int darkness);

// "W%d,%d\r\n": print number labels of copies copies each; the caller checks both ranges.
port::Outcome print_label_text(port::CommandText& text, unsigned number, unsigned copies);

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_LABEL_SETUP_H_
