#include "printer_app/icons.h"

#include <png.h>

#include <vector>

namespace velnor::printer_app {

namespace {

struct Pixel {
  unsigned char gray;
  unsigned char alpha;
};

// Fills the box [x0, x1) × [y0, y1), given in 64ths of the side.
void fill(std::vector<Pixel>& pixels, int side, int x0, int y0, int x1, int y1, Pixel pixel) {
  for (int y = y0 * side / 64; y < y1 * side / 64; ++y) {
    for (int x = x0 * side / 64; x < x1 * side / 64; ++x) pixels[y * side + x] = pixel;
  }
}

}  // namespace

std::string icon_png(int side) {
  std::vector<Pixel> pixels(static_cast<std::size_t>(side) * side, Pixel{255, 0});
  const Pixel body{70, 255};
  const Pixel slot{20, 255};
  const Pixel label{255, 255};
  const Pixel ink{0, 255};
  // The printer's body and its front slot, then the label that leaves it, with a barcode.
  fill(pixels, side, 4, 30, 60, 58, body);
  fill(pixels, side, 10, 36, 54, 39, slot);
  fill(pixels, side, 13, 6, 51, 38, ink);
  fill(pixels, side, 14, 7, 50, 38, label);
  static const int kBars[][2] = {{17, 19}, {20, 21}, {22, 25}, {26, 27}, {29, 30}, {31, 34},
                                 {35, 36}, {38, 40}, {41, 42}, {43, 46}, {47, 48}};
  for (const auto& bar : kBars) fill(pixels, side, bar[0], 18, bar[1], 32, ink);
  fill(pixels, side, 17, 10, 40, 13, ink);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_GA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr))
    return {};
  png.resize(size);
  return png;
}

void set_icons(pappl_pr_driver_data_t& data) {
  static const std::string* const kIcons[3] = {new std::string(icon_png(48)),
                                               new std::string(icon_png(128)),
                                               new std::string(icon_png(512))};
  for (int i = 0; i < 3; ++i) {
    data.icons[i].filename[0] = '\0';
    data.icons[i].data = kIcons[i]->data();
    data.icons[i].datalen = kIcons[i]->size();
  }
}

}  // namespace velnor::printer_app
