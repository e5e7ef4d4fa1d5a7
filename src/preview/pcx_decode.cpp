// The PCX decoder: the 128-byte header, then run-length encoded lines of bytes_per_line bytes.
#include "preview/pcx_decode.h"

#include <cstring>

namespace velnor::preview {

namespace {

constexpr std::size_t kHeaderSize = 128;

// The eight dots of every byte of a line, one byte a dot, most significant bit first; a 0 bit is
// black. A line expands eight dots a step.
struct ByteDots {
  std::uint8_t dots[256][8];
};

constexpr ByteDots make_byte_dots() {
  ByteDots table{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto packed = static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) table.dots[byte][bit] = packed_dot(&packed, bit) ? 0 : 1;
  }
  return table;
}

constexpr ByteDots kByteDots = make_byte_dots();

int get16(std::string_view file, std::size_t at) {
  return static_cast<unsigned char>(file[at]) | (static_cast<unsigned char>(file[at + 1]) << 8);
}

}  // namespace

void unpack_row(const std::uint8_t* packed, int width, std::uint8_t* dots) {
  int x = 0;
  for (; x + 8 <= width; x += 8) std::memcpy(dots + x, kByteDots.dots[packed[x >> 3]], 8);
  for (; x < width; ++x) dots[x] = kByteDots.dots[packed[x >> 3]][x & 7];
}

bool decode_pcx(std::string_view file, std::size_t max_dots, Bitmap* image, std::string* error) {
  if (file.size() < kHeaderSize || static_cast<unsigned char>(file[0]) != 10) {
    *error = "not a PCX file";
    return false;
  }
  const int encoding = static_cast<unsigned char>(file[2]);
  const int bits_per_pixel = static_cast<unsigned char>(file[3]);
  const int planes = static_cast<unsigned char>(file[65]);
  if (encoding != 1 || bits_per_pixel != 1 || planes != 1) {
    *error = "PCX file is not one-bit run-length encoded";
    return false;
  }
  const int width = get16(file, 8) - get16(file, 4) + 1;
  const int height = get16(file, 10) - get16(file, 6) + 1;
  const int bytes_per_line = get16(file, 66);
  if (width <= 0 || height <= 0 || bytes_per_line * 8 < width) {
    *error = "PCX header gives no usable size";
    return false;
  }
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > max_dots) {
    *error = "PCX image exceeds the graphic store";
    return false;
  }
  Bitmap decoded(width, height);
  std::size_t at = kHeaderSize;
  std::string line(static_cast<std::size_t>(bytes_per_line), '\0');
  for (int y = 0; y < height; ++y) {
    int filled = 0;
    while (filled < bytes_per_line) {
      if (at >= file.size()) {
        *error = "PCX data ends early";
        return false;
      }
      auto byte = static_cast<unsigned char>(file[at++]);
      int count = 1;
      if ((byte & 0xC0) == 0xC0) {
        count = byte & 0x3F;
        if (at >= file.size()) {
          *error = "PCX data ends early";
          return false;
        }
        byte = static_cast<unsigned char>(file[at++]);
      }
      // A run may not cross the end of a line: what is left of it is dropped.
      for (; count > 0 && filled < bytes_per_line; --count)
        line[filled++] = static_cast<char>(byte);
    }
    unpack_row(reinterpret_cast<const std::uint8_t*>(line.data()), width,
               decoded.pixels.data() + static_cast<std::size_t>(y) * width);
  }
  *image = std::move(decoded);
  return true;
}

}  // namespace velnor::preview
