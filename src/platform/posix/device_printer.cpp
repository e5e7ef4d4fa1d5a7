// A device printer (/dev/usb/lp0, /dev/ttyUSB0, ...): opened with the printer, written raw.
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/descriptor_printer.h"
#include "platform/posix/failure_notes.h"
#include "platform/posix/serial_settings.h"

namespace velnor::platform::posix {
namespace {

// A device printer also takes serial settings, on a serial line.
class DevicePrinter : public DescriptorPrinter {
 public:
  using DescriptorPrinter::DescriptorPrinter;
  bool set_comm_state(const CommSettings& settings) override {
    return apply_comm_settings(fd(), settings);
  }
};

}  // namespace

std::unique_ptr<Destination> open_device_printer(const char* path) {
  // Non-blocking so that neither the opening (a serial line waiting for carrier) nor a write
  // (a printer that stopped taking bytes) can wait without bound; never our controlling tty.
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    note_errno("open the device", path);
    return nullptr;
  }
  if (!make_output_raw(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DevicePrinter>(fd);
}

}  // namespace velnor::platform::posix
