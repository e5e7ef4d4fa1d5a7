#include "printer_app/page_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnor::printer_app {

namespace {

constexpr unsigned char kGrayWhite = 255;

std::string size_text(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

int dots(int hundredths_mm, int dpi) {
  // The product is taken in 64 bits and the division drops the fraction: 5000 at 203 dpi gives
  // 1015000 / 2540 = 399, not 400.
  return static_cast<int>(static_cast<std::int64_t>(hundredths_mm) * dpi / 2540);
}

bool Placement::dot_for_dot(const Label& label) const {
  return !refused && turn == Turn::kNone && x == 0 && y == 0 && width == label.width &&
         height == label.height && turned_width == label.width && turned_height == label.height;
}

Placement place_page(const PageRaster& raster, const Label& label, Scaling scaling, Turn turn) {
  Placement place;
  place.turn = turn;
  if (raster.width <= 0 || raster.height <= 0) {
    place.refused = true;
    place.why = "the page has no dots (" + size_text(raster.width, raster.height) + ")";
    return place;
  }
  if (label.width <= 0 || label.height <= 0) {
    place.refused = true;
    place.why = "the label of " + size_text(label.width, label.height) + " dots cannot be printed";
    return place;
  }
  const bool quarter = turn == Turn::kLeft || turn == Turn::kRight;
  place.turned_width = quarter ? raster.height : raster.width;
  place.turned_height = quarter ? raster.width : raster.height;
  // The page's own size in label dots: its samples at its resolution.
  const int page_x_dpi = (quarter ? raster.y_dpi : raster.x_dpi) > 0
                             ? (quarter ? raster.y_dpi : raster.x_dpi)
                             : label.x_dpi;
  const int page_y_dpi = (quarter ? raster.x_dpi : raster.y_dpi) > 0
                             ? (quarter ? raster.x_dpi : raster.y_dpi)
                             : label.y_dpi;
  const double natural_width = static_cast<double>(place.turned_width) * label.x_dpi / page_x_dpi;
  const double natural_height = static_cast<double>(place.turned_height) * label.y_dpi / page_y_dpi;
  const bool fits =
      std::lround(natural_width) <= label.width && std::lround(natural_height) <= label.height;
  if (scaling == Scaling::kAuto || scaling == Scaling::kAutoFit) {
    if (fits) {
      scaling = Scaling::kNone;
    } else {
      scaling = scaling == Scaling::kAuto && label.borderless ? Scaling::kFill : Scaling::kFit;
    }
  }
  double scale = 1.0;
  const double across = label.width / natural_width;
  const double down = label.height / natural_height;
  if (scaling == Scaling::kFit) scale = std::min(across, down);
  if (scaling == Scaling::kFill) scale = std::max(across, down);
  place.width = std::max(1, static_cast<int>(std::lround(natural_width * scale)));
  place.height = std::max(1, static_cast<int>(std::lround(natural_height * scale)));
  place.x = (label.width - place.width) / 2;
  place.y = (label.height - place.height) / 2;
  if (place.width > label.width || place.height > label.height) {
    place.cut = true;
    place.why = "the page of " + size_text(raster.width, raster.height) +
                " dots is cut to the label's " + size_text(label.width, label.height);
  }
  return place;
}

LabelCanvas::LabelCanvas(const PageRaster& raster, const Label& label, const Placement& placement)
    : raster_(raster),
      turn_(placement.turn),
      width_(label.width),
      height_(label.height),
      pixels_(static_cast<std::size_t>(label.width) * label.height, kGrayWhite),
      column_source_(label.width, -1),
      row_source_(label.height, -1),
      gray_(raster.width) {
  // Each dot of the placed box takes the sample its centre falls on.
  for (int x = std::max(0, placement.x); x < std::min(width_, placement.x + placement.width); ++x) {
    column_source_[x] = static_cast<int>(static_cast<std::int64_t>(x - placement.x) *
                                         placement.turned_width / placement.width);
  }
  for (int y = std::max(0, placement.y); y < std::min(height_, placement.y + placement.height);
       ++y) {
    row_source_[y] = static_cast<int>(static_cast<std::int64_t>(y - placement.y) *
                                      placement.turned_height / placement.height);
  }
}

void LabelCanvas::add_line(int y, const unsigned char* line) {
  if (y < 0 || y >= raster_.height) return;
  const int samples = raster_.width;
  switch (raster_.samples) {
    case Samples::kBlack1:
      for (int x = 0; x < samples; ++x) {
        gray_[x] = (line[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : kGrayWhite;
      }
      break;
    case Samples::kGray8:
      std::memcpy(gray_.data(), line, static_cast<std::size_t>(samples));
      break;
    case Samples::kBlack8:
      for (int x = 0; x < samples; ++x) gray_[x] = static_cast<unsigned char>(255 - line[x]);
      break;
  }
  // The page's line y is one row of the turned page (unturned, half a turn) or one column
  // (a quarter turn); every label dot whose source it holds takes its sample.
  switch (turn_) {
    case Turn::kNone:
    case Turn::kHalf: {
      const int row = turn_ == Turn::kNone ? y : raster_.height - 1 - y;
      for (int ly = 0; ly < height_; ++ly) {
        if (row_source_[ly] != row) continue;
        unsigned char* out = pixels_.data() + static_cast<std::size_t>(ly) * width_;
        for (int lx = 0; lx < width_; ++lx) {
          const int column = column_source_[lx];
          if (column < 0) continue;
          out[lx] = gray_[turn_ == Turn::kNone ? column : samples - 1 - column];
        }
      }
      break;
    }
    case Turn::kLeft:
    case Turn::kRight: {
      // Landscape: the turned page's column u is the page's row u, read upwards (its row v is
      // the page's column w - 1 - v); reverse landscape: column u is the page's row h - 1 - u,
      // its row v the page's column v.
      const int column = turn_ == Turn::kLeft ? y : raster_.height - 1 - y;
      for (int lx = 0; lx < width_; ++lx) {
        if (column_source_[lx] != column) continue;
        for (int ly = 0; ly < height_; ++ly) {
          const int row = row_source_[ly];
          if (row < 0) continue;
          pixels_[static_cast<std::size_t>(ly) * width_ + lx] =
              gray_[turn_ == Turn::kLeft ? samples - 1 - row : row];
        }
      }
      break;
    }
  }
}

void black_row(const unsigned char* line, int line_width, Samples samples,
               const unsigned char (&dither_row)[16], int label_width, unsigned char* out) {
  const int bytes = (label_width + 7) / 8;
  std::memset(out, 0, static_cast<std::size_t>(bytes));
  const int used = std::min(line_width, label_width);
  switch (samples) {
    case Samples::kBlack1: {
      std::memcpy(out, line, static_cast<std::size_t>((used + 7) / 8));
      // Dots of the line's last byte beyond the label's or the line's width are white.
      if (used % 8 != 0) out[used / 8] &= static_cast<unsigned char>(0xFF << (8 - used % 8));
      break;
    }
    case Samples::kGray8:
      // The matrices run from 0 to 255: a sample as light as the highest threshold is still
      // white, one as dark as the lowest still black.
      for (int x = 0; x < used; ++x) {
        if (line[x] <= dither_row[x & 15] && line[x] != 255) {
          out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
      }
      break;
    case Samples::kBlack8:
      for (int x = 0; x < used; ++x) {
        if (line[x] > dither_row[x & 15] || line[x] == 255) {
          out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
      }
      break;
  }
}

}  // namespace velnor::printer_app
