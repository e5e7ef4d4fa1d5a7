// The Linux spooler: printer names resolve to destinations whose addresses are the handles.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_SPOOLER_H_
#define VELNOR_PLATFORM_POSIX_POSIX_SPOOLER_H_

#include <unordered_map>
#include <memory>

#include "platform/platform.h"
#include "platform/posix/destination.h"

namespace velnor::platform::posix {

class PosixSpooler : public Spooler {
 public:
  bool open_printer(const char* name, PrinterHandle* handle) override;
  bool close_printer(PrinterHandle printer) override;
  std::uint32_t start_doc(PrinterHandle printer, const DocInfo& doc) override;
  bool start_page(PrinterHandle printer) override;
  bool write(PrinterHandle printer, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool end_page(PrinterHandle printer) override;
  bool end_doc(PrinterHandle printer) override;
  bool abort_doc(PrinterHandle printer) override;

  // The destination behind an open handle, null for a handle that is not open.
  Destination* find(PrinterHandle printer);

 private:
  std::unordered_map<PrinterHandle, std::unique_ptr<Destination>> open_;
  std::uint32_t next_job_ = 1;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_SPOOLER_H_
