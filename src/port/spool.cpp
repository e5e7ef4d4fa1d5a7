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
#include "port/scoped.h"
#include "port/spool_lock.h"
#include "velnor.h"
#include "velnor_codes.h"

namespace velnor::port {
namespace {

constexpr char kSpoolFileName[] = "velnortemp.prn";
constexpr platform::DocInfo kDocument = {"My PrintJob", nullptr, "RAW"};

// The spool file is read back and handed to the printer in blocks of at most this size, so that
// a label holding a large graphic takes no more memory than this to submit.
constexpr std::uint32_t kSubmitBlock = 1u << 20;

// FNV-1a over the label's bytes, block by block: tells this process's label from another one
// in the file.
class Digest {
 public:
  void add(const char* bytes, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) {
      hash_ = (hash_ ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// Reads the whole file through buffer, block by block, handing each block to use (which may
// stop the reading by returning false). True when size bytes were read and used.
template <typename Use>
bool read_blocks(platform::Files& files, platform::FileHandle file, char* buffer,
                 std::uint32_t block, std::uint32_t size, Use use) {
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t count = size - done < block ? size - done : block;
    if (read_up_to(files, file, buffer, count) != count || !use(buffer, count)) return false;
    done += count;
  }
  return true;
}

// Hands the label to the open printer as one document of one page, its bytes from send (which
// writes them and returns 0, or the code to return). 0 or the code to return.
template <typename Send>
int submit(Send send) {
  PortState& port = state();
  platform::Spooler& spooler = platform::platform().spooler;
  if (port.printer_handle == 0) return VLN_E_NO_PRINTER_OPEN;
  if (spooler.start_doc(port.printer_handle, kDocument) == 0) return VLN_E_START_DOC_REFUSED;
  spooler.start_page(port.printer_handle);
  if (const int failed = send(spooler, port.printer_handle)) {
    // A refused document is dropped rather than left open on the printer.
    spooler.abort_doc(port.printer_handle);
    return failed;
  }
  spooler.end_page(port.printer_handle);
  return spooler.end_doc(port.printer_handle) ? 0 : VLN_E_END_DOC_REFUSED;
}

bool write_block(platform::Spooler& spooler, platform::PrinterHandle printer, const char* bytes,
                 std::uint32_t count) {
  std::uint32_t written = 0;
  return spooler.write(printer, bytes, count, &written);
}

// The spool file opened for reading the label back: the kept file where the path still names
// it, else the path opened afresh, which is closed at the end of the scope.
class SpoolReading {
 public:
  explicit SpoolReading(const char* path)
      : kept_(reread_spool_file(path)),
        fresh_(platform::platform().files,
               kept_ != platform::kInvalidFile
                   ? platform::kInvalidFile
                   : platform::platform().files.open(path, platform::OpenMode::kReadShared)) {}
  platform::FileHandle get() const {
    return kept_ != platform::kInvalidFile ? kept_ : fresh_.get();
  }
  bool is_open() const { return get() != platform::kInvalidFile; }
  // Done reading: a file opened afresh is closed; the kept file stays.
  void close() {
    kept_ = platform::kInvalidFile;
    fresh_.close();
  }

 private:
  platform::FileHandle kept_;
  ScopedFile fresh_;
};

// Reads the ended spool file back and submits it: 0 or the code to return. The spool
// directory's lock, the file and the block are given back on every path.
int submit_spool_file() {
  PortState& port = state();
  platform::Platform& os = platform::platform();
  // A label's lock is let go once it is submitted; a repeated submission takes it again for
  // the read, and sends the file only while it still holds the label this process submitted.
  char directory[kPathSize];
  directory_of(port.spool_path, directory);
  const bool repeat = !holds_spool_lock(directory);
  SpoolLockScope reread;
  const ScopeExit unlock([] { unlock_spool_directory(); });
  if (repeat && port.spool_path[0] != '\0' && !reread.take(directory)) {
    return VLN_E_SPOOL_UNREADABLE;
  }
  SpoolReading file(port.spool_path);
  if (!file.is_open()) return VLN_E_SPOOL_UNREADABLE;
  const std::int64_t length = os.files.length(file.get());
  if (length < 0 || static_cast<std::uint64_t>(length) > UINT32_MAX) {
    return VLN_E_SPOOL_UNREADABLE;
  }
  const auto size = static_cast<std::uint32_t>(length);
  const std::uint32_t block = size < kSubmitBlock ? size : kSubmitBlock;
  // At least one byte, so that an empty spool file is no allocation failure.
  ScopedBlock buffer(block > 0 ? block : 1);
  if (buffer.data() == nullptr) {
    // Closed before ClosePort so that its delete can take the file.
    file.close();
    ClosePort();
    return VLN_E_NO_JOB_MEMORY;
  }
  std::memset(buffer.data(), 0, block);
  // The whole file is read before anything is submitted, as a label that cannot be read back
  // or is no longer this process's is not sent at all; a file larger than one block is then
  // read a second time for the sending.
  Digest digest;
  const bool whole = read_blocks(os.files, file.get(), buffer.chars(), block, size,
                                 [&](const char* bytes, std::uint32_t count) {
                                   digest.add(bytes, count);
                                   return true;
                                 });
  file.close();
  const std::uint64_t label = digest.value();
  if (!whole || (repeat && (!port.submitted || label != port.submitted_digest))) {
    if (whole) platform::note_failure_reason("the spool file holds another label now");
    return VLN_E_SPOOL_UNREADABLE;
  }
  port.submitted = true;
  port.submitted_digest = label;
  return submit([&](platform::Spooler& spooler, platform::PrinterHandle printer) {
    if (size == block) {
      return write_block(spooler, printer, buffer.chars(), size) ? 0 : VLN_E_WRITE_REFUSED;
    }
    SpoolReading again(port.spool_path);
    if (!again.is_open()) return VLN_E_SPOOL_UNREADABLE;
    bool refused = false;
    Digest sent;
    const bool read = read_blocks(os.files, again.get(), buffer.chars(), block, size,
                                  [&](const char* bytes, std::uint32_t count) {
                                    sent.add(bytes, count);
                                    refused = !write_block(spooler, printer, bytes, count);
                                    return !refused;
                                  });
    if (refused) return VLN_E_WRITE_REFUSED;
    // Changed from outside between the two readings: the document is dropped.
    return read && sent.value() == label ? 0 : VLN_E_SPOOL_UNREADABLE;
  });
}

int spool_not_created() {
  unlock_spool_directory();
  store(VLN_E_SPOOL_NOT_CREATED, "VLN_ClearBuffer");
  return VLN_E_SPOOL_NOT_CREATED;
}

}  // namespace
}  // namespace velnor::port

using namespace velnor::port;

extern "C" {

VLN_API int VLN_CALL VLN_ClearBuffer(void) {
  if (!begin_command()) return report(VLN_E_CLEAR_BUFFER_NOT_OPEN);
  PortState& port = state();
  // A spool file still open from an earlier label is ended, not leaked.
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
  if (!start_spool_file(port.spool_path)) return spool_not_created();
  std::memcpy(port.work, "N\r\n", 4);
  port.pending = 3;
  if (append() < 0) {
    store(VLN_E_FIRST_COMMAND_FAILED);
    return VLN_E_FIRST_COMMAND_FAILED;
  }
  return 0;
}

VLN_API int VLN_CALL VLN_WritePrinter(void) {
  PortState& port = state();
  velnor::platform::clear_failure_reason();
  close_spool_file();
  port.pending = 0;
  if (port.work != nullptr) port.work[0] = '\0';
  const int result = submit_spool_file();
  // An unreadable label is stored as well; either way the failure writes one line.
  if (result == VLN_E_SPOOL_UNREADABLE) {
    store(result);
  } else {
    report(result);
  }
  return result;
}

}  // extern "C"
