#include "printer_app/png_filter.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace velnor::printer_app {

namespace {

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Fails the job with a reason and a message that says why.
bool refuse(pappl_job_t* job, const char* why) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", why);
  papplJobSetMessage(job, "%s", why);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

// Frees what libpng holds for the image, then the image itself.
struct ImageFree {
  void operator()(png_image* image) const {
    png_image_free(image);
    delete image;
  }
};

}  // namespace

int png_resolution(const unsigned char* data, std::size_t size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return 0;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum: the 13-byte IHDR at
  // 8 puts the next chunk at 33.
  for (std::size_t at = 8; at + 8 <= size;) {
    const std::uint32_t length = big_endian(data + at);
    const unsigned char* type = data + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) return 0;
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && at + 8 + 9 <= size) {
      const unsigned char* body = data + at + 8;
      if (body[8] != 1) return 0;  // no unit: an aspect ratio only
      // Dots per metre become dots per inch, rounded to nearest: 11811 gives 3004994 / 10000 =
      // 300, where plain truncation would give 299.
      return static_cast<int>((big_endian(body) * 254 + 5000) / 10000);
    }
    // With a 32-bit size_t, a length of 4294967284 plus 12 would wrap to 0 and the loop would
    // never advance.
    if (length > size) return 0;
    at += 12 + std::size_t{length};
  }
  return 0;
}

bool png_filter(pappl_job_t* job, pappl_device_t* device, void*) {
  // Allocated before the file is opened, so a failing allocation leaves no file open.
  std::vector<unsigned char> head(64 * 1024);
  const char* filename = papplJobGetFilename(job);
  std::FILE* file = filename != nullptr ? std::fopen(filename, "rb") : nullptr;
  if (file == nullptr) return refuse(job, "Unable to open the PNG file.");
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  const int ppi = png_resolution(head.data(), head.size());

  std::unique_ptr<png_image, ImageFree> image(new png_image{});
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(image.get(), filename)) {
    return refuse(job, "The PNG file cannot be read.");
  }
  int max_width = 0;
  int max_height = 0;
  const std::size_t max_size = papplSystemGetMaxImageSize(
      papplPrinterGetSystem(papplJobGetPrinter(job)), &max_width, &max_height);
  const std::size_t width = image->width;
  const std::size_t height = image->height;
  if (width < 1 || height < 1 || width > static_cast<std::size_t>(max_width) ||
      height > static_cast<std::size_t>(max_height) || width * height > max_size) {
    return refuse(job, "The PNG image is too large to print.");
  }
  // Gray, 8 bits, any transparency over white.
  image->format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(width * height);
  png_color white{255, 255, 255};
  if (!png_image_finish_read(image.get(), &white, pixels.data(), 0, nullptr)) {
    return refuse(job, "The PNG file is damaged or ends early.");
  }
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  // A PNG that gives no resolution is taken as drawn for this printer, dot for dot: PAPPL
  // would otherwise scale it to the label whatever its size.
  const int resolution = ppi > 0 ? ppi : options->printer_resolution[0];
  const bool printed =
      papplJobFilterImage(job, device, options, pixels.data(), static_cast<int>(width),
                          static_cast<int>(height), 1, resolution, false);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace velnor::printer_app
