/*
 * Fetches the line settings with TCGETS2 and returns c_ospeed only when the CBAUD bits say BOTHER,
 * otherwise 0.
 */
#include "line_rate_probe.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace velnor::testing {

std::uint32_t arbitrary_output_rate(int fd) {
  termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0 || (line.c_cflag & CBAUD) != BOTHER) return 0;
  return line.c_ospeed;
}

}  // namespace velnor::testing
