#include "truetype/pcx_line.h"

#include <cstdint>
#include <cstring>

#include "truetype/pcx.h"

namespace velnor::truetype {
namespace {

constexpr std::size_t kMaxRun = 63;
constexpr unsigned char kCountBase = 0xC0;
// A lone byte from here up would read as a count byte, so it is written as a run of one.
constexpr unsigned char kLoneLimit = 0x40;

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VELNOR_PCX_WORDWISE 1
#endif

// The length of the run of byte b that starts at run[0], at most limit (limit >= 1).
inline std::size_t run_length(const unsigned char* run, std::size_t limit, unsigned char b) {
  std::size_t n = 1;
#if defined(VELNOR_PCX_WORDWISE)
  // Eight bytes at a time: the first differing byte is the lowest non-zero byte of the xor.
  const std::uint64_t pattern = 0x0101010101010101ull * b;
  while (n + 8 <= limit) {
    std::uint64_t word;
    std::memcpy(&word, run + n, sizeof word);
    const std::uint64_t diff = word ^ pattern;
    if (diff != 0) return n + static_cast<std::size_t>(__builtin_ctzll(diff)) / 8;
    n += 8;
  }
#endif
  while (n < limit && run[n] == b) ++n;
  return n;
}

}  // namespace

std::ptrdiff_t encode_pcx_line(unsigned char* destination, std::size_t capacity,
                               const unsigned char* source, std::size_t length) {
  unsigned char* out = destination;
  unsigned char* const end = destination + capacity;
  std::size_t p = 0;
  while (p < length) {
    const unsigned char b = source[p];
    const std::size_t rest = length - p;
    // Most bytes of a busy line start no run: one compare settles them.
    const std::size_t n = rest > 1 && source[p + 1] == b
                              ? run_length(source + p, rest < kMaxRun ? rest : kMaxRun, b)
                              : 1;
    p += n;
    if (n > 1 || b >= kLoneLimit) {
      if (end - out < 2) return -1;
      out[0] = static_cast<unsigned char>(kCountBase + n);
      out[1] = b;
      out += 2;
    } else {
      if (out == end) return -1;
      *out++ = b;
    }
  }
  return out - destination;
}

int PcxEncodeLine(unsigned char* destination, const unsigned char* source, int length) {
  if (length <= 0) return 0;
  const auto size = static_cast<std::size_t>(length);
  return static_cast<int>(encode_pcx_line(destination, 2 * size, source, size));
}

}  // namespace velnor::truetype
