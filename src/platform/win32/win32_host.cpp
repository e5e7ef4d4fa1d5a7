#include "platform/win32/win32_host.h"

#include <windows.h>

#include <cstring>

#include "platform/failure_reason.h"

namespace velnor::platform::win32 {
namespace {

// The lock file beside the spool file. A directory cannot be locked with LockFileEx, and the
// spool file itself is deleted and recreated, so the lock lives on a file of its own that is
// never deleted (deleting it would let two processes lock two different files).
constexpr char kLockFileName[] = "\\velnortemp.lck";

}  // namespace

std::string error_text(unsigned long error) {
  char buffer[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(error);
  return text;
}

void note_last_error(const char* what, const char* subject) {
  const DWORD error = ::GetLastError();
  note_failure_reason("%s %s: %s (GetLastError %lu)", what, subject != nullptr ? subject : "",
                      error_text(error).c_str(), static_cast<unsigned long>(error));
}

// GetEnvironmentVariableA rather than getenv: a host that sets a variable with
// SetEnvironmentVariable (as .NET and VB6 hosts do) is seen at once.
const char* Win32Host::environment(const char* name) {
  char small[256];
  ::SetLastError(ERROR_SUCCESS);
  DWORD length = ::GetEnvironmentVariableA(name, small, sizeof small);
  if (length == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
    value_.clear();  // set and empty
    return value_.c_str();
  }
  if (length < sizeof small) {
    value_.assign(small, length);
    return value_.c_str();
  }
  std::string large(length, '\0');
  length = ::GetEnvironmentVariableA(name, &large[0], length);
  large.resize(length);
  value_ = large;
  return value_.c_str();
}

LockHandle Win32Host::lock_directory(const char* directory, std::uint32_t wait_ms,
                                     bool* timed_out) {
  *timed_out = false;
  const std::string path = std::string(directory) + kLockFileName;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    note_last_error("CreateFileA", path.c_str());
    return kNoLock;
  }
  const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
  DWORD pause = 0;
  for (;;) {
    OVERLAPPED at = {};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return reinterpret_cast<LockHandle>(file);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      note_last_error("LockFileEx", path.c_str());
      ::CloseHandle(file);
      return kNoLock;
    }
    if (::GetTickCount64() >= deadline) {
      note_failure_reason("%s: another process kept the spool lock for %u ms", path.c_str(),
                          static_cast<unsigned>(wait_ms));
      ::CloseHandle(file);
      *timed_out = true;
      return kNoLock;
    }
    ::Sleep(pause);
    if (pause < 2) ++pause;
  }
}

void Win32Host::unlock_directory(LockHandle lock) {
  if (lock == kNoLock) return;
  HANDLE file = reinterpret_cast<HANDLE>(lock);
  OVERLAPPED at = {};
  ::UnlockFileEx(file, 0, 1, 0, &at);
  ::CloseHandle(file);
}

// A service, or a task in session 0 or without a desktop, runs on a window station that no
// user sees: a box there would wait for ever.
bool Win32Host::boxes_reach_a_user() {
  HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  // A station whose flags cannot be read keeps the boxes, as an interactive host expects.
  if (!::GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void Win32Host::write_log_line(const char* target, const char* line) {
  std::string text = line;
  text += "\r\n";
  const bool to_stderr = std::strcmp(target, "stderr") == 0;
  HANDLE file = to_stderr ? ::GetStdHandle(STD_ERROR_HANDLE)
                          : ::CreateFileA(target, FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  if (!to_stderr) ::CloseHandle(file);
}

}  // namespace velnor::platform::win32
