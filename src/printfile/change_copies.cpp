// ChangeCopies: rewrites the copy count after the "#BD#" and "#CP#" tags of a saved print file.
// The new content is written whole to a temporary of its own beside the print file (created
// exclusively, so that no other call's temporary and no link left in the way is ever written),
// given the print file's permissions and flushed before the print file is touched; one rename
// then replaces the print file, so that at every moment either the old or the new file exists
// whole, and concurrent calls each replace it with one whole result.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "printfile/tags.h"
#include "velnor.h"
#include "velnor_codes.h"

namespace velnor::printfile {
namespace {

using platform::FileHandle;
using platform::Files;
using platform::kInvalidFile;
using platform::OpenMode;
using platform::RenameResult;

constexpr int kNotOpen = VLN_E_TRANSPORT_NOT_OPEN;

// The temporary is "PrnTmp" and a suffix of its own, beside the print file.
constexpr char kTemporaryPrefix[] = "PrnTmp";
constexpr std::uint32_t kTagLength = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_separator(char c) { return c == port::kPathSeparator || c == '/'; }

bool write_all(Files& files, FileHandle file, const char* data, std::uint32_t count) {
  if (count == 0) return true;
  std::uint32_t written = 0;
  return files.write(file, data, count, &written) && written == count;
}

// The print file, read no further than the length it had when it was opened: a file that grows
// meanwhile is not followed, and a device or FIFO that never ends (its length is 0) reads as
// empty, so that it is neither copied without end nor replaced by a regular file.
class Source {
 public:
  Source(Files& files, FileHandle file, std::int64_t length)
      : files_(files), file_(file), left_(length) {}

  // As Files::read, within the length.
  std::int64_t read(char* buffer, std::uint32_t count) {
    const auto chunk = static_cast<std::uint32_t>(left_ < count ? left_ : count);
    if (chunk == 0) return 0;
    const std::int64_t got = files_.read(file_, buffer, chunk);
    if (got > 0) left_ -= got;
    return got;
  }

  // Reads until count bytes are in buffer or the source ends. -1 on a read failure.
  std::int64_t read_up_to(char* buffer, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
      const std::int64_t got = read(buffer + done, count - done);
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    return done;
  }

 private:
  Files& files_;
  FileHandle file_;
  std::int64_t left_;
};

// Reads a tag into the work buffer, zero-terminated after the bytes read, and copies it to the
// target when it is the one expected. Returns 0, missing_code or a failure code.
int copy_tag(Source& source, Files& files, FileHandle target, int expected, int missing_code) {
  char* work = port::state().work;
  const std::int64_t got = source.read_up_to(work, kTagLength);
  if (got < 0) return VLN_E_PRINT_FILE_READ_FAILED;
  work[got] = '\0';
  if (classify_tag(work) != expected) return missing_code;
  return write_all(files, target, work, kTagLength) ? 0 : VLN_E_PRINT_FILE_WRITE_FAILED;
}

// Copies the rest of source to target through the work buffer.
int copy_rest(Source& source, Files& files, FileHandle target) {
  port::PortState& port = port::state();
  for (;;) {
    const std::int64_t got = source.read(port.work, port::kBufferSize);
    if (got < 0) return VLN_E_PRINT_FILE_READ_FAILED;
    port.pending = static_cast<std::uint32_t>(got);
    if (got == 0) return 0;
    if (!write_all(files, target, port.work, port.pending)) return VLN_E_PRINT_FILE_WRITE_FAILED;
  }
}

// Writes the patched content of source to target: the two tags, the new count in place of the
// old digits, and every other byte unchanged.
int write_patched(Source& source, Files& files, FileHandle target, int copies) {
  port::PortState& port = port::state();
  int result = copy_tag(source, files, target, kTagBeginData, VLN_E_PRINT_FILE_NO_BD_TAG);
  if (result != 0) return result;
  result = copy_tag(source, files, target, kTagCopies, VLN_E_PRINT_FILE_NO_CP_TAG);
  if (result != 0) return result;

  // Skip the old digits; the bytes read after them are kept for the copy.
  std::uint32_t kept_from = 0;
  std::uint32_t kept_to = 0;
  for (;;) {
    const std::int64_t got = source.read(port.work, port::kBufferSize);
    if (got < 0) return VLN_E_PRINT_FILE_READ_FAILED;
    if (got == 0) break;
    kept_to = static_cast<std::uint32_t>(got);
    kept_from = 0;
    while (kept_from < kept_to && is_digit(port.work[kept_from])) ++kept_from;
    if (kept_from < kept_to) break;
  }
  const int count_length = std::snprintf(port.second, port::kBufferSize, "%d", copies);
  if (!write_all(files, target, port.second, static_cast<std::uint32_t>(count_length)) ||
      !write_all(files, target, port.work + kept_from, kept_to - kept_from)) {
    return VLN_E_PRINT_FILE_WRITE_FAILED;
  }
  return copy_rest(source, files, target);
}

// Opens the print file at target and writes its patched content to a new temporary beside it
// (temporary holds its path), with the print file's permissions, flushed and closed.
int write_temporary(Files& files, const char* target, char* temporary, std::uint32_t room,
                    int copies) {
  const FileHandle source = files.open(target, OpenMode::kReadExclusive);
  if (source == kInvalidFile) return VLN_E_FILE_NOT_OPENED;
  // The directory part of the print file's path, then a name of the temporary's own.
  std::size_t directory = std::strlen(target);
  while (directory > 0 && !is_separator(target[directory - 1])) --directory;
  std::memcpy(temporary, target, directory);
  std::memcpy(temporary + directory, kTemporaryPrefix, sizeof kTemporaryPrefix);
  const FileHandle sink = files.create_unique(temporary, room);
  if (sink == kInvalidFile) {
    files.close(source);
    return VLN_E_PRINT_FILE_TEMPORARY_FAILED;
  }
  // A new file is never the print file; where the file system did not keep the creation
  // exclusive, the print file is left alone rather than rewritten through itself.
  platform::FileIdentity source_id = {};
  platform::FileIdentity sink_id = {};
  const bool known = files.identity(source, &source_id) && files.identity(sink, &sink_id);
  const bool same = known && source_id == sink_id;
  if (!known || same) {
    files.close(source);
    files.close(sink);
    if (!same) files.remove(temporary);
    return VLN_E_PRINT_FILE_TEMPORARY_FAILED;
  }

  const std::int64_t length = files.length(source);
  Source bounded(files, source, length < 0 ? 0 : length);
  int result =
      length < 0 ? VLN_E_PRINT_FILE_READ_FAILED : write_patched(bounded, files, sink, copies);
  if (result == 0 && !files.copy_attributes(source, sink)) result = VLN_E_PRINT_FILE_WRITE_FAILED;
  files.close(source);
  if (result == 0 && !files.flush(sink)) result = VLN_E_PRINT_FILE_WRITE_FAILED;
  if (!files.close(sink) && result == 0) result = VLN_E_PRINT_FILE_WRITE_FAILED;
  if (result != 0) files.remove(temporary);
  return result;
}

int change_copies(const char* path, int copies) {
  port::PortState& port = port::state();
  if (!port::begin_command()) return kNotOpen;
  std::memset(port.work, 0, port::kBufferSize);
  std::memset(port.second, 0, port::kBufferSize);
  port.pending = 0;
  if (path == nullptr) return VLN_E_FILE_NOT_OPENED;

  platform::Platform& os = platform::platform();
  // The file at the end of any links is rewritten, so that a link to it stays a link.
  const std::uint32_t needed = os.files.final_path(path, nullptr, 0);
  if (needed == 0) return VLN_E_FILE_NOT_OPENED;
  const std::uint32_t room = needed + sizeof kTemporaryPrefix + platform::kUniqueSuffixLength;
  auto* block = static_cast<char*>(os.memory.allocate(std::size_t{room} * 2));
  if (block == nullptr) return VLN_E_PRINT_FILE_TEMPORARY_FAILED;
  char* target = block;
  char* temporary = block + room;
  const std::uint32_t length = os.files.final_path(path, target, room);
  int result = length == 0 || length >= room
                   ? VLN_E_FILE_NOT_OPENED
                   : write_temporary(os.files, target, temporary, room, copies);
  // The temporary lies in the print file's directory: one rename replaces the print file.
  if (result == 0 && os.files.rename(temporary, target) != RenameResult::kOk) {
    os.files.remove(temporary);
    result = VLN_E_PRINT_FILE_NOT_REPLACED;
  }
  os.memory.release(block);
  return result;
}

}  // namespace
}  // namespace velnor::printfile

extern "C" {

VLN_API int VLN_CALL ChangeCopies(const char* path, int copies) {
  return velnor::port::report(velnor::printfile::change_copies(path, copies), "ChangeCopies");
}

}  // extern "C"
