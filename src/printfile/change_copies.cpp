// ChangeCopies: rewrites the copy count after the "#BD#" and "#CP#" tags of a saved print file.
// The new content is written whole to "PrnTmp" in the current directory and flushed before the
// print file is touched; the print file is then replaced in one rename, so that at every moment
// either the old or the new file exists whole. Where "PrnTmp" lies on another file system, it is
// first copied beside the print file so that the last step is still a rename.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "port/command_frame.h"
#include "port/file_reads.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "port/transport_codes.h"
#include "printfile/tags.h"
#include "velnor.h"

namespace velnor::printfile {
namespace {

using platform::FileHandle;
using platform::Files;
using platform::kInvalidFile;
using platform::OpenMode;
using platform::RenameResult;

constexpr int kNotOpen = port::kTransportNotOpen;
constexpr int kSourceUnopenable = -2222;
constexpr int kTemporaryUnopenable = -2223;
constexpr int kNoBeginTag = -1100;
constexpr int kNoCopiesTag = -1101;
constexpr int kReadFailed = -1102;
constexpr int kWriteFailed = -1103;
constexpr int kReplaceFailed = -1104;

constexpr char kTemporaryName[] = "PrnTmp";
constexpr char kBesideSuffix[] = ".PrnTmp";
constexpr std::uint32_t kTagLength = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool write_all(Files& files, FileHandle file, const char* data, std::uint32_t count) {
  if (count == 0) return true;
  std::uint32_t written = 0;
  return files.write(file, data, count, &written) && written == count;
}

// Reads a tag into the work buffer, zero-terminated after the bytes read, and copies it to the
// target when it is the one expected. Returns 0, missing_code or a failure code.
int copy_tag(Files& files, FileHandle source, FileHandle target, int expected, int missing_code) {
  char* work = port::state().work;
  const std::int64_t got = port::read_up_to(files, source, work, kTagLength);
  if (got < 0) return kReadFailed;
  work[got] = '\0';
  if (classify_tag(work) != expected) return missing_code;
  return write_all(files, target, work, kTagLength) ? 0 : kWriteFailed;
}

// Copies the rest of source to target through the work buffer.
int copy_rest(Files& files, FileHandle source, FileHandle target) {
  port::PortState& port = port::state();
  for (;;) {
    const std::int64_t got = files.read(source, port.work, port::kBufferSize);
    if (got < 0) return kReadFailed;
    port.pending = static_cast<std::uint32_t>(got);
    if (got == 0) return 0;
    if (!write_all(files, target, port.work, port.pending)) return kWriteFailed;
  }
}

// Writes the patched content of source to target: the two tags, the new count in place of the
// old digits, and every other byte unchanged.
int write_patched(Files& files, FileHandle source, FileHandle target, int copies) {
  port::PortState& port = port::state();
  int result = copy_tag(files, source, target, kTagBeginData, kNoBeginTag);
  if (result != 0) return result;
  result = copy_tag(files, source, target, kTagCopies, kNoCopiesTag);
  if (result != 0) return result;

  // Skip the old digits; the bytes read after them are kept for the copy.
  std::uint32_t kept_from = 0;
  std::uint32_t kept_to = 0;
  for (;;) {
    const std::int64_t got = files.read(source, port.work, port::kBufferSize);
    if (got < 0) return kReadFailed;
    if (got == 0) break;
    kept_to = static_cast<std::uint32_t>(got);
    kept_from = 0;
    while (kept_from < kept_to && is_digit(port.work[kept_from])) ++kept_from;
    if (kept_from < kept_to) break;
  }
  const int count_length = std::snprintf(port.second, port::kBufferSize, "%d", copies);
  if (!write_all(files, target, port.second, static_cast<std::uint32_t>(count_length)) ||
      !write_all(files, target, port.work + kept_from, kept_to - kept_from)) {
    return kWriteFailed;
  }
  return copy_rest(files, source, target);
}

// Copies the file at from into a new file at to, flushed and closed. False on any failure,
// with the file at to removed.
bool copy_file(Files& files, const char* from, const char* to) {
  const FileHandle source = files.open(from, OpenMode::kReadExclusive);
  if (source == kInvalidFile) return false;
  const FileHandle target = files.open(to, OpenMode::kCreateWrite);
  if (target == kInvalidFile) {
    files.close(source);
    return false;
  }
  bool copied = copy_rest(files, source, target) == 0 && files.flush(target);
  files.close(source);
  copied = files.close(target) && copied;
  if (!copied) files.remove(to);
  return copied;
}

// Gives the complete temporary file the print file's path in one step. The temporary is gone
// afterwards on every path.
int replace(Files& files, const char* temporary, const char* path) {
  const RenameResult renamed = files.rename(temporary, path);
  if (renamed == RenameResult::kOk) return 0;
  int result = kReplaceFailed;
  if (renamed == RenameResult::kCrossDevice) {
    platform::Memory& memory = platform::platform().memory;
    const std::size_t length = std::strlen(path);
    auto* beside = static_cast<char*>(memory.allocate(length + sizeof kBesideSuffix));
    if (beside != nullptr) {
      std::memcpy(beside, path, length);
      std::memcpy(beside + length, kBesideSuffix, sizeof kBesideSuffix);
      if (copy_file(files, temporary, beside)) {
        if (files.rename(beside, path) == RenameResult::kOk) {
          result = 0;
        } else {
          files.remove(beside);
        }
      }
      memory.release(beside);
    }
  }
  files.remove(temporary);
  return result;
}

int change_copies(const char* path, int copies) {
  port::PortState& port = port::state();
  if (!port::begin_command()) return kNotOpen;
  std::memset(port.work, 0, port::kBufferSize);
  std::memset(port.second, 0, port::kBufferSize);
  port.pending = 0;
  if (path == nullptr) return kSourceUnopenable;

  Files& files = platform::platform().files;
  const FileHandle source = files.open(path, OpenMode::kReadExclusive);
  if (source == kInvalidFile) return kSourceUnopenable;
  char temporary[port::kPathSize];
  // The print file may not be its own temporary: creating "PrnTmp" would empty it.
  if (!port::path_in_current_directory(temporary, kTemporaryName) ||
      std::strcmp(temporary, path) == 0 || std::strcmp(kTemporaryName, path) == 0) {
    files.close(source);
    return kTemporaryUnopenable;
  }
  const FileHandle target = files.open(temporary, OpenMode::kCreateWrite);
  if (target == kInvalidFile) {
    files.close(source);
    return kTemporaryUnopenable;
  }

  int result = write_patched(files, source, target, copies);
  files.close(source);
  if (result == 0 && !files.flush(target)) result = kWriteFailed;
  if (!files.close(target) && result == 0) result = kWriteFailed;
  if (result != 0) {
    files.remove(temporary);
    return result;
  }
  return replace(files, temporary, path);
}

}  // namespace
}  // namespace velnor::printfile

extern "C" {

VLN_API int VLN_CALL ChangeCopies(const char* path, int copies) {
  return velnor::printfile::change_copies(path, copies);
}

}  // extern "C"
