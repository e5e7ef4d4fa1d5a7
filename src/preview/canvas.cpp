// The one-bit canvas: fills, turned and scaled blits, the half turn.
#include <algorithm>

#include "preview/bitmap.h"

namespace velnor::preview {

Rect turned_rect(int x, int y, int rotation, long long u, long long v, long long w, long long h) {
  // A frame dot (u, v) is the label dot (x + u, y + v) unturned; each quarter turn maps the
  // frame point (u, v) to (-v, u) about (x, y), so a dot's square lands one dot further left.
  switch (rotation & 3) {
    case 1:
      return {x - v - h, y + u, h, w};
    case 2:
      return {x - u - w, y - v - h, w, h};
    case 3:
      return {x + v, y - u - w, h, w};
    default:
      return {x + u, y + v, w, h};
  }
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      stride_((width + 7) / 8),
      bits_(static_cast<std::size_t>(stride_) * height, 0) {}

void Canvas::put(int x, int y, bool black, Ink ink) {
  std::uint8_t& byte = bits_[static_cast<std::size_t>(y) * stride_ + x / 8];
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  switch (ink) {
    case Ink::kBlack:
      if (black) byte |= mask;
      break;
    case Ink::kXor:
      if (black) byte ^= mask;
      break;
    case Ink::kWhite:
      if (black) byte &= static_cast<std::uint8_t>(~mask);
      break;
    case Ink::kOpaque:
      byte = black ? (byte | mask) : (byte & static_cast<std::uint8_t>(~mask));
      break;
  }
}

void Canvas::fill(const Rect& rect, Ink ink) {
  const long long x0 = std::max(0LL, rect.x);
  const long long y0 = std::max(0LL, rect.y);
  const long long x1 = std::min<long long>(width_, rect.x + rect.width);
  const long long y1 = std::min<long long>(height_, rect.y + rect.height);
  if (x0 >= x1 || y0 >= y1) return;
  const int first = static_cast<int>(x0) / 8;
  const int last = static_cast<int>(x1 - 1) / 8;
  for (long long y = y0; y < y1; ++y) {
    std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride_;
    for (int b = first; b <= last; ++b) {
      const int from = std::max<int>(static_cast<int>(x0), b * 8) - b * 8;
      const int to = std::min<int>(static_cast<int>(x1), b * 8 + 8) - b * 8;
      const auto mask = static_cast<std::uint8_t>((0xFF >> from) & (0xFF << (8 - to)));
      switch (ink) {
        case Ink::kBlack:
        case Ink::kOpaque:
          row[b] |= mask;
          break;
        case Ink::kXor:
          row[b] ^= mask;
          break;
        case Ink::kWhite:
          row[b] &= static_cast<std::uint8_t>(~mask);
          break;
      }
    }
  }
}

void Canvas::blit(const Bitmap& image, int x, int y, int rotation, long long u, long long v,
                  int scale_x, int scale_y, Ink ink) {
  if (image.width <= 0 || image.height <= 0 || scale_x <= 0 || scale_y <= 0) return;
  const long long w = static_cast<long long>(image.width) * scale_x;
  const long long h = static_cast<long long>(image.height) * scale_y;
  if (ink == Ink::kOpaque) fill(turned_rect(x, y, rotation, u, v, w, h), Ink::kWhite);
  const Ink runs = ink == Ink::kOpaque ? Ink::kBlack : ink;
  // The image as runs of black dots, equal rows taken together (a barcode's bars are one
  // band), each run one filled rectangle of the turned frame.
  const std::size_t width = static_cast<std::size_t>(image.width);
  int row = 0;
  while (row < image.height) {
    const std::uint8_t* first = image.pixels.data() + row * width;
    int band = 1;
    while (row + band < image.height && std::equal(first, first + width, first + band * width)) {
      ++band;
    }
    int column = 0;
    while (column < image.width) {
      if (first[column] == 0) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < image.width && first[column] != 0) ++column;
      fill(turned_rect(x, y, rotation, u + static_cast<long long>(start) * scale_x,
                       v + static_cast<long long>(row) * scale_y,
                       static_cast<long long>(column - start) * scale_x,
                       static_cast<long long>(band) * scale_y),
           runs);
    }
    row += band;
  }
}

void Canvas::turn_half() {
  Canvas turned(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (dot(x, y)) turned.put(width_ - 1 - x, height_ - 1 - y, true, Ink::kBlack);
    }
  }
  bits_.swap(turned.bits_);
}

}  // namespace velnor::preview
