// Rendering jobs in tests, and golden label images kept as PNG files in tests/data/preview/:
// compared dot for dot, with the actual image and a difference image written on failure.
#ifndef VELNOR_TESTS_PREVIEW_PREVIEW_SUPPORT_H_
#define VELNOR_TESTS_PREVIEW_PREVIEW_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "preview/printer.h"

namespace velnor::testing {

// What a printer did with one job: its labels, its diagnostics as "line N: message" (with
// "[label K] " before them when they belong to a label) and its actions as "LETTERS: text".
struct Rendered {
  std::vector<preview::PrintedLabel> labels;
  std::vector<std::string> diagnostics;
  std::vector<std::string> actions;
};

// Feeds job in chunks of chunk bytes (0: all at once) and ends the job.
Rendered render(std::string_view job, int dpi = 203, int width = 0, std::size_t chunk = 0);

// A one-bit image, 1 = black, one byte a dot.
struct Dots {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> ink;
  bool operator==(const Dots& other) const {
    return width == other.width && height == other.height && ink == other.ink;
  }
};
Dots dots_of(const preview::PrintedLabel& label);
// The part of image at [x, x + width) × [y, y + height).
Dots crop(const Dots& image, int x, int y, int width, int height);
long ink_count(const Dots& image);
bool read_png(const std::string& path, Dots* image);

// The directory of the golden images.
std::string golden_dir();
// Compares label with golden_dir()/name.png; VELNOR_UPDATE_GOLDEN=1 rewrites the golden.
::testing::AssertionResult matches_golden(const std::string& name,
                                          const preview::PrintedLabel& label);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_PREVIEW_PREVIEW_SUPPORT_H_
