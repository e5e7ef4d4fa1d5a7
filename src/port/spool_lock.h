// One label at a time per spool directory, across processes: the lock is taken by
// VLN_ClearBuffer and held until the label is submitted or the port is closed; the kernel
// drops it when the process ends, so a crashed holder never blocks the others. The library's
// own calls in one process never wait on themselves.
#ifndef VELNOR_PORT_SPOOL_LOCK_H_
#define VELNOR_PORT_SPOOL_LOCK_H_

namespace velnor::port {

// Holds the lock of directory for the label, waiting up to spool_wait_ms() for another
// process. A lock this process holds on directory is kept; one on another directory is let go
// first. False when the lock could not be had.
bool lock_spool_directory(const char* directory);

// Whether this process holds the lock of directory.
bool holds_spool_lock(const char* directory);

// Lets the label's lock go, if held.
void unlock_spool_directory();

// The lock for the life of a scope, for work on the spool directory outside a label (the
// temporary PCX file, a repeated submission): taken unless the label already holds it, and let
// go at the end only when the scope took it.
class SpoolLockScope {
 public:
  SpoolLockScope() = default;
  ~SpoolLockScope();
  SpoolLockScope(const SpoolLockScope&) = delete;
  SpoolLockScope& operator=(const SpoolLockScope&) = delete;
  // Without wait, tries once. False when the lock could not be had.
  bool take(const char* directory, bool wait = true);

 private:
  bool took_ = false;
};

}  // namespace velnor::port

#endif  // VELNOR_PORT_SPOOL_LOCK_H_
