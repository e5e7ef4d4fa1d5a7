/*
 * Each function formats one settings or print line into the caller's CommandText and returns the
 * outcome; appending it is left to the caller.
 */
#include "commands/label_setup.h"

namespace velnor::commands {

port::Outcome label_height_text(port::CommandText& text, unsigned height, unsigned gap) {
  // Out of range is dropped, not refused: the empty text appends nothing and succeeds.
  if (height < 1 || height > 65535 || gap < 16 || gap > 240) return port::Outcome::append();
  // At most 65535 and 240 by now, so both casts keep the value.
  return text.format("Q%d,%d\r\n", static_cast<int>(height), static_cast<int>(gap));
}

port::Outcome label_width_text(port::CommandText& text, int width) {
  return text.format("q%d\r\n", width);
}

port::Outcome print_speed_text(port::CommandText& text, int speed) {
  return text.format("S%d\r\n", speed);
}

port::Outcome darkness_text(port::CommandText& text, int darkness) {
  return text.format("H%d\r\n", darkness);
}

// The caller's range check matters for the casts, which could turn a very large unsigned value
// negative.
port::Outcome print_label_text(port::CommandText& text, unsigned number, unsigned copies) {
  return text.format("W%d,%d\r\n", static_cast<int>(number), static_cast<int>(copies));
}

}  // namespace velnor::commands
