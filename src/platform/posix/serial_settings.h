// Serial-line settings for a tty device printer.
#ifndef VELNOR_PLATFORM_POSIX_SERIAL_SETTINGS_H_
#define VELNOR_PLATFORM_POSIX_SERIAL_SETTINGS_H_

#include "platform/platform.h"

namespace velnor::platform::posix {

// Applies the settings record to the tty behind fd: its speed (a standard rate, or any other
// through the kernel's arbitrary-rate interface), data bits, parity, stop bits, RTS/CTS
// handshake when the record asks for CTS output flow or RTS handshaking, and raw mode. False,
// with the line left as it was, when fd is no tty or the line does not take the settings
// (including a speed it cannot come within 2% of).
bool apply_comm_settings(int fd, const CommSettings& settings);

// Switches off output processing on a tty so that bytes reach the line unchanged; does nothing
// to another kind of descriptor. False when fd is a tty that refuses.
bool make_output_raw(int fd);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_SERIAL_SETTINGS_H_
