// Reading a file through the platform in whole chunks.
#ifndef VELNOR_PORT_FILE_READS_H_
#define VELNOR_PORT_FILE_READS_H_

#include <cstdint>

#include "platform/platform.h"

namespace velnor::port {

// Reads until count bytes are in buffer or the file ends, so that a short count means the end
// of the file. -1 on a read failure.
std::int64_t read_up_to(platform::Files& files, platform::FileHandle file, void* buffer,
                        std::uint32_t count);

}  // namespace velnor::port

#endif  // VELNOR_PORT_FILE_READS_H_
