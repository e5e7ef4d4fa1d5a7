// The Windows serial line: SetCommState with a DCB filled from the settings record.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_SERIAL_LINE_H_
#define VELNOR_PLATFORM_WIN32_WIN32_SERIAL_LINE_H_

#include "platform/platform.h"

struct _DCB;

namespace velnor::platform::win32 {

// Fills every field of dcb from settings, the flag word bit for bit into the DCB's bit fields.
void fill_dcb(const CommSettings& settings, _DCB* dcb);

class Win32SerialLine : public SerialLine {
 public:
  bool set_comm_state(PrinterHandle handle, const CommSettings& settings) override;
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_SERIAL_LINE_H_
