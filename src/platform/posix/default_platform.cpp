// The Linux platform: POSIX files, the Linux spooler, the serial line of device printers,
// message boxes on stderr, malloc.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/malloc_memory.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_spooler.h"
#include "platform/posix/posix_text_device.h"

namespace velnor::platform {
namespace posix {
namespace {

class PosixSerialLine : public SerialLine {
 public:
  explicit PosixSerialLine(PosixSpooler& spooler) : spooler_(spooler) {}
  bool set_comm_state(PrinterHandle handle, const CommSettings& settings) override {
    Destination* destination = spooler_.find(handle);
    return destination != nullptr && destination->set_comm_state(settings);
  }

 private:
  PosixSpooler& spooler_;
};

// A box is one line on stderr, the text and its English rendering; nothing waits for an answer.
class StderrMessageBoxes : public MessageBoxes {
 public:
  void show(int /*box*/, const MessageText& text) override {
    char line[256];
    const int length =
        std::snprintf(line, sizeof line, "velnor: %s (%s)\n", text.utf8, text.english);
    if (length > 0) write_all(STDERR_FILENO, line, std::strlen(line));
  }
};

}  // namespace
}  // namespace posix

Platform& default_platform() {
  // Never destroyed: the library may be unloaded at process exit while a host still calls in.
  static Platform* const instance = [] {
    auto* files = new posix::PosixFiles;
    auto* spooler = new posix::PosixSpooler;
    auto* text = new posix::PosixTextDevice;
    auto* serial = new posix::PosixSerialLine(*spooler);
    auto* boxes = new posix::StderrMessageBoxes;
    auto* memory = new MallocMemory;
    auto* host = new posix::PosixHost;
    return new Platform{*files, *spooler, *text, *serial, *boxes, *memory, *host};
  }();
  return *instance;
}

}  // namespace velnor::platform
