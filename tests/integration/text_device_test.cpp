// The Linux text device on its own: sizes as CreateFontA takes them, extents, font choice and
// fallback, and the GDI object rules it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_text_device.h"

namespace velnor::platform::posix {
namespace {

class TextDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (DeviceContext dc : contexts_) device_.delete_dc(dc);
    for (GdiObject font : fonts_) EXPECT_TRUE(device_.delete_object(font));
  }

  GdiObject font(int height, int width = 0, const char* face = "DejaVu Sans", int weight = 400,
                 unsigned italic = 0) {
    const GdiObject made =
        device_.create_font(FontRequest{height, width, 0, 0, weight, italic, 0, 0, face});
    fonts_.push_back(made);
    return made;
  }

  // cx and cy of text in font; -1, -1 when the device fails to measure.
  std::pair<int, int> extent(GdiObject with, const std::string& text) {
    const DeviceContext dc = device_.create_dc("VELNOR M-5300");
    contexts_.push_back(dc);
    const GdiObject previous = device_.select_object(dc, with);
    int cx = -1, cy = -1;
    device_.text_extent(dc, text.data(), static_cast<int>(text.size()), &cx, &cy);
    device_.select_object(dc, previous);
    return {cx, cy};
  }

  // The ink of text drawn in font at the left of a white bitmap: how many dots, and how far
  // right the ink of its top half stands from that of its bottom half, in dots.
  struct Ink {
    int dots = 0;
    double lean = 0;
  };
  Ink draw(GdiObject with, const std::string& text) {
    constexpr int kWidth = 320, kHeight = 80, kRow = kWidth / 8;
    const DeviceContext printer = device_.create_dc("VELNOR M-4200");
    const DeviceContext memory = device_.create_compatible_dc(printer);
    contexts_.push_back(printer);
    contexts_.push_back(memory);
    const GdiObject bitmap = device_.create_bitmap(kWidth, kHeight, 1, 1);
    std::vector<unsigned char> bits(kRow * kHeight, 0xFF);
    device_.set_bitmap_bits(bitmap, static_cast<std::uint32_t>(bits.size()), bits.data());
    const GdiObject stock_bitmap = device_.select_object(memory, bitmap);
    const GdiObject stock_font = device_.select_object(memory, with);
    device_.text_out(memory, 8, 8, text.data(), static_cast<int>(text.size()));
    device_.get_bitmap_bits(bitmap, static_cast<std::uint32_t>(bits.size()), bits.data());
    device_.select_object(memory, stock_font);
    device_.select_object(memory, stock_bitmap);
    EXPECT_TRUE(device_.delete_object(bitmap));
    std::vector<std::pair<int, int>> dots;  // x, y of every black dot
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if ((bits[y * kRow + x / 8] >> (7 - x % 8) & 1) == 0) dots.emplace_back(x, y);
      }
    }
    Ink ink;
    ink.dots = static_cast<int>(dots.size());
    if (dots.empty()) return ink;
    const int middle = (dots.front().second + dots.back().second) / 2;
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (const auto& [x, y] : dots) {
      sum[y > middle] += x;
      ++count[y > middle];
    }
    if (count[0] > 0 && count[1] > 0) ink.lean = sum[0] / count[0] - sum[1] / count[1];
    return ink;
  }

  PosixTextDevice device_;
  std::vector<GdiObject> fonts_;
  std::vector<DeviceContext> contexts_;
};

TEST_F(TextDeviceTest, OnlyTheTwoPrinterNamesHaveADevice) {
  for (const char* name : {"VELNOR M-4200", "VELNOR M-5300"}) {
    const DeviceContext dc = device_.create_dc(name);
    EXPECT_NE(dc, 0u) << name;
    EXPECT_TRUE(device_.delete_dc(dc));
  }
  for (const char* name :
       {"VELNOR M-4201", "velnor m-4200", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(device_.create_dc(name), 0u) << (name != nullptr ? name : "null");
  }
}

TEST_F(TextDeviceTest, HeightsAsCreateFontTakesThem) {
  // A positive height is the cell height itself; a negative one the em, so the cell is taller.
  for (int height : {12, 20, 46, 100}) {
    EXPECT_EQ(extent(font(height), "Hello").second, height) << height;
  }
  const auto em40 = extent(font(-40), "Hello");
  EXPECT_GT(em40.second, 40);
  EXPECT_LT(em40.second, 52);
  EXPECT_EQ(extent(font(em40.second), "Hello"), em40);  // the same font named by its cell
  // Height 0 is the default size, 12 points at 203 dpi.
  EXPECT_EQ(extent(font(0), "Hello"), extent(font(-RasterFont::kDefaultEm), "Hello"));
  // A size beyond the device's fonts cannot be measured.
  EXPECT_EQ(extent(font(-(RasterFont::kMaxEm + 1)), "Hello"), std::make_pair(-1, -1));
  EXPECT_EQ(extent(font(INT_MIN), "Hello"), std::make_pair(-1, -1));
}

TEST_F(TextDeviceTest, WidthSetsTheAverageCharacterWidth) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const auto natural = extent(font(-40), text);
  const auto narrow = extent(font(-40, 10), text);
  const auto wide = extent(font(-40, 40), text);
  EXPECT_EQ(narrow.second, natural.second);  // the width leaves the height alone
  EXPECT_EQ(wide.second, natural.second);
  EXPECT_LT(narrow.first, natural.first);
  EXPECT_GT(wide.first, natural.first);
  EXPECT_NEAR(wide.first, 4.0 * narrow.first, 0.1 * wide.first);
}

TEST_F(TextDeviceTest, ExtentIsTheSumOfAdvancesWithoutKerning) {
  const GdiObject f = font(-40);
  EXPECT_EQ(extent(f, "AV").first, extent(f, "A").first + extent(f, "V").first);
  EXPECT_EQ(extent(f, "To").first, extent(f, "T").first + extent(f, "o").first);
  EXPECT_EQ(extent(f, ""), std::make_pair(0, extent(f, "A").second));
  // The same character as UTF-8 or as a Latin-1 byte.
  EXPECT_EQ(extent(f, "\xC3\xA9"), extent(f, "\xE9"));
}

TEST_F(TextDeviceTest, FontChoiceAndFallback) {
  // A face that is not installed is fontconfig's best match, as is no face at all.
  const GdiObject missing = font(-40, 0, "No Such Face Anywhere");
  const GdiObject none = font(-40, 0, nullptr);
  ASSERT_NE(device_.realize(missing), nullptr);
  ASSERT_NE(device_.realize(none), nullptr);
  EXPECT_GT(extent(missing, "Hello").first, 0);
  EXPECT_GT(extent(none, "Hello").first, 0);
  // The weight rule and the italic flag choose the styled files where they exist.
  const RasterFont* bold = device_.realize(font(-40, 0, "DejaVu Sans", 700));
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold->match().file.find("Bold"), std::string::npos) << bold->match().file;
  EXPECT_FALSE(bold->match().embolden);
  const RasterFont* regular = device_.realize(font(-40, 0, "DejaVu Sans", 400));
  EXPECT_EQ(regular->match().file.find("Bold"), std::string::npos) << regular->match().file;
}

// Where the chosen file lacks bold or italic, the device makes them from the upright regular
// file: bold with bolder ink and wider advances, italic with glyphs leaning right. Noto Mono
// (Debian's fonts-noto-mono, which scripts/deps.sh installs) has no other file.
TEST_F(TextDeviceTest, SyntheticBoldAndSlant) {
  const GdiObject regular = font(-40, 0, "Noto Mono");
  const GdiObject bold = font(-40, 0, "Noto Mono", 700);
  const GdiObject italic = font(-40, 0, "Noto Mono", 400, 1);
  const RasterFont* plain = device_.realize(regular);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(plain->match().file.find("NotoMono-Regular"), std::string::npos)
      << plain->match().file << ": install fonts-noto-mono (scripts/deps.sh)";
  const RasterFont* bolder = device_.realize(bold);
  const RasterFont* leaning = device_.realize(italic);
  ASSERT_NE(bolder, nullptr);
  ASSERT_NE(leaning, nullptr);
  EXPECT_EQ(bolder->match().file, plain->match().file);
  EXPECT_EQ(leaning->match().file, plain->match().file);
  EXPECT_TRUE(bolder->match().embolden);
  EXPECT_FALSE(bolder->match().slant);
  EXPECT_TRUE(leaning->match().slant);
  EXPECT_FALSE(leaning->match().embolden);
  EXPECT_FALSE(plain->match().embolden || plain->match().slant);

  EXPECT_GT(extent(bold, "Hello").first, extent(regular, "Hello").first);
  const Ink upright = draw(regular, "lll");
  const Ink heavy = draw(bold, "lll");
  const Ink slanted = draw(italic, "lll");
  ASSERT_GT(upright.dots, 0);
  EXPECT_GT(heavy.dots, upright.dots * 11 / 10);
  // A shear moves ink, it does not add it; the tops of the strokes move right of their feet.
  EXPECT_NEAR(slanted.dots, upright.dots, upright.dots / 10);
  EXPECT_NEAR(upright.lean, 0.0, 1.0);
  EXPECT_GT(slanted.lean, 2.0);
}

TEST_F(TextDeviceTest, ObjectRules) {
  const DeviceContext printer = device_.create_dc("VELNOR M-4200");
  const DeviceContext memory = device_.create_compatible_dc(printer);
  ASSERT_NE(memory, 0u);
  EXPECT_EQ(device_.create_compatible_dc(12345), 0u);
  const GdiObject bitmap = device_.create_bitmap(64, 32, 1, 1);
  ASSERT_NE(bitmap, 0u);
  const GdiObject f = font(-40);
  // A bitmap goes into a memory context only, and into one at a time.
  EXPECT_EQ(device_.select_object(printer, bitmap), 0u);
  const GdiObject stock_bitmap = device_.select_object(memory, bitmap);
  EXPECT_NE(stock_bitmap, 0u);
  const DeviceContext second = device_.create_compatible_dc(printer);
  EXPECT_EQ(device_.select_object(second, bitmap), 0u);
  const GdiObject stock_font = device_.select_object(memory, f);
  EXPECT_EQ(stock_font, device_.stock_system_font());
  // Nothing selected can be deleted; given back, it can.
  EXPECT_FALSE(device_.delete_object(bitmap));
  EXPECT_FALSE(device_.delete_object(f));
  EXPECT_FALSE(device_.text_out(printer, 0, 0, "Hi", 2));  // no page to draw on
  EXPECT_TRUE(device_.text_out(memory, 0, 0, "Hi", 2));
  EXPECT_EQ(device_.select_object(memory, stock_bitmap), bitmap);
  EXPECT_EQ(device_.select_object(memory, stock_font), f);
  EXPECT_TRUE(device_.delete_object(bitmap));
  EXPECT_FALSE(device_.delete_object(bitmap));                      // once only
  EXPECT_TRUE(device_.delete_object(device_.stock_system_font()));  // stock objects stay
  EXPECT_TRUE(device_.delete_dc(second));
  EXPECT_TRUE(device_.delete_dc(memory));
  EXPECT_TRUE(device_.delete_dc(printer));
  EXPECT_FALSE(device_.delete_dc(printer));
  // Bitmaps: one bit per pixel, sides from 1 to the limit.
  EXPECT_EQ(device_.create_bitmap(64, 32, 1, 8), 0u);
  EXPECT_EQ(device_.create_bitmap(0, 32, 1, 1), 0u);
  EXPECT_EQ(device_.create_bitmap(PosixTextDevice::kMaxBitmapSide + 1, 32, 1, 1), 0u);
}

}  // namespace
}  // namespace velnor::platform::posix
