/*
 * Checks names against the name rule and makes the scratch copy that a command then checks and
 * formats.
 */
#include "commands/names.h"

#include <cstring>

#include "platform/platform.h"

namespace velnor::commands {

bool is_valid_name(const char* name) {
  if (name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  return length >= 1 && length <= kMaxNameLength && std::strpbrk(name, "\r\n\"") == nullptr;
}

ScratchName::ScratchName(const char* name) {
  const char* source = name != nullptr ? name : "";
  // The extra byte holds the zero, so even an empty name asks for one byte.
  const std::size_t size = std::strlen(source) + 1;
  copy_ = static_cast<char*>(platform::platform().memory.allocate(size));
  if (copy_ != nullptr) std::memcpy(copy_, source, size);
}

ScratchName::~ScratchName() { platform::platform().memory.release(copy_); }

}  // namespace velnor::commands
