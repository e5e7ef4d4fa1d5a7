// A monochrome bitmap as the Linux text device keeps it: lines top first, each padded to a
// whole number of 16-bit words as GDI pads them, most significant bit leftmost, 1 white, 0 black.
#ifndef VELNOR_PLATFORM_POSIX_MONO_BITMAP_H_
#define VELNOR_PLATFORM_POSIX_MONO_BITMAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnor::platform::posix {

class MonoBitmap {
 public:
  // Sides of at least 1; the bits start black (0), as CreateBitmap without bits leaves them.
  MonoBitmap(int width, int height)
      : width_(width),
        height_(height),
        stride_(static_cast<std::size_t>((width + 15) / 16) * 2),
        bits_(stride_ * static_cast<std::size_t>(height), 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }
  std::vector<std::uint8_t>& bits() { return bits_; }
  const std::vector<std::uint8_t>& bits() const { return bits_; }

  // Sets the pixels [x0, x1) of line y to white or black; parts outside the bitmap are dropped.
  void fill_span(int y, int x0, int x1, bool white);
  // Sets one pixel black when it lies inside the bitmap.
  void ink(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    bits_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x >> 3)] &=
        static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
  }

 private:
  int width_;
  int height_;
  std::size_t stride_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_MONO_BITMAP_H_
