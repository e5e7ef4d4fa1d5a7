// The process-wide serial-line settings record that SetPCComPort fills and applies.
#ifndef VELNOR_PORT_SERIAL_SETTINGS_H_
#define VELNOR_PORT_SERIAL_SETTINGS_H_

#include <cstdint>

#include "platform/platform.h"

namespace velnor::port {

// The flag word without and with hardware handshake: fBinary and fParity; with handshake also
// fOutxCtsFlow, fOutxDsrFlow, fDtrControl = handshake (2) and fRtsControl = handshake (2).
constexpr std::uint32_t kFlagsNoHandshake = 0x0003;
constexpr std::uint32_t kFlagsHandshake = 0x202F;

// All zero until the first SetPCComPort on an open port; every call fills it completely.
platform::CommSettings& comm_settings();

// The record for a speed and a handshake choice (flow 0: none; any other value: hardware).
platform::CommSettings make_comm_settings(std::uint32_t baud, int flow);

}  // namespace velnor::port

#endif  // VELNOR_PORT_SERIAL_SETTINGS_H_
