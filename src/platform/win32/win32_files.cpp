#include "platform/win32/win32_files.h"

#include <windows.h>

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
      return open_with(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL);
    case OpenMode::kReadExclusive:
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
  if (::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) return RenameResult::kOk;
  return ::GetLastError() == ERROR_NOT_SAME_DEVICE ? RenameResult::kCrossDevice
                                                   : RenameResult::kFailed;
}

}  // namespace velnor::platform::win32
