// The process-wide port state, the not-open test, the last-error cell and the append.
#ifndef VELNOR_PORT_PORT_STATE_H_
#define VELNOR_PORT_PORT_STATE_H_

#include <cstdint>

#include "platform/platform.h"

namespace velnor::port {

constexpr std::uint32_t kBufferSize = 10240;
constexpr std::uint32_t kPathSize = 260;
constexpr platform::PrinterHandle kNoPort = ~platform::PrinterHandle{0};

struct PortState {
  // The port handle is the printer handle of the last successful opening; all ones when closed.
  // Both are kept whole (64 bits where the platform has them).
  platform::PrinterHandle port_handle = kNoPort;
  platform::PrinterHandle printer_handle = 0;
  platform::FileHandle spool_file = platform::kInvalidFile;
  char spool_path[kPathSize] = {};
  char* work = nullptr;    // kBufferSize bytes while the port is open
  char* second = nullptr;  // kBufferSize bytes, allocated with work
  std::uint32_t pending = 0;
  std::int32_t last_error = 0;
  // The spool directory's lock between processes, held from VLN_ClearBuffer until the label is
  // submitted or the port is closed, and the directory it locks.
  platform::LockHandle spool_lock = platform::kNoLock;
  char locked_directory[kPathSize] = {};
  // The digest of the label last submitted, so that a repeated submission sends this
  // process's label or nothing.
  bool submitted = false;
  std::uint64_t submitted_digest = 0;
};

PortState& state();

// True when the port handle is 0 or all ones.
bool not_open();

// Replaces the last-error cell; a failure (below 0) is logged for function as well.
void store(int code, const char* function = __builtin_FUNCTION());

// Writes the first `pending` bytes of the work buffer to the spool file in one write.
// 0 when the file took them all (or pending is 0), VLN_E_SPOOL_WRITE_SHORT otherwise. Stores
// nothing.
int append();

// Closes the spool file if one is open; the handle then names no file.
void close_spool_file();

// The 32-bit value that stands for a handle at the C API: non-zero and not all ones for every
// open handle, whatever the platform's handle width.
int handle_value(platform::PrinterHandle handle);

}  // namespace velnor::port

#endif  // VELNOR_PORT_PORT_STATE_H_
