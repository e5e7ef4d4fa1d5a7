// One-bit images for the rendered-text tests: decoding a stored graphic's image file with an
// independent decoder (netpbm's pcxtoppm), turning, comparing, and golden files kept as plain
// PBM text so that a regenerated golden shows as a readable diff.
#ifndef VELNOR_TESTS_SUPPORT_MONO_IMAGE_H_
#define VELNOR_TESTS_SUPPORT_MONO_IMAGE_H_

#include <string>
#include <vector>

namespace velnor::testing {

struct MonoImage {
  int width = 0;
  int height = 0;
  std::vector<char> ink;  // width × height, lines top first, 1 = black

  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
  long ink_count() const;
  MonoImage turned_180() const;
  MonoImage turned_90_counter_clockwise() const;
  bool operator==(const MonoImage& other) const {
    return width == other.width && height == other.height && ink == other.ink;
  }
  // The picture in '#' and '.', for failure messages.
  std::string picture() const;
};

// Decodes an image file with pcxtoppm, in directory (which must exist). False with a message
// in *error when the decoder fails or its output cannot be read.
bool decode_pcx(const std::string& pcx, const std::string& directory, MonoImage* image,
                std::string* error);

// The 128-byte header of a one-bit PCX file of width × height (width a multiple of 8), built
// from the format alone, apart from the encoders and decoders under test. Run-length coded
// lines follow it.
std::string pcx_header(int width, int height);

// Plain PBM ("P1"): one text line per image line, '1' for ink.
std::string to_pbm(const MonoImage& image);
bool from_pbm(const std::string& text, MonoImage* image);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_MONO_IMAGE_H_
