// The spool file: VLN_ClearBuffer starts it, VLN_WritePrinter submits it as one RAW document.
#include <cstdint>
#include <cstring>

#include "port/command_frame.h"
#include "port/file_reads.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "port/transport_codes.h"
#include "velnor.h"

namespace velnor::port {
namespace {

constexpr char kSpoolFileName[] = "velnortemp.prn";
constexpr platform::DocInfo kDocument = {"My PrintJob", nullptr, "RAW"};

}  // namespace
}  // namespace velnor::port

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL VLN_ClearBuffer(void) {
  if (!begin_command()) return kClearBufferNotOpen;
  PortState& port = state();
  // A spool file still open from an earlier label is closed, not leaked.
  close_spool_file();
  if (!path_in_current_directory(port.spool_path, kSpoolFileName)) {
    store(kSpoolNotCreated);
    return kSpoolNotCreated;
  }
  port.spool_file = velnor::platform::platform().files.create(port.spool_path);
  if (port.spool_file == velnor::platform::kInvalidFile) {
    store(kSpoolNotCreated);
    return kSpoolNotCreated;
  }
  std::memcpy(port.work, "N\r\n", 4);
  port.pending = 3;
  if (append() < 0) {
    store(kFirstCommandFailed);
    return kFirstCommandFailed;
  }
  return 0;
}

VLN_API int VLN_CALL VLN_WritePrinter(void) {
  PortState& port = state();
  velnor::platform::Platform& os = velnor::platform::platform();
  close_spool_file();
  port.pending = 0;
  if (port.work != nullptr) port.work[0] = '\0';

  const velnor::platform::FileHandle file =
      os.files.open(port.spool_path, velnor::platform::OpenMode::kReadShared);
  if (file == velnor::platform::kInvalidFile) {
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  const std::int64_t length = os.files.length(file);
  if (length < 0 || static_cast<std::uint64_t>(length) > UINT32_MAX) {
    os.files.close(file);
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  const auto size = static_cast<std::uint32_t>(length);
  // At least one byte, so that an empty spool file is no allocation failure.
  char* block = static_cast<char*>(os.memory.allocate(size > 0 ? size : 1));
  if (block == nullptr) {
    // Closed before ClosePort so that its delete can take the file.
    os.files.close(file);
    ClosePort();
    return kNoJobMemory;
  }
  std::memset(block, 0, size);
  const bool whole = read_up_to(os.files, file, block, size) == size;
  os.files.close(file);
  if (!whole) {
    os.memory.release(block);
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  if (port.printer_handle == 0) {
    os.memory.release(block);
    return kNoPrinterOpen;
  }
  if (os.spooler.start_doc(port.printer_handle, kDocument) == 0) {
    os.memory.release(block);
    return kStartDocRefused;
  }
  os.spooler.start_page(port.printer_handle);
  std::uint32_t written = 0;
  const bool sent = os.spooler.write(port.printer_handle, block, size, &written);
  os.memory.release(block);
  if (!sent) {
    // A refused document is dropped rather than left open on the printer.
    os.spooler.abort_doc(port.printer_handle);
    return kWriteRefused;
  }
  os.spooler.end_page(port.printer_handle);
  if (!os.spooler.end_doc(port.printer_handle)) return kEndDocRefused;
  return 0;
}

}  // extern "C"
