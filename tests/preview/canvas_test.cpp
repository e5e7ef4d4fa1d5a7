// The canvas's blit against drawing dot by dot: random images (with repeated rows, dots of any
// nonzero value), scales, inks, turns and places on and off every edge, over a canvas already
// holding random dots.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "preview/bitmap.h"
#include "support/seeds.h"

namespace velnor::preview {
namespace {

// The plain reference that blit is measured against. Dots off the canvas are dropped before the
// index is computed, since a negative x or one past the width would land in another row or outside
// the buffer.
void put_dot(Canvas& canvas, long long x, long long y, Ink ink) {
  if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) return;
  std::uint8_t& byte = canvas.bits()[static_cast<std::size_t>(y) * canvas.stride() + x / 8];
  // The leftmost dot is the highest bit: x = 10 falls in byte 1 with mask 0x20.
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  switch (ink) {
    case Ink::kBlack:
      byte |= mask;
      break;
    case Ink::kXor:
      // Drawing a dot twice would undo it, so the reference loop below must visit each scaled dot
      // exactly once.
      byte ^= mask;
      break;
    case Ink::kWhite:
      byte &= static_cast<std::uint8_t>(~mask);
      break;
  }
}

TEST(PreviewCanvasTest, BlitMatchesDrawingDotByDot) {
  for (const std::uint32_t seed : velnor::testing::test_seeds({12u})) {
    SCOPED_TRACE("random seed " + std::to_string(seed) + " (VELNOR_TEST_SEED replays it)");
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 4000; ++round) {
      const int width = 1 + below(70);
      const int height = 1 + below(20);
      Canvas blitted(width, height);
      for (std::uint8_t& byte : blitted.bits()) byte = static_cast<std::uint8_t>(random());
      Canvas expected = blitted;

      Bitmap image(1 + below(40), 1 + below(6));
      const int density = below(4);
      for (std::uint8_t& dot : image.pixels) {
        dot = below(4) < density ? (below(3) ? 1 : 200) : 0;
      }
      for (int y = 1; y < image.height; ++y) {
        if (below(2)) {
          std::copy_n(image.pixels.begin() + (y - 1) * image.width, image.width,
                      image.pixels.begin() + y * image.width);
        }
      }
      const int scale_x = below(3) ? 1 : 1 + below(3);
      const int scale_y = 1 + below(3);
      const int rotation = below(4);
      const int x = below(width + 60) - 30;
      const int y = below(height + 40) - 20;
      const int u = below(9) - 4;
      const int v = below(9) - 4;
      const Ink ink = static_cast<Ink>(below(3));

      blitted.blit(image, x, y, rotation, u, v, scale_x, scale_y, ink);
      for (int iy = 0; iy < image.height; ++iy) {
        for (int ix = 0; ix < image.width; ++ix) {
          if (!image.at(ix, iy)) continue;
          for (int dy = 0; dy < scale_y; ++dy) {
            for (int dx = 0; dx < scale_x; ++dx) {
              const Rect dot =
                  turned_rect(x, y, rotation, u + ix * scale_x + dx, v + iy * scale_y + dy, 1, 1);
              put_dot(expected, dot.x, dot.y, ink);
            }
          }
        }
      }
      for (int dy = 0; dy < height; ++dy) {
        for (int dx = 0; dx < width; ++dx) {
          ASSERT_EQ(blitted.dot(dx, dy), expected.dot(dx, dy))
              << "round " << round << " dot " << dx << "," << dy << " rotation " << rotation
              << " scale " << scale_x << "x" << scale_y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velnor::preview
