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

void Canvas::fill(const Rect& rect, Ink ink) {
  const long long x0 = std::max(0LL, rect.x);
  const long long y0 = std::max(0LL, rect.y);
  const long long x1 = std::min<long long>(width_, rect.x + rect.width);
  const long long y1 = std::min<long long>(height_, rect.y + rect.height);
  if (x0 >= x1 || y0 >= y1) return;
  // The row's bytes: a partial first and last byte under masks, whole bytes between.
  const int first = static_cast<int>(x0) / 8;
  const int last = static_cast<int>(x1 - 1) / 8;
  auto first_mask = static_cast<std::uint8_t>(0xFF >> (x0 % 8));
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (x1 - 1) % 8));
  if (first == last) first_mask &= last_mask;
  const int middle = first == last ? 0 : last - first - 1;
  for (long long y = y0; y < y1; ++y) {
    std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride_;
    std::uint8_t* whole = row + first + 1;
    switch (ink) {
      case Ink::kBlack:
        row[first] |= first_mask;
        std::fill_n(whole, middle, std::uint8_t{0xFF});
        if (first != last) row[last] |= last_mask;
        break;
      case Ink::kXor:
        row[first] ^= first_mask;
        for (int i = 0; i < middle; ++i) whole[i] = static_cast<std::uint8_t>(~whole[i]);
        if (first != last) row[last] ^= last_mask;
        break;
      case Ink::kWhite:
        row[first] &= static_cast<std::uint8_t>(~first_mask);
        std::fill_n(whole, middle, std::uint8_t{0});
        if (first != last) row[last] &= static_cast<std::uint8_t>(~last_mask);
        break;
    }
  }
}

void Canvas::blit(const Bitmap& image, int x, int y, int rotation, long long u, long long v,
                  int scale_x, int scale_y, Ink ink) {
  if (image.width <= 0 || image.height <= 0 || scale_x <= 0 || scale_y <= 0) return;
  const long long w = static_cast<long long>(image.width) * scale_x;
  const long long h = static_cast<long long>(image.height) * scale_y;
  const Rect where = turned_rect(x, y, rotation, u, v, w, h);
  if (where.x >= width_ || where.y >= height_ || where.x + where.width <= 0 ||
      where.y + where.height <= 0) {
    return;  // wholly off the label
  }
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
           ink);
    }
    row += band;
  }
}

void Canvas::turn_half() {
  std::vector<std::uint8_t> turned(bits_.size(), 0);
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = turned.data() + static_cast<std::size_t>(height_ - 1 - y) * stride_;
    for (int x = 0; x < width_; ++x) {
      if (!dot(x, y)) continue;
      const int to = width_ - 1 - x;
      row[to / 8] |= static_cast<std::uint8_t>(0x80 >> (to % 8));
    }
  }
  bits_.swap(turned);
}

}  // namespace velnor::preview
