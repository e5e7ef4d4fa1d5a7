// A printer written through one descriptor that stays open as long as the printer: the file
// and device printers. A document is the bytes written between its start and its end; a write
// that the descriptor's reader does not take within 30 s fails.
#ifndef VELNOR_PLATFORM_POSIX_DESCRIPTOR_PRINTER_H_
#define VELNOR_PLATFORM_POSIX_DESCRIPTOR_PRINTER_H_

#include <cstddef>
#include <cstdint>

#include "platform/posix/destination.h"

namespace velnor::platform::posix {

class DescriptorPrinter : public Destination {
 public:
  explicit DescriptorPrinter(int fd) : fd_(fd) {}
  ~DescriptorPrinter() override;
  DescriptorPrinter(const DescriptorPrinter&) = delete;
  DescriptorPrinter& operator=(const DescriptorPrinter&) = delete;

  bool start_doc(const DocInfo& doc) override;
  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override;
  bool end_doc() override;
  bool abort_doc() override;

 protected:
  int fd() const { return fd_; }

 private:
  int fd_;
  bool in_doc_ = false;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_DESCRIPTOR_PRINTER_H_
