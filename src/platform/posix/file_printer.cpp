// The file printer: a document is appended to a file, byte for byte, and nothing else is.
#include <fcntl.h>

#include "platform/posix/descriptor_printer.h"
#include "platform/posix/failure_notes.h"

namespace velnor::platform::posix {

std::unique_ptr<Destination> open_file_printer(const char* path) {
  // Non-blocking, so that a FIFO with no reader fails the opening at once (ENXIO) instead of
  // waiting for one, and a reader that stops taking bytes fails a write after the time-out. A
  // regular file is not affected.
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    note_errno("open the printer file", path);
    return nullptr;
  }
  return std::make_unique<DescriptorPrinter>(fd);
}

}  // namespace velnor::platform::posix
