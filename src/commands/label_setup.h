// The formatting of the label geometry, settings and print lines, shared by their exported
// command functions and the printer application's raster path, with the ranges the printer's
// commands take.
#ifndef VELNOR_COMMANDS_LABEL_SETUP_H_
#define VELNOR_COMMANDS_LABEL_SETUP_H_

#include "port/command_frame.h"

namespace velnor::commands {

// The label height "Q" takes, in dots.
inline constexpr unsigned kMinLabelHeight = 1;
inline constexpr unsigned kMaxLabelHeight = 65535;
// The gap between labels "Q" takes, in dots.
inline constexpr unsigned kMinGap = 16;
inline constexpr unsigned kMaxGap = 240;
// The labels and the copies of each that one print line takes.
inline constexpr unsigned kMinPrintCount = 1;
inline constexpr unsigned kMaxPrintCount = 65535;
// The labels between two cuts that the cut commands take.
inline constexpr unsigned kMinCutCount = 1;
inline constexpr unsigned kMaxCutCount = 999;

// "Q%d,%d\r\n"; a height outside kMinLabelHeight..kMaxLabelHeight or a gap outside
// kMinGap..kMaxGap formats nothing (the empty text, which appends nothing).
port::Outcome label_height_text(port::CommandText& text, unsigned height, unsigned gap);

// "q%d\r\n".
port::Outcome label_width_text(port::CommandText& text, int width);

// "R%d,%d\r\n": the reference point, where the printer puts the label's dot 0,0.
port::Outcome origin_text(port::CommandText& text, int x, int y);

// "Z%c\r\n": the print direction, 'T' (top first) or 'B' (the label turned half a turn).
port::Outcome direction_text(port::CommandText& text, char direction);

// "S%d\r\n".
port::Outcome print_speed_text(port::CommandText& text, int speed);

// "H%d\r\n".
port::Outcome darkness_text(port::CommandText& text, int darkness);

// The count the cut commands write: one outside kMinCutCount..kMaxCutCount (unsigned, so a
// negative one too) is 1.
int cut_count(unsigned count);

// "CT%d\r\n": cut after every count labels (cut_count(count)).
port::Outcome cut_text(port::CommandText& text, unsigned count);

// "W%d,%d\r\n": print number labels of copies copies each; the caller checks both ranges.
port::Outcome print_label_text(port::CommandText& text, unsigned number, unsigned copies);

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_LABEL_SETUP_H_
