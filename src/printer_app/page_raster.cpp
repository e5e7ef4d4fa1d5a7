/*
 * Fits a page to its label and packs raster lines into rows of black dots, keeping no state
 * between calls. The media size becomes dots, the page is checked against them, and each line is
 * then converted by itself into the layout LabelEncoder::add_row takes. The conversion checks no
 * sizes, so a refused page must not reach it.
 */
#include "printer_app/page_raster.h"

#include <algorithm>
#include <cstring>

namespace velnor::printer_app {

int dots(int hundredths_mm, int dpi) {
  // The product is taken in 64 bits and the division drops the fraction: 5000 at 203 dpi gives
  // 1015000 / 2540 = 399, not 400.
  return static_cast<int>(static_cast<std::int64_t>(hundredths_mm) * dpi / 2540);
}

PageFit fit_page(const PageRaster& raster, int label_width, int label_height) {
  PageFit fit;
  fit.width = label_width;
  fit.height = label_height;
  if (raster.width <= 0 || raster.height <= 0) {
    fit.refused = true;
    fit.why = "the page has no dots (" + std::to_string(raster.width) + "x" +
              std::to_string(raster.height) + ")";
    return fit;
  }
  if (label_width <= 0 || label_height <= 0 || label_width > 32767 || label_height > 32767) {
    fit.refused = true;
    fit.why = "the label of " + std::to_string(label_width) + "x" + std::to_string(label_height) +
              " dots cannot be printed";
    return fit;
  }
  if (raster.width > label_width || raster.height > label_height) {
    fit.clipped = true;
    fit.why = "the page of " + std::to_string(raster.width) + "x" + std::to_string(raster.height) +
              " dots is clipped to the label's " + std::to_string(label_width) + "x" +
              std::to_string(label_height);
  }
  return fit;
}

void black_row(const unsigned char* line, const PageRaster& raster,
               const unsigned char (&dither_row)[16], int label_width, unsigned char* out) {
  const int bytes = (label_width + 7) / 8;
  std::memset(out, 0, static_cast<std::size_t>(bytes));
  const int used = std::min(raster.width, label_width);
  switch (raster.samples) {
    case Samples::kBlack1: {
      // With used = 10, two bytes are copied and the mask 0xC0 keeps the second byte's two
      // leftmost dots.
      std::memcpy(out, line, static_cast<std::size_t>((used + 7) / 8));
      // Dots of the raster's last byte beyond the label's or the raster's width are white.
      if (used % 8 != 0) out[used / 8] &= static_cast<unsigned char>(0xFF << (8 - used % 8));
      std::memset(out + (used + 7) / 8, 0, static_cast<std::size_t>(bytes - (used + 7) / 8));
      break;
    }
    case Samples::kGray8:
      for (int x = 0; x < used; ++x) {
        // Comparing with <= keeps a sample of 0 black even where the threshold is 0.
        if (line[x] <= dither_row[x & 15])
          out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
      break;
    case Samples::kBlack8:
      for (int x = 0; x < used; ++x) {
        // The strict > keeps a sample of 0 white at every threshold.
        if (line[x] > dither_row[x & 15]) out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
      break;
  }
}

}  // namespace velnor::printer_app
