#include "platform/posix/descriptor_printer.h"

#include <unistd.h>

#include "platform/posix/failure_notes.h"
#include "platform/posix/timed_io.h"

namespace velnor::platform::posix {
namespace {

// How long a write waits for the file's or device's reader to take more bytes before it fails.
constexpr int kIoTimeoutMs = 30000;

}  // namespace

DescriptorPrinter::~DescriptorPrinter() { ::close(fd_); }

bool DescriptorPrinter::start_doc(const DocInfo& /*doc*/) {
  if (in_doc_) return false;
  in_doc_ = true;
  return true;
}

bool DescriptorPrinter::write(const void* data, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  if (!in_doc_) return false;
  // A FIFO or pipe whose reader has gone fails the write rather than the host.
  const SigpipeBlock no_sigpipe;
  *written =
      static_cast<std::uint32_t>(write_timed(fd_, data, count, kIoTimeoutMs, /*is_socket=*/false));
  if (*written != count) note_short_write("the printer", *written, count);
  return *written == count;
}

bool DescriptorPrinter::end_doc() {
  if (!in_doc_) return false;
  in_doc_ = false;
  return true;
}

bool DescriptorPrinter::abort_doc() {
  const bool was = in_doc_;
  in_doc_ = false;
  return was;
}

}  // namespace velnor::platform::posix
