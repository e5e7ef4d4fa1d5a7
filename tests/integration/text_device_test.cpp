// The Linux text device on its own: sizes as CreateFontA takes them, extents, font choice and
// fallback, and the GDI object rules it keeps.
#include <gtest/gtest.h>

#include <string>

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

// Where the chosen file lacks bold or italic, the device makes them: bolder ink, wider advances.
TEST_F(TextDeviceTest, SyntheticBoldAndSlant) {
  bool seen_bold = false;
  bool seen_slant = false;
  for (const char* face :
       {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Noto Mono", "Droid Sans Fallback"}) {
    const GdiObject bold_font = font(-40, 0, face, 700);
    const GdiObject regular_font = font(-40, 0, face);
    const RasterFont* bold = device_.realize(bold_font);
    const RasterFont* italic = device_.realize(font(-40, 0, face, 400, 1));
    if (bold != nullptr && bold->match().embolden) {
      seen_bold = true;
      EXPECT_GT(extent(bold_font, "Hello").first, extent(regular_font, "Hello").first) << face;
    }
    if (italic != nullptr && italic->match().slant) seen_slant = true;
  }
  if (!seen_bold && !seen_slant) GTEST_SKIP() << "every face tried has its own bold and italic";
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
