// The one-bit canvas: fills, turned and scaled blits, the half turn.
#include <algorithm>
#include <cstring>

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

namespace {

// The rows from row on that equal it, row itself included: drawn as one band.
int equal_rows(const Bitmap& image, int row) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::uint8_t* first = image.pixels.data() + row * width;
  int band = 1;
  while (row + band < image.height && std::equal(first, first + width, first + band * width)) {
    ++band;
  }
  return band;
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      stride_((width + 7) / 8),
      bits_(static_cast<std::size_t>(stride_) * height, 0),
      band_(static_cast<std::size_t>(stride_), 0) {}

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
  if (!touches(where)) return;
  if ((rotation & 3) == 0) {
    blit_unturned(image, where.x, where.y, scale_x, scale_y, ink);
    return;
  }
  // The image as runs of black dots, equal rows taken together (a barcode's bars are one
  // band), each run one filled rectangle of the turned frame.
  const std::size_t width = static_cast<std::size_t>(image.width);
  int row = 0;
  while (row < image.height) {
    const std::uint8_t* first = image.pixels.data() + row * width;
    const int band = equal_rows(image, row);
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

namespace {

// Sets the dots [x0, x1) of a packed row.
void set_dots(std::uint8_t* row, long long x0, long long x1) {
  const long long first = x0 / 8;
  const long long last = (x1 - 1) / 8;
  const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x0 % 8));
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (x1 - 1) % 8));
  if (first == last) {
    row[first] |= static_cast<std::uint8_t>(first_mask & last_mask);
    return;
  }
  row[first] |= first_mask;
  std::fill(row + first + 1, row + last, std::uint8_t{0xFF});
  row[last] |= last_mask;
}

// Whether the eight dots from `dots` are all white.
bool white_word(const std::uint8_t* dots) {
  std::uint64_t word;
  std::memcpy(&word, dots, sizeof word);
  return word == 0;
}

// Eight dots as eight bits, the first the most significant; any nonzero dot is black.
std::uint8_t pack8(const std::uint8_t* dots) {
  std::uint64_t word;
  std::memcpy(&word, dots, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);  // the first dot in the lowest byte
#endif
  // The top bit of every nonzero byte, then moved down to the byte's lowest bit.
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  word = ((((word & kLow7) + kLow7) | word) & ~kLow7) >> 7;
  // Byte i's bit lands on bit 63 - i, and no two products meet: the top byte holds the eight.
  return static_cast<std::uint8_t>((word * 0x8040201008040201ULL) >> 56);
}

// Packs one image row drawn unscaled from label dot `left`, its dots within [x0, x1), eight
// dots a step; whether any was black.
bool pack_unscaled(const std::uint8_t* dots, long long left, long long x0, long long x1,
                   std::uint8_t* packed) {
  unsigned seen = 0;
  long long x = x0;
  for (; x + 8 <= x1; x += 8) {
    const std::uint8_t eight = pack8(dots + (x - left));
    if (eight == 0) continue;
    seen |= eight;
    const int shift = static_cast<int>(x % 8);
    packed[x / 8] |= static_cast<std::uint8_t>(eight >> shift);
    if (shift != 0) packed[x / 8 + 1] |= static_cast<std::uint8_t>(eight << (8 - shift));
  }
  for (; x < x1; ++x) {
    if (dots[x - left] == 0) continue;
    seen = 1;
    packed[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return seen != 0;
}

// Merges `count` packed bytes into a label row, eight bytes a step where it can: as far as the
// compiler knows the two rows may overlap, so a byte loop would stay a byte loop.
template <typename Op>
void merge_row(std::uint8_t* target, const std::uint8_t* source, int count, Op op) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t to;
    std::uint64_t from;
    std::memcpy(&to, target + i, sizeof to);
    std::memcpy(&from, source + i, sizeof from);
    to = op(to, from);
    std::memcpy(target + i, &to, sizeof to);
  }
  for (; i < count; ++i) target[i] = static_cast<std::uint8_t>(op(target[i], source[i]));
}

}  // namespace

void Canvas::blit_unturned(const Bitmap& image, long long left, long long top, int scale_x,
                           int scale_y, Ink ink) {
  const long long x0 = std::max(0LL, left);
  const long long x1 =
      std::min<long long>(width_, left + static_cast<long long>(image.width) * scale_x);
  const int first = static_cast<int>(x0 / 8);
  const int count = static_cast<int>((x1 - 1) / 8) - first + 1;
  std::vector<std::uint8_t>& packed = band_;
  const std::size_t width = static_cast<std::size_t>(image.width);
  int row = 0;
  while (row < image.height) {
    const std::uint8_t* dots = image.pixels.data() + row * width;
    const int band = equal_rows(image, row);
    const long long y0 = std::max(0LL, top + static_cast<long long>(row) * scale_y);
    const long long y1 =
        std::min<long long>(height_, top + static_cast<long long>(row + band) * scale_y);
    row += band;
    if (y0 >= y1) continue;
    std::fill_n(packed.begin() + first, count, std::uint8_t{0});
    bool any = false;
    if (scale_x == 1) {
      any = pack_unscaled(dots, left, x0, x1, packed.data());
    } else {
      for (int column = 0;;) {
        while (column + 8 <= image.width && white_word(dots + column)) column += 8;
        while (column < image.width && dots[column] == 0) ++column;
        if (column >= image.width) break;
        const int start = column;
        while (column < image.width && dots[column] != 0) ++column;
        const long long from = std::max(x0, left + static_cast<long long>(start) * scale_x);
        const long long to = std::min(x1, left + static_cast<long long>(column) * scale_x);
        if (from < to) {
          set_dots(packed.data(), from, to);
          any = true;
        }
      }
    }
    if (!any) continue;
    const std::uint8_t* source = packed.data() + first;
    for (long long y = y0; y < y1; ++y) {
      std::uint8_t* target = bits_.data() + static_cast<std::size_t>(y) * stride_ + first;
      switch (ink) {
        case Ink::kBlack:
          merge_row(target, source, count, [](std::uint64_t t, std::uint64_t s) { return t | s; });
          break;
        case Ink::kXor:
          merge_row(target, source, count, [](std::uint64_t t, std::uint64_t s) { return t ^ s; });
          break;
        case Ink::kWhite:
          merge_row(target, source, count, [](std::uint64_t t, std::uint64_t s) { return t & ~s; });
          break;
      }
    }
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
