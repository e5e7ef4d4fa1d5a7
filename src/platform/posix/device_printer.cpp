// A device printer (/dev/usb/lp0, /dev/ttyUSB0, ...): opened with the printer, written raw.
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/destination.h"
#include "platform/posix/serial_settings.h"
#include "platform/posix/timed_io.h"

namespace velnor::platform::posix {
namespace {

// How long a write waits for the device to take more bytes before it fails.
constexpr int kIoTimeoutMs = 30000;

class DevicePrinter : public Destination {
 public:
  explicit DevicePrinter(int fd) : fd_(fd) {}
  ~DevicePrinter() override { ::close(fd_); }

  bool start_doc(const DocInfo& /*doc*/) override {
    if (in_doc_) return false;
    in_doc_ = true;
    return true;
  }
  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    *written = 0;
    if (!in_doc_) return false;
    *written = static_cast<std::uint32_t>(
        write_timed(fd_, data, count, kIoTimeoutMs, /*is_socket=*/false));
    return *written == count;
  }
  bool end_doc() override {
    if (!in_doc_) return false;
    in_doc_ = false;
    return true;
  }
  bool abort_doc() override {
    const bool was = in_doc_;
    in_doc_ = false;
    return was;
  }
  bool set_comm_state(const CommSettings& settings) override {
    return apply_comm_settings(fd_, settings);
  }

 private:
  int fd_;
  bool in_doc_ = false;
};

}  // namespace

std::unique_ptr<Destination> open_device_printer(const char* path) {
  // Non-blocking so that neither the opening (a serial line waiting for carrier) nor a write
  // (a printer that stopped taking bytes) can wait without bound; never our controlling tty.
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!make_output_raw(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DevicePrinter>(fd);
}

}  // namespace velnor::platform::posix
