// PNG encoding into memory with libpng; its errors come back through setjmp.
#include "preview/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace velnor::preview {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flush(png_structp) {}

// Everything a longjmp may cross is plain data set up before setjmp.
bool encode(png_structp png, png_infop info, int width, int height, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One-bit label images compress best unfiltered, and filtering costs time; the fastest
  // deflate level keeps a label within a few kilobytes at a fraction of the default's time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  png_set_invert_mono(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool encode_png(int width, int height, int stride, const std::uint8_t* bits,
                std::vector<std::uint8_t>* out) {
  if (width <= 0 || height <= 0) return false;
  std::vector<png_bytep> rows;
  try {
    rows.resize(static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(bits + static_cast<std::size_t>(y) * stride);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  out->clear();
  png_set_write_fn(png, out, append, flush);
  const bool ok = encode(png, info, width, height, rows.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace velnor::preview
