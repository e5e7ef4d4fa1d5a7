// Images of the preview renderer: a byte-per-dot bitmap for what is drawn (glyph cells, symbols,
// stored graphics) and the packed one-bit canvas of a label.
#ifndef VELNOR_PREVIEW_BITMAP_H_
#define VELNOR_PREVIEW_BITMAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnor::preview {

// Whether dot x of a packed row (most significant bit leftmost) is a 1 bit.
constexpr bool packed_dot(const std::uint8_t* row, long long x) {
  return ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
}

// Row-major, one byte a dot, 1 = black.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void set(int x, int y, std::uint8_t value) {
    pixels[static_cast<std::size_t>(y) * width + x] = value;
  }
};

// A rectangle in label dots: [x, x + width) × [y, y + height).
struct Rect {
  long long x = 0;
  long long y = 0;
  long long width = 0;
  long long height = 0;
};

// How a drawing meets what is already on the label.
enum class Ink {
  kBlack,  // black dots are set, white ones leave the label as it is
  kXor,    // black dots flip the label's dot
  kWhite   // black dots are cleared
};

// The element's own frame turned by rotation quarter turns clockwise about (x, y): where the
// frame rectangle [u, u + w) × [v, v + h) lands on the label.
Rect turned_rect(int x, int y, int rotation, long long u, long long v, long long w, long long h);

// The packed one-bit image of a label: (width + 7) / 8 bytes a row, most significant bit
// leftmost, 1 = black.
class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  const std::vector<std::uint8_t>& bits() const { return bits_; }
  std::vector<std::uint8_t>& bits() { return bits_; }
  bool dot(int x, int y) const {
    return packed_dot(bits_.data() + static_cast<std::size_t>(y) * stride_, x);
  }

  // Whether any dot of the rectangle lies on the label.
  bool touches(const Rect& rect) const {
    return rect.x < width_ && rect.y < height_ && rect.x + rect.width > 0 &&
           rect.y + rect.height > 0;
  }
  // A rectangle in label dots, clipped to the label.
  void fill(const Rect& rect, Ink ink);
  // Draws image scaled by (scale_x, scale_y) with its top-left corner at (u, v) of the element's
  // frame, the frame turned by rotation about (x, y); clipped to the label.
  void blit(const Bitmap& image, int x, int y, int rotation, long long u, long long v, int scale_x,
            int scale_y, Ink ink);
  // Turns the whole label half a turn (the printer printing it head first).
  void turn_half();

 private:
  // blit without a turn: each band's dots packed once, then merged into the rows it covers.
  void blit_unturned(const Bitmap& image, long long left, long long top, int scale_x, int scale_y,
                     Ink ink);

  int width_;
  int height_;
  int stride_;
  std::vector<std::uint8_t> bits_;
  std::vector<std::uint8_t> band_;  // one packed row of blit_unturned, kept between blits
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_BITMAP_H_
