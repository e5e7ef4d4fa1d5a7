// Printer names on Linux and the destination each one resolves to.
#include <cstring>

#include "platform/failure_reason.h"
#include "platform/posix/destination.h"

namespace velnor::platform::posix {
namespace {

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// The prefixes are tested before the leading slash, and a queue name is what remains:
// "file:/tmp/x" appends to /tmp/x, while "/tmp/x" alone is opened as a device. Matching is
// case-sensitive, so "FILE:x" is looked up as a queue.
std::unique_ptr<Destination> open_destination(const char* name) {
  if (name == nullptr) return nullptr;
  if (starts_with(name, "file:")) {
    const char* path = name + std::strlen("file:");
    if (path[0] == '\0') note_failure_reason("a file printer needs a path");
    // "file:" alone stops here, before any open is tried.
    return path[0] == '\0' ? nullptr : open_file_printer(path);
  }
  if (starts_with(name, "socket://")) return open_socket_printer(name + std::strlen("socket://"));
  if (name[0] == '/') return open_device_printer(name);
  return open_cups_queue(name);
}

}  // namespace velnor::platform::posix
