/*
 * Carries out file operations through the ANSI Win32 calls, passing system handles around as
 * integer FileHandle values. The opening methods go through open_with, which turns a failed open
 * into kInvalidFile and notes the reason. Methods that take a handle check it with names_no_file
 * first, so a failed open can be passed on and simply makes the later call fail. Failure is
 * reported as false, -1, 0 or kInvalidFile, depending on the return type.
 */
#include "platform/win32/win32_files.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/win32/win32_host.h"

namespace velnor::platform::win32 {
namespace {

HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// All ones is INVALID_HANDLE_VALUE, which is also the pseudo handle of the current process: a
// call on it must not reach the system, where CloseHandle would accept it.
bool names_no_file(FileHandle file) { return file == kInvalidFile || file == 0; }

FileHandle open_with(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (path == nullptr) return kInvalidFile;
  HANDLE handle = ::CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) note_last_error("CreateFileA", path);
  return handle == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(handle);
}

}  // namespace

// Follows the system's convention: the length without the terminator on success, the size needed
// with it when the buffer is too small, 0 on failure.
std::uint32_t Win32Files::current_directory(char* buffer, std::uint32_t size) {
  return ::GetCurrentDirectoryA(size, buffer);
}

FileHandle Win32Files::create(const char* path) {
  return open_with(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

bool Win32Files::write(FileHandle file, const void* data, std::uint32_t count,
                       std::uint32_t* written) {
  *written = 0;
  if (names_no_file(file)) return false;
  DWORD done = 0;
  const BOOL ok = ::WriteFile(to_handle(file), data, count, &done, nullptr);
  if (ok == 0) note_last_error("WriteFile", nullptr);
  *written = done;
  // A short write counts as failure even when the system call succeeded; *written still tells how
  // much went out.
  return ok != 0 && done == count;
}

bool Win32Files::close(FileHandle file) {
  return !names_no_file(file) && ::CloseHandle(to_handle(file)) != 0;
}

bool Win32Files::remove(const char* path) {
  return path != nullptr && path[0] != '\0' && ::DeleteFileA(path) != 0;
}

FileHandle Win32Files::open(const char* path, OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadShared:
      // Sharing for writing lets this open succeed while another handle, such as one from create,
      // is still writing the file.
      return open_with(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL);
    case OpenMode::kReadExclusive:
      // A share mode of 0 makes the open fail while the file is open elsewhere for data access,
      // and keeps later opens out until this handle is closed.
      return open_with(path, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    case OpenMode::kCreateWrite:
      return open_with(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  }
  return kInvalidFile;
}

std::int64_t Win32Files::length(FileHandle file) {
  LARGE_INTEGER size;
  if (names_no_file(file) || ::GetFileSizeEx(to_handle(file), &size) == 0) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

// At the end of the file the result is 0, which callers must tell apart from -1 for an error.
std::int64_t Win32Files::read(FileHandle file, void* buffer, std::uint32_t count) {
  DWORD done = 0;
  if (names_no_file(file) || ::ReadFile(to_handle(file), buffer, count, &done, nullptr) == 0) {
    return -1;
  }
  return static_cast<std::int64_t>(done);
}

bool Win32Files::flush(FileHandle file) {
  return !names_no_file(file) && ::FlushFileBuffers(to_handle(file)) != 0;
}

RenameResult Win32Files::rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return RenameResult::kFailed;
  // ReplaceFileA keeps what the replaced file carries (its security, its creation time); a move
  // serves where there is nothing to replace.
  if (::GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES &&
      ::ReplaceFileA(to, from, nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr) != 0) {
    return RenameResult::kOk;
  }
  // Also reached when ReplaceFileA failed on an existing target, so the move must be allowed to
  // replace.
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
             ? RenameResult::kOk
             : RenameResult::kFailed;
}

bool Win32Files::identity(FileHandle file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (names_no_file(file) || ::GetFileInformationByHandle(to_handle(file), &info) == 0) {
    return false;
  }
  identity->device = info.dwVolumeSerialNumber;
  // Joins the two halves into one 64-bit index: high 1 and low 5 give 0x100000005. It identifies a
  // file only together with the volume serial number.
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

std::uint32_t Win32Files::final_path(const char* path, char* buffer, std::uint32_t size) {
  // GetFullPathNameA works on the name alone and does not look for the file, so existence is
  // checked first.
  if (path == nullptr || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
  return ::GetFullPathNameA(path, size, buffer, nullptr);
}

// Appends a generated suffix to the prefix in path and creates that file, so path is both input
// and output. The buffer needs room for the prefix, kUniqueSuffixLength characters and the
// terminator.
FileHandle Win32Files::create_unique(char* path, std::uint32_t size) {
  if (path == nullptr) return kInvalidFile;
  // Without a terminator within size, strnlen returns size and the next check refuses the buffer.
  const std::size_t length = ::strnlen(path, size);
  if (length + kUniqueSuffixLength >= size) return kInvalidFile;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static std::uint32_t counter = 0;
  std::uint32_t seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter grows with each attempt and carries over between calls, so two calls in the same
    // clock tick start from different values.
    std::uint32_t value = seed + ++counter * 40503u;
    for (std::uint32_t i = 0; i < kUniqueSuffixLength; ++i) {
      // Writes base-36 digits, lowest first: a value of 37 gives 1, then 1, then zeros.
      path[length + i] = kDigits[value % 36];
      value /= 36;
    }
    path[length + kUniqueSuffixLength] = '\0';
    // CREATE_NEW fails on any existing name, a link among them.
    const FileHandle file = open_with(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file != kInvalidFile) return file;
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
    seed = seed * 1103515245u + 12345u;
  }
  // Cuts the suffix off again, so on failure the caller has its prefix back.
  path[length] = '\0';
  return kInvalidFile;
}

bool Win32Files::copy_attributes(FileHandle source, FileHandle target) {
  BY_HANDLE_FILE_INFORMATION info;
  if (names_no_file(source) || names_no_file(target) ||
      ::GetFileInformationByHandle(to_handle(source), &info) == 0) {
    return false;
  }
  // The attributes a caller may set; read-only is left out: the temporary must stay removable,
  // and a read-only print file is not replaced anyway.
  constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;
  // The time fields stay zero, which tells the system to leave the target's times unchanged.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = info.dwFileAttributes & kSettable;
  // Zero attributes would likewise mean no change, so a source with none of these bits needs
  // FILE_ATTRIBUTE_NORMAL to clear the target's.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(to_handle(target), FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace velnor::platform::win32
