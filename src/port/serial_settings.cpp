// SetPCComPort: the settings record, filled completely, applied to the line behind the port.
#include "port/serial_settings.h"

#include "platform/failure_reason.h"
#include "port/failure_log.h"
#include "port/port_state.h"
#include "velnor.h"
#include "velnor_codes.h"

namespace velnor::port {

// Created zeroed on first use and then shared by all callers, who get a reference to the same
// record.
platform::CommSettings& comm_settings() {
  static platform::CommSettings settings{};
  return settings;
}

// Starts from a zeroed record, so a field not set here is 0 and nothing carries over from an
// earlier call.
platform::CommSettings make_comm_settings(std::uint32_t baud, int flow) {
  platform::CommSettings settings{};
  settings.dcb_length = sizeof(platform::CommSettings);
  settings.baud_rate = baud;
  settings.flags = flow != 0 ? kFlagsHandshake : kFlagsNoHandshake;
  settings.xon_lim = 2048;
  settings.xoff_lim = 3072;
  settings.byte_size = 8;
  settings.parity = 0;      // none
  settings.stop_bits = 0;   // one
  settings.xon_char = 17;   // DC1
  settings.xoff_char = 19;  // DC3
  return settings;
}

}  // namespace velnor::port

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL SetPCComPort(unsigned baud, int flow) {
  velnor::platform::clear_failure_reason();
  // Tested before the record is touched, so a call on a closed port leaves the previous settings
  // in place.
  if (not_open()) return report(VLN_E_SERIAL_NOT_OPEN);
  velnor::platform::CommSettings& settings = comm_settings();
  // Overwritten before it is applied: a refused call still leaves the requested values here.
  settings = make_comm_settings(baud, flow);
  const bool applied =
      velnor::platform::platform().serial.set_comm_state(state().port_handle, settings);
  return report(applied ? 0 : VLN_E_SERIAL_REFUSED);
}

}  // extern "C"
