/*
 * Builds and splits paths in caller-supplied buffers of kPathSize bytes. Lengths are checked
 * before a name is joined on, and a path that does not fit is refused, never cut short.
 */
#include "port/paths.h"

#include <cstring>

#include "port/host_settings.h"

namespace velnor::port {

bool spool_directory(char* directory, const char* file_name) {
  std::memset(directory, 0, kPathSize);
  const std::size_t name_length = std::strlen(file_name);
  std::size_t length = 0;
  if (const char* chosen = spool_directory_setting()) {
    length = std::strlen(chosen);
    // Copied only when it fits; otherwise the check below sees the same length and fails the call.
    if (length + 1 + name_length < kPathSize) std::memcpy(directory, chosen, length + 1);
  } else {
    length = platform::platform().files.current_directory(directory, kPathSize);
    if (length == 0) return false;
  }
  // The 1 is the separator, and >= leaves a byte for the terminating zero: with a 14-character
  // name, a directory of 244 passes (259) and one of 245 fails.
  if (length >= kPathSize || length + 1 + name_length >= kPathSize) {
    std::memset(directory, 0, kPathSize);
    return false;
  }
  return true;
}

bool path_in_current_directory(char* path, const char* file_name) {
  std::memset(path, 0, kPathSize);
  const std::uint32_t length = platform::platform().files.current_directory(path, kPathSize);
  const std::size_t name_length = std::strlen(file_name);
  if (length == 0 || length >= kPathSize || length + 1 + name_length >= kPathSize) {
    std::memset(path, 0, kPathSize);
    return false;
  }
  path[length] = kPathSeparator;
  std::memcpy(path + length + 1, file_name, name_length + 1);
  return true;
}

bool path_in_spool_directory(char* path, char* directory, const char* file_name) {
  std::memset(path, 0, kPathSize);
  if (!spool_directory(directory, file_name)) return false;
  // spool_directory() has already reserved room for the separator and file_name, so these copies
  // need no check.
  const std::size_t length = std::strlen(directory);
  std::memcpy(path, directory, length);
  path[length] = kPathSeparator;
  std::memcpy(path + length + 1, file_name, std::strlen(file_name) + 1);
  return true;
}

void directory_of(const char* path, char* directory) {
  std::memset(directory, 0, kPathSize);
  const char* separator = std::strrchr(path, kPathSeparator);
  // Without a separator the directory stays empty, as does that of "/name", whose separator is at
  // index 0.
  if (separator == nullptr) return;
  const std::size_t length = static_cast<std::size_t>(separator - path);
  if (length < kPathSize) std::memcpy(directory, path, length);
}

}  // namespace velnor::port
