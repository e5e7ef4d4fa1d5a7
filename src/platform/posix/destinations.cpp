// Printer names on Linux and the destination each one resolves to.
#include <cstring>

#include "platform/posix/destination.h"

namespace velnor::platform::posix {

std::unique_ptr<Destination> open_destination(const char* name) {
  if (name == nullptr) return nullptr;
  constexpr char kFilePrefix[] = "file:";
  if (std::strncmp(name, kFilePrefix, sizeof kFilePrefix - 1) == 0) {
    const char* path = name + sizeof kFilePrefix - 1;
    return path[0] == '\0' ? nullptr : open_file_printer(path);
  }
  return nullptr;
}

}  // namespace velnor::platform::posix
