#include "port/paths.h"

#include <cstring>

namespace velnor::port {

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

}  // namespace velnor::port
