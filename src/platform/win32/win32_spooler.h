// The Windows print spooler: winspool's printer and document calls.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_SPOOLER_H_
#define VELNOR_PLATFORM_WIN32_WIN32_SPOOLER_H_

#include "platform/platform.h"

namespace velnor::platform::win32 {

// The calls after open_printer take the handle it gave. winspool expects start_doc before
// start_page and write, then end_page and end_doc in that order, and close_printer last; abort_doc
// drops the job instead.
class Win32Spooler : public Spooler {
 public:
  bool open_printer(const char* name, PrinterHandle* handle) override;
  bool close_printer(PrinterHandle printer) override;
  std::uint32_t start_doc(PrinterHandle printer, const DocInfo& doc) override;
  bool start_page(PrinterHandle printer) override;
  // The byte count comes back through written, apart from the success result.
  bool write(PrinterHandle printer, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool end_page(PrinterHandle printer) override;
  bool end_doc(PrinterHandle printer) override;
  bool abort_doc(PrinterHandle printer) override;
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_SPOOLER_H_
