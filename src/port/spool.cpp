// The spool file: VLN_ClearBuffer starts it, VLN_WritePrinter submits it as one RAW document.
// From the start of a label until its submission the process holds the spool directory's lock,
// so that two processes in one directory never write into each other's label.
#include <cstdint>
#include <cstring>

#include "platform/failure_reason.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "port/file_reads.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "port/spool_lock.h"
#include "port/transport_codes.h"
#include "velnor.h"

namespace velnor::port {
namespace {

constexpr char kSpoolFileName[] = "velnortemp.prn";
constexpr platform::DocInfo kDocument = {"My PrintJob", nullptr, "RAW"};

// FNV-1a over the label's bytes: tells this process's label from another one in the file.
std::uint64_t digest(const char* bytes, std::uint32_t size) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint32_t i = 0; i < size; ++i) {
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
  }
  return hash;
}

// Hands the label to the open printer as one document of one page. 0 or the code to return.
int submit(const char* block, std::uint32_t size) {
  PortState& port = state();
  platform::Spooler& spooler = platform::platform().spooler;
  if (port.printer_handle == 0) return kNoPrinterOpen;
  if (spooler.start_doc(port.printer_handle, kDocument) == 0) return kStartDocRefused;
  spooler.start_page(port.printer_handle);
  std::uint32_t written = 0;
  if (!spooler.write(port.printer_handle, block, size, &written)) {
    // A refused document is dropped rather than left open on the printer.
    spooler.abort_doc(port.printer_handle);
    return kWriteRefused;
  }
  spooler.end_page(port.printer_handle);
  return spooler.end_doc(port.printer_handle) ? 0 : kEndDocRefused;
}

int spool_not_created() {
  unlock_spool_directory();
  store(kSpoolNotCreated, "VLN_ClearBuffer");
  return kSpoolNotCreated;
}

}  // namespace
}  // namespace velnor::port

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL VLN_ClearBuffer(void) {
  if (!begin_command()) return report(kClearBufferNotOpen);
  PortState& port = state();
  // A spool file still open from an earlier label is closed, not leaked.
  close_spool_file();
  port.submitted = false;
  char directory[kPathSize];
  if (!path_in_spool_directory(port.spool_path, directory, kSpoolFileName)) {
    velnor::platform::note_failure_reason("no spool directory, or one too long for a path of %u",
                                          static_cast<unsigned>(kPathSize - 1));
    return spool_not_created();
  }
  if (!lock_spool_directory(directory)) {
    // The file at the path is another process's label now, not this one's.
    std::memset(port.spool_path, 0, kPathSize);
    return spool_not_created();
  }
  port.spool_file = velnor::platform::platform().files.create(port.spool_path);
  if (port.spool_file == velnor::platform::kInvalidFile) return spool_not_created();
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
  velnor::platform::clear_failure_reason();
  close_spool_file();
  port.pending = 0;
  if (port.work != nullptr) port.work[0] = '\0';

  // A label's lock is let go once it is submitted; a repeated submission takes it again for
  // the read, and sends the file only while it still holds the label this process submitted.
  char directory[kPathSize];
  directory_of(port.spool_path, directory);
  const bool repeat = !holds_spool_lock(directory);
  SpoolLockScope reread;
  if (repeat && port.spool_path[0] != '\0' && !reread.take(directory)) {
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  const velnor::platform::FileHandle file =
      os.files.open(port.spool_path, velnor::platform::OpenMode::kReadShared);
  if (file == velnor::platform::kInvalidFile) {
    unlock_spool_directory();
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  const std::int64_t length = os.files.length(file);
  if (length < 0 || static_cast<std::uint64_t>(length) > UINT32_MAX) {
    os.files.close(file);
    unlock_spool_directory();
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
    return report(kNoJobMemory);
  }
  std::memset(block, 0, size);
  const bool whole = read_up_to(os.files, file, block, size) == size;
  os.files.close(file);
  const std::uint64_t label = digest(block, size);
  if (!whole || (repeat && (!port.submitted || label != port.submitted_digest))) {
    if (whole) velnor::platform::note_failure_reason("the spool file holds another label now");
    os.memory.release(block);
    unlock_spool_directory();
    store(kSpoolUnreadable);
    return kSpoolUnreadable;
  }
  port.submitted = true;
  port.submitted_digest = label;
  const int result = submit(block, size);
  os.memory.release(block);
  unlock_spool_directory();
  return report(result);
}

}  // extern "C"
