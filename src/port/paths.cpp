#include "port/paths.h"

#include <cstring>

#include "port/host_settings.h"

namespace velnor::port {
namespace {

// Fills directory with chosen, or with the current directory when chosen is null; false, with
// directory left empty, when there is none or it leaves no room for the separator and
// file_name in a kPathSize-byte path.
bool directory_for(char* directory, const char* chosen, const char* file_name) {
  std::memset(directory, 0, kPathSize);
  const std::size_t name_length = std::strlen(file_name);
  std::size_t length = 0;
  if (chosen != nullptr) {
    length = std::strlen(chosen);
    if (length + 1 + name_length < kPathSize) std::memcpy(directory, chosen, length + 1);
  } else {
    length = platform::platform().files.current_directory(directory, kPathSize);
    if (length == 0) return false;
  }
  if (length >= kPathSize || length + 1 + name_length >= kPathSize) {
    std::memset(directory, 0, kPathSize);
    return false;
  }
  return true;
}

// Fills path with directory, the separator and file_name (directory_for made room for them).
void join(char* path, const char* directory, const char* file_name) {
  std::memset(path, 0, kPathSize);
  const std::size_t length = std::strlen(directory);
  std::memcpy(path, directory, length);
  path[length] = kPathSeparator;
  std::memcpy(path + length + 1, file_name, std::strlen(file_name) + 1);
}

}  // namespace

bool path_in_current_directory(char* path, const char* file_name) {
  char directory[kPathSize];
  std::memset(path, 0, kPathSize);
  if (!directory_for(directory, nullptr, file_name)) return false;
  join(path, directory, file_name);
  return true;
}

bool path_in_spool_directory(char* path, char* directory, const char* file_name) {
  std::memset(path, 0, kPathSize);
  if (!directory_for(directory, spool_directory_setting(), file_name)) return false;
  join(path, directory, file_name);
  return true;
}

void directory_of(const char* path, char* directory) {
  std::memset(directory, 0, kPathSize);
  const char* separator = std::strrchr(path, kPathSeparator);
  if (separator == nullptr) return;
  const std::size_t length = static_cast<std::size_t>(separator - path);
  if (length < kPathSize) std::memcpy(directory, path, length);
}

}  // namespace velnor::port
