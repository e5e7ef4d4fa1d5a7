#include "commands/label_setup.h"

namespace velnor::commands {

port::Outcome label_height_text(port::CommandText& text, unsigned height, unsigned gap) {
  // Out of range is dropped, not refused: the empty text appends nothing and succeeds.
  if (height < kMinLabelHeight || height > kMaxLabelHeight || gap < kMinGap || gap > kMaxGap) {
    return port::Outcome::append();
  }
  return text.format("Q%d,%d\r\n", static_cast<int>(height), static_cast<int>(gap));
}

port::Outcome label_width_text(port::CommandText& text, int width) {
  return text.format("q%d\r\n", width);
}

port::Outcome origin_text(port::CommandText& text, int x, int y) {
  return text.format("R%d,%d\r\n", x, y);
}

port::Outcome direction_text(port::CommandText& text, char direction) {
  return text.format("Z%c\r\n", direction);
}

port::Outcome print_speed_text(port::CommandText& text, int speed) {
  return text.format("S%d\r\n", speed);
}

port::Outcome darkness_text(port::CommandText& text, int darkness) {
  return text.format("H%d\r\n", darkness);
}

int cut_count(unsigned count) {
  return count >= kMinCutCount && count <= kMaxCutCount ? static_cast<int>(count) : 1;
}

port::Outcome cut_text(port::CommandText& text, unsigned count) {
  return text.format("CT%d\r\n", cut_count(count));
}

// The caller's range check matters for the casts, which could turn a very large unsigned value
// negative.
port::Outcome print_label_text(port::CommandText& text, unsigned number, unsigned copies) {
  return text.format("W%d,%d\r\n", static_cast<int>(number), static_cast<int>(copies));
}

}  // namespace velnor::commands
