/*
 * Loops over the platform's read, each pass asking only for the bytes still missing.
 */
#include "port/file_reads.h"

namespace velnor::port {

std::int64_t read_up_to(platform::Files& files, platform::FileHandle file, void* buffer,
                        std::uint32_t count) {
  char* bytes = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const std::int64_t got = files.read(file, bytes + done, count - done);
    // A failure after a partial read also gives -1, not the bytes so far.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

}  // namespace velnor::port
