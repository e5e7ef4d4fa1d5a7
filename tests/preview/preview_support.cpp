#include "preview_support.h"

#include <png.h>

#include <cstdlib>
#include <fstream>

#include "preview/bitmap.h"
#include "preview/png_encode.h"

namespace velnor::testing {

Rendered render(std::string_view job, int dpi, int width, std::size_t chunk) {
  preview::Printer printer(dpi, width);
  if (chunk == 0) {
    printer.feed(job.data(), job.size());
  } else {
    // The last chunk is cut to what is left: 10 bytes in chunks of 7 are fed as 7 and then 3.
    for (std::size_t at = 0; at < job.size(); at += chunk) {
      printer.feed(job.data() + at, std::min(chunk, job.size() - at));
    }
  }
  printer.end_job();
  Rendered result;
  result.labels = printer.labels();
  for (const auto& d : printer.diagnostics()) {
    // A negative label number means the diagnostic belongs to no label, so it gets the line number
    // alone.
    result.diagnostics.push_back((d.label >= 0 ? "[label " + std::to_string(d.label) + "] " : "") +
                                 "line " + std::to_string(d.line) + ": " + d.message);
  }
  for (const auto& a : printer.actions()) result.actions.push_back(a.command + ": " + a.text);
  return result;
}

Dots dots_of(const preview::PrintedLabel& label) {
  Dots image{label.width, label.height, {}};
  image.ink.resize(static_cast<std::size_t>(label.width) * label.height);
  for (int y = 0; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) {
      // Label rows start every stride bytes and may end in padding bits, while ink has exactly
      // width bytes a row, so the two sides need different row offsets.
      image.ink[static_cast<std::size_t>(y) * label.width + x] =
          preview::packed_dot(label.bits.data() + static_cast<std::size_t>(y) * label.stride, x);
    }
  }
  return image;
}

Dots crop(const Dots& image, int x, int y, int width, int height) {
  // The part starts out all white, and dots outside the image stay so: a crop that overhangs an
  // edge keeps the size asked for.
  Dots part{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height)};
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int sx = x + column;
      const int sy = y + row;
      if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height) {
        part.ink[static_cast<std::size_t>(row) * width + column] =
            image.ink[static_cast<std::size_t>(sy) * image.width + sx];
      }
    }
  }
  return part;
}

long ink_count(const Dots& image) {
  long count = 0;
  for (const unsigned char dot : image.ink) count += dot;
  return count;
}

bool read_png(const std::string& path, Dots* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_GRAY;
  // The buffer size depends on both the header just read and the format just set, so it can be
  // computed only here. Grey is one byte a dot without row padding, which lets the loop below copy
  // index for index.
  std::vector<unsigned char> grey(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, grey.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->ink.resize(grey.size());
  // Grey 127 counts as ink and 128 as paper.
  for (std::size_t i = 0; i < grey.size(); ++i) image->ink[i] = grey[i] < 128 ? 1 : 0;
  return true;
}

std::string golden_dir() { return VELNOR_PREVIEW_GOLDEN_DIR; }

namespace {

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  return static_cast<bool>(out.write(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<std::streamsize>(bytes.size())));
}

// Black where both have ink, red where only the actual image has, blue where only the golden.
void write_difference(const std::string& path, const Dots& actual, const Dots& golden) {
  const int width = std::max(actual.width, golden.width);
  const int height = std::max(actual.height, golden.height);
  // The canvas is white and takes the larger width and height, so labels of different sizes can
  // still be laid over each other from the top left corner.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 255);
  auto ink = [](const Dots& image, int x, int y) {
    return x < image.width && y < image.height &&
           image.ink[static_cast<std::size_t>(y) * image.width + x] != 0;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* dot = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool a = ink(actual, x, y);
      const bool g = ink(golden, x, y);
      if (a && g) dot[0] = dot[1] = dot[2] = 0;
      if (a && !g) dot[1] = dot[2] = 0;
      if (!a && g) dot[0] = dot[1] = 0;
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
}

}  // namespace

::testing::AssertionResult matches_golden(const std::string& name,
                                          const preview::PrintedLabel& label) {
  const std::string path = golden_dir() + "/" + name + ".png";
  std::vector<std::uint8_t> png;
  if (!preview::encode_png(label, &png)) {
    return ::testing::AssertionFailure() << "the label does not encode";
  }
  const char* update = std::getenv("VELNOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    if (!write_bytes(path, png)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  Dots golden;
  if (!read_png(path, &golden)) {
    return ::testing::AssertionFailure()
           << "no golden " << path << " (scripts/update-goldens.sh makes it)";
  }
  const Dots actual = dots_of(label);
  if (actual == golden) return ::testing::AssertionSuccess();
  const std::string actual_path = name + ".actual.png";
  const std::string difference_path = name + ".difference.png";
  write_bytes(actual_path, png);
  write_difference(difference_path, actual, golden);
  return ::testing::AssertionFailure()
         << name << ": the label differs from " << path << " (" << actual.width << "x"
         << actual.height << " against " << golden.width << "x" << golden.height << "); wrote "
         << actual_path << " and " << difference_path
         << " (red: only in the label, blue: only in the golden) in the test's directory";
}

}  // namespace velnor::testing
