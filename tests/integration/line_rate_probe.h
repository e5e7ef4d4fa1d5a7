// Reads a tty's output speed through the kernel's arbitrary-rate interface, which <termios.h>
// cannot show; kept apart because its header cannot meet <termios.h> in one file.
#ifndef VELNOR_TESTS_INTEGRATION_LINE_RATE_PROBE_H_
#define VELNOR_TESTS_INTEGRATION_LINE_RATE_PROBE_H_

#include <cstdint>

namespace velnor::testing {

// The output speed in bits per second when it is an arbitrary rate; 0 for a standard rate
// (read it with cfgetospeed) or on failure.
std::uint32_t arbitrary_output_rate(int fd);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_INTEGRATION_LINE_RATE_PROBE_H_
