#include "support/mono_image.h"

#include <cstdlib>
#include <sstream>

#include "support/files.h"

namespace velnor::testing {

std::string pcx_header(int width, int height) {
  std::string file(128, '\0');
  auto put16 = [&](int offset, int value) {
    file[offset] = static_cast<char>(value & 0xFF);
    file[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  file[0] = 0x0A;  // the format's mark
  file[1] = 5;     // version
  file[2] = 1;     // run-length coded
  file[3] = 1;     // one bit a pixel
  put16(8, width - 1);
  put16(10, height - 1);
  file[65] = 1;  // one plane
  put16(66, width / 8);
  put16(68, 1);  // a monochrome palette
  return file;
}

long MonoImage::ink_count() const {
  long count = 0;
  for (char pixel : ink) count += pixel != 0;
  return count;
}

// Reversing the whole buffer turns both axes at once: in a 3 × 2 image the pixel at (0, 0), index
// 0, lands at index 5, which is (2, 1).
MonoImage MonoImage::turned_180() const {
  MonoImage turned{width, height, std::vector<char>(ink.rbegin(), ink.rend())};
  return turned;
}

// Width and height change places, so a line of the result is as long as the old height. In a 3 × 2
// image the pixel (2, 0) goes to index (3 - 1 - 2) * 2 + 0 = 0, the top left, and (0, 0) goes to
// index 4, the bottom left.
MonoImage MonoImage::turned_90_counter_clockwise() const {
  MonoImage turned{height, width, std::vector<char>(ink.size(), 0)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The right edge becomes the top line.
      turned.ink[static_cast<std::size_t>(width - 1 - x) * height + y] = at(x, y);
    }
  }
  return turned;
}

std::string MonoImage::picture() const {
  std::string text;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) text += at(x, y) ? '#' : '.';
    text += '\n';
  }
  return text;
}

bool decode_pcx(const std::string& pcx, const std::string& directory, MonoImage* image,
                std::string* error) {
  const std::string input = directory + "/decode.pcx";
  const std::string output = directory + "/decode.ppm";
  write_file(input, pcx);
  const std::string command =
      "pcxtoppm '" + input + "' > '" + output + "' 2> '" + directory + "/decode.err'";
  if (std::system(command.c_str()) != 0) {
    *error = "pcxtoppm failed: " + read_file(directory + "/decode.err");
    return false;
  }
  std::istringstream ppm(read_file(output));
  std::string magic;
  int max = 0;
  ppm >> magic >> image->width >> image->height >> max;
  ppm.get();  // the single whitespace byte before the pixels
  // Only a maximum of 255 is accepted, because the loop below reads one byte for each of the three
  // samples.
  if (magic != "P6" || image->width <= 0 || image->height <= 0 || max != 255) {
    *error = "unexpected decoder output";
    return false;
  }
  image->ink.assign(static_cast<std::size_t>(image->width) * image->height, 0);
  for (char& pixel : image->ink) {
    char rgb[3];
    if (!ppm.read(rgb, 3)) {
      *error = "short decoder output";
      return false;
    }
    // The cast matters where char is signed: white, 255, would otherwise read as -1 and count as
    // ink. The first sample decides alone: 127 is ink, 128 is not.
    pixel = static_cast<unsigned char>(rgb[0]) < 128;
  }
  return true;
}

std::string to_pbm(const MonoImage& image) {
  std::string text =
      "P1\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) text += image.at(x, y) ? '1' : '0';
    text += '\n';
  }
  return text;
}

bool from_pbm(const std::string& text, MonoImage* image) {
  std::istringstream in(text);
  std::string magic;
  in >> magic >> image->width >> image->height;
  if (magic != "P1" || image->width <= 0 || image->height <= 0) return false;
  image->ink.clear();
  char c;
  while (in.get(c)) {
    // Line ends and other characters are skipped, so the line layout is not checked, only the
    // total at the end. Ink is stored as 1 or 0, as decode_pcx stores it, because operator==
    // compares the bytes.
    if (c == '0' || c == '1') image->ink.push_back(c == '1');
  }
  return image->ink.size() == static_cast<std::size_t>(image->width) * image->height;
}

}  // namespace velnor::testing
