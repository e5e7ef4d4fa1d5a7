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
  // The label's spool file while it is written, and its identity where the platform can tell
  // what the path names (only then is it kept, below).
  platform::FileHandle spool_file = platform::kInvalidFile;
  bool spool_identity_known = false;
  platform::FileIdentity spool_identity = {};
  // The spool file of the label last written, kept open: it is read back through this
  // descriptor and emptied for the next label, while the path still names that very file and
  // it has no other name (which would see it emptied). That spares an unlink, a create, an open
  // and two closes per label, and the disk write ext4 makes when a file cut to length 0 and
  // written again is closed.
  platform::FileHandle kept_file = platform::kInvalidFile;
  platform::FileIdentity kept_identity = {};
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

// Starts the label's spool file at path, empty: the kept file where path still names it alone,
// else a new file. False when no file could be made.
bool start_spool_file(const char* path);

// Ends the writing of the label's spool file, if one is open: the file is kept open where its
// identity is known, else closed; spool_file then names no file.
void close_spool_file();

// The kept file, at its start, for reading the label back where path still names it alone;
// else kInvalidFile, with the kept file closed (the caller opens path itself).
platform::FileHandle reread_spool_file(const char* path);

// Closes the kept file, if any.
void release_spool_file();

// The 32-bit value that stands for a handle at the C API: non-zero and not all ones for every
// open handle, whatever the platform's handle width.
int handle_value(platform::PrinterHandle handle);

}  // namespace velnor::port

#endif  // VELNOR_PORT_PORT_STATE_H_
