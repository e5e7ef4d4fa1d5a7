// The file printer: a document is appended to a file, byte for byte, and nothing else is.
#include <fcntl.h>

#include "platform/posix/descriptor_printer.h"
#include "platform/posix/failure_notes.h"
#include "platform/posix/posix_files.h"

namespace velnor::platform::posix {
namespace {

class FilePrinter : public DescriptorPrinter {
 public:
  using DescriptorPrinter::DescriptorPrinter;

 protected:
  std::size_t send(const void* data, std::size_t count) override {
    return write_all(fd(), data, count);
  }
};

}  // namespace

std::unique_ptr<Destination> open_file_printer(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    note_errno("open the printer file", path);
    return nullptr;
  }
  return std::make_unique<FilePrinter>(fd);
}

}  // namespace velnor::platform::posix
