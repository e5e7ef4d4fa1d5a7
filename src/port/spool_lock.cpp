/*
 * Keeps at most one spool directory lock for the whole process, in the shared port state: the lock
 * handle and the path it belongs to. A request first compares that path as text, so a lock already
 * held is reused without another call to the platform. The scope class remembers whether it took
 * the lock itself and gives back only that one.
 */
#include "port/spool_lock.h"

#include <cstring>

#include "platform/platform.h"
#include "port/host_settings.h"
#include "port/port_state.h"

namespace velnor::port {
namespace {

// Overwrites the stored handle without releasing it, so callers must make sure no lock is held.
bool take_lock(const char* directory, std::uint32_t wait_ms) {
  PortState& port = state();
  // Tested before locking, so the copy below fits with its terminator.
  if (std::strlen(directory) >= kPathSize) return false;
  bool timed_out = false;
  port.spool_lock = platform::platform().host.lock_directory(directory, wait_ms, &timed_out);
  if (port.spool_lock == platform::kNoLock) return false;
  std::strcpy(port.locked_directory, directory);
  return true;
}

}  // namespace

bool holds_spool_lock(const char* directory) {
  const PortState& port = state();
  return port.spool_lock != platform::kNoLock && std::strcmp(port.locked_directory, directory) == 0;
}

bool lock_spool_directory(const char* directory) {
  if (holds_spool_lock(directory)) return true;
  unlock_spool_directory();
  return take_lock(directory, spool_wait_ms());
}

void unlock_spool_directory() {
  PortState& port = state();
  if (port.spool_lock == platform::kNoLock) return;
  platform::platform().host.unlock_directory(port.spool_lock);
  port.spool_lock = platform::kNoLock;
  std::memset(port.locked_directory, 0, kPathSize);
}

SpoolLockScope::~SpoolLockScope() {
  if (took_) unlock_spool_directory();
}

bool SpoolLockScope::take(const char* directory, bool wait) {
  if (holds_spool_lock(directory)) return true;
  // A label's lock on another directory is not this scope's to let go.
  if (state().spool_lock != platform::kNoLock) return false;
  took_ = take_lock(directory, wait ? spool_wait_ms() : 0);
  return took_;
}

}  // namespace velnor::port
