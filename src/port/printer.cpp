// Opening and closing the printer: OpenPort, ClosePort, VLN_OpenPrinter, VLN_ClosePrinter.
#include <cstring>

#include "platform/failure_reason.h"
#include "port/failure_log.h"
#include "port/message_boxes.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "port/spool_lock.h"
#include "velnor.h"
#include "velnor_codes.h"

namespace velnor::port {
namespace {

void release_buffers() {
  PortState& port = state();
  platform::Memory& memory = platform::platform().memory;
  memory.release(port.work);
  port.work = nullptr;
  memory.release(port.second);
  port.second = nullptr;
}

// VLN_OpenPrinter and VLN_ClosePrinter without their failure lines, for OpenPort and
// ClosePort, which tell their own outcome.
int open_printer(const char* name) {
  PortState& port = state();
  platform::Spooler& spooler = platform::platform().spooler;
  // A printer opened before is released, not left open behind the new handle.
  if (port.printer_handle != 0) {
    spooler.close_printer(port.printer_handle);
    port.printer_handle = 0;
  }
  platform::PrinterHandle handle = 0;
  if (name == nullptr || !spooler.open_printer(name, &handle) || handle == 0) {
    show_box(kBoxOpenFailed);
    return 0;
  }
  port.printer_handle = handle;
  port.port_handle = handle;
  return handle_value(handle);
}

int close_printer() {
  PortState& port = state();
  const bool closed = platform::platform().spooler.close_printer(port.printer_handle);
  if (!closed) show_box(kBoxCloseFailed);
  port.printer_handle = 0;
  return closed ? 1 : 0;
}

}  // namespace
}  // namespace velnor::port

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL GetErrState(void) { return state().last_error; }

VLN_API int VLN_CALL OpenPort(const char* name) {
  PortState& port = state();
  velnor::platform::clear_failure_reason();
  if (port.printer_handle != 0) {
    show_box(kBoxAlreadyOpen);
    return report(VLN_E_ALREADY_OPEN);
  }
  // Buffers left by a failed opening or by VLN_ClosePrinter alone are replaced, not leaked.
  release_buffers();
  velnor::platform::Memory& memory = velnor::platform::platform().memory;
  port.work = static_cast<char*>(memory.allocate(kBufferSize));
  if (port.work == nullptr) {
    ClosePort();
    return report(VLN_E_NO_WORK_BUFFER);
  }
  std::memset(port.work, 0, kBufferSize);
  port.second = static_cast<char*>(memory.allocate(kBufferSize));
  if (port.second == nullptr) {
    ClosePort();
    return report(VLN_E_NO_SECOND_BUFFER);
  }
  if (open_printer(name) == 0) {
    show_box(kBoxNotInstalled);
    return report(VLN_E_PRINTER_OPEN_FAILED);
  }
  port.port_handle = port.printer_handle;
  return 0;
}

VLN_API void VLN_CALL ClosePort(void) {
  PortState& port = state();
  // Not a failure: the cell is set without a failure line.
  port.last_error = VLN_E_PORT_CLOSED;
  release_buffers();
  // The spool file's writing ends first. Where it is kept open, it is closed after the delete,
  // so that ext4 has nothing to write back; elsewhere it is closed now, so that the delete can
  // take it on every platform.
  close_spool_file();
  {
    // Deleted only under the lock: a file this process no longer holds may be another
    // process's label in progress, and is left to it.
    char directory[kPathSize];
    directory_of(port.spool_path, directory);
    SpoolLockScope scope;
    if (port.spool_path[0] != '\0' && scope.take(directory, /*wait=*/false)) {
      velnor::platform::platform().files.remove(port.spool_path);
    }
  }
  release_spool_file();
  unlock_spool_directory();
  close_printer();
  port.port_handle = kNoPort;
}

VLN_API int VLN_CALL VLN_OpenPrinter(const char* name) {
  velnor::platform::clear_failure_reason();
  const int handle = open_printer(name);
  if (handle == 0) log_failure("VLN_OpenPrinter", 0);
  return handle;
}

VLN_API int VLN_CALL VLN_ClosePrinter(void) {
  velnor::platform::clear_failure_reason();
  const int closed = close_printer();
  if (closed == 0) log_failure("VLN_ClosePrinter", 0);
  return closed;
}

}  // extern "C"
