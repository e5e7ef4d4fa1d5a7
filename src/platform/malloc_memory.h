// The standard allocator as the platform's memory, the same on every backend.
#ifndef VELNOR_PLATFORM_MALLOC_MEMORY_H_
#define VELNOR_PLATFORM_MALLOC_MEMORY_H_

#include <cstdlib>

#include "platform/platform.h"

namespace velnor::platform {

class MallocMemory : public Memory {
 public:
  void* allocate(std::size_t size) override { return std::malloc(size); }
  void release(void* block) override { std::free(block); }
};

}  // namespace velnor::platform

#endif  // VELNOR_PLATFORM_MALLOC_MEMORY_H_
