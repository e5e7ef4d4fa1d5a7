/*
 * Holds the one PortState that the port functions share, and moves the spool file's descriptor
 * through a label's life. start_spool_file() makes it the current file, append() writes the work
 * buffer to it, and close_spool_file() parks it as the kept file. From there reread_spool_file()
 * reads it back and the next start may empty and reuse it, as long as the path still names it.
 */
#include "port/port_state.h"

#include <cstdio>

#include "platform/failure_reason.h"
#include "port/failure_log.h"
#include "velnor_codes.h"

namespace velnor::port {

PortState& state() {
  static PortState port;
  return port;
}

bool not_open() {
  const platform::PrinterHandle handle = state().port_handle;
  return handle == 0 || handle == kNoPort;
}

void store(int code, const char* function) {
  state().last_error = code;
  if (code < 0) log_failure(function, code);
}

int append() {
  PortState& port = state();
  // Succeeds without touching the file. pending is not reset after a write either, so callers set
  // it before each append.
  if (port.pending == 0) return 0;
  std::uint32_t written = 0;
  // Only the count decides: a short or failed write is an append failure.
  platform::platform().files.write(port.spool_file, port.work, port.pending, &written);
  if (written == port.pending) return 0;
  // The file system's own reason, when the backend noted one, stays; the count is added.
  char reason[512];
  // Copied out first, because the new reason is built from the old one.
  std::snprintf(reason, sizeof reason, "%s", platform::failure_reason());
  platform::note_failure_reason("%s%sspool file took %u of %u bytes", reason,
                                reason[0] != '\0' ? "; " : "", static_cast<unsigned>(written),
                                static_cast<unsigned>(port.pending));
  return VLN_E_SPOOL_WRITE_SHORT;
}

namespace {

// Whether path still names the kept file, and it alone.
bool path_names_kept_file(const char* path) {
  const PortState& port = state();
  platform::FileIdentity at = {};
  std::uint32_t links = 0;
  // With a second link, emptying the file would empty it under its other name too.
  return port.kept_file != platform::kInvalidFile &&
         platform::platform().files.path_identity(path, &at, &links) && links == 1 &&
         at == port.kept_identity;
}

}  // namespace

bool start_spool_file(const char* path) {
  PortState& port = state();
  platform::Files& files = platform::platform().files;
  if (path_names_kept_file(path) && files.truncate(port.kept_file)) {
    port.spool_file = port.kept_file;
    port.spool_identity = port.kept_identity;
    port.spool_identity_known = true;
    // The descriptor moves rather than being shared: leaving it in both fields would let
    // release_spool_file() close the file being written.
    port.kept_file = platform::kInvalidFile;
    return true;
  }
  release_spool_file();
  port.spool_file = files.create(path);
  if (port.spool_file == platform::kInvalidFile) return false;
  std::uint32_t links = 0;
  // A file whose identity is unclear, or that has another link, is still usable for this label but
  // is closed at its end instead of kept.
  port.spool_identity_known = files.path_identity(path, &port.spool_identity, &links) && links == 1;
  return true;
}

void close_spool_file() {
  PortState& port = state();
  if (port.spool_file == platform::kInvalidFile) return;
  // An older kept file is closed before its field is overwritten, or its descriptor would leak.
  release_spool_file();
  if (port.spool_identity_known) {
    port.kept_file = port.spool_file;
    port.kept_identity = port.spool_identity;
  } else {
    platform::platform().files.close(port.spool_file);
  }
  port.spool_file = platform::kInvalidFile;
  port.spool_identity_known = false;
}

platform::FileHandle reread_spool_file(const char* path) {
  PortState& port = state();
  if (path_names_kept_file(path) && platform::platform().files.rewind(port.kept_file)) {
    // Still owned by kept_file, so the caller must not close it.
    return port.kept_file;
  }
  release_spool_file();
  return platform::kInvalidFile;
}

void release_spool_file() {
  PortState& port = state();
  if (port.kept_file == platform::kInvalidFile) return;
  platform::platform().files.close(port.kept_file);
  port.kept_file = platform::kInvalidFile;
}

int handle_value(platform::PrinterHandle handle) {
  std::uint32_t value = static_cast<std::uint32_t>(handle);
  if (sizeof(handle) > sizeof(value)) {
    // Fold the high half in so that distinct handles stay distinct as far as possible.
    value ^= static_cast<std::uint32_t>(static_cast<std::uint64_t>(handle) >> 32);
  }
  // Folding can give a reserved value: 0x0000000100000001 folds to 0 and is returned as 1, since
  // callers take 0 for a failed opening.
  if (value == 0 || value == 0xFFFFFFFFu) value = 1;
  return static_cast<int>(value);
}

}  // namespace velnor::port
