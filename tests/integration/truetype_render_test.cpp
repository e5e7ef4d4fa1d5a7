// TrueType text through the real Linux text device (FreeType and fontconfig) on the fake spooler
// and files: the whole path from the call to the commands in the spool file, with the image
// decoded by an independent decoder, and a few golden images.
//
// Goldens live in tests/data/truetype/ as plain PBM text. To regenerate them on purpose, run
// scripts/update-goldens.sh and review the diff.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_text_device.h"
#include "support/mono_image.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using platform::posix::PosixTextDevice;

constexpr const char* kFace = "DejaVu Sans";
constexpr const char* kRegularFile = "/DejaVuSans.ttf";
constexpr int kHeight = -40;

struct Style {
  int weight = 400;
  unsigned italic = 0;
  unsigned underline = 0;
  unsigned strikeout = 0;
};

class RenderedTextTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    open_label();
  }

  // The extent and ascent the device gives for the text, through its own calls.
  struct Cell {
    int cx = 0;
    int cy = 0;
    int ascent = 0;
    std::string file;
  };
  Cell measure(const char* text, const Style& style = {}) {
    Cell cell;
    const platform::FontRequest request{
        kHeight, 0, 0, 0, style.weight, style.italic, style.underline, style.strikeout, kFace};
    const platform::GdiObject font = device_.create_font(request);
    const platform::DeviceContext dc = device_.create_dc("VELNOR M-4200");
    const platform::GdiObject previous = device_.select_object(dc, font);
    EXPECT_TRUE(device_.text_extent(dc, text, static_cast<int>(std::string(text).size()), &cell.cx,
                                    &cell.cy));
    cell.ascent = device_.realize(font)->ascent();
    cell.file = device_.realize(font)->match().file;
    device_.select_object(dc, previous);
    device_.delete_dc(dc);
    device_.delete_object(font);
    return cell;
  }

  // Draws the text as a graphic and checks the whole output: deletion, download of an image
  // file, placement. Returns the image as the independent decoder reads it.
  MonoImage draw(int orientation, const Style& style = {}, const char* text = "Hello") {
    MonoImage image;
    EXPECT_EQ(VLN_ClearBuffer(), 0);
    mark();
    EXPECT_EQ(VLN_DrawTextTrueTypeW(30, 40, kHeight, 0, kFace, orientation, style.weight,
                                    style.italic, style.underline, style.strikeout, "HELLO", text),
              0);
    EXPECT_EQ(GetErrState(), 0);
    const std::string output = appended();
    const std::string head = "GK\"HELLO\"\r\nGM\"HELLO\"";
    const std::string tail = "GG30,40,\"HELLO\"\r\n";
    if (output.compare(0, head.size(), head) != 0 || output.size() < head.size() + tail.size()) {
      ADD_FAILURE() << "unexpected output " << escaped(output.substr(0, 40));
      return image;
    }
    const std::size_t digits = output.find("\r\n", head.size());
    const std::size_t length = std::stoul(output.substr(head.size(), digits - head.size()));
    const std::string pcx = output.substr(digits + 2, length);
    EXPECT_EQ(escaped(output.substr(digits + 2 + length)), escaped(tail));
    std::string error;
    EXPECT_TRUE(decode_pcx(pcx, dir_.path(), &image, &error)) << error;
    return image;
  }

  PosixTextDevice device_;
  platform::Platform real_{fake_.files(), fake_.spooler(), device_,     fake_.serial(),
                           fake_.boxes(), fake_.memory(),  fake_.host()};
  platform::ScopedPlatform real_scope_{real_};
};

int round_up_32(int value) { return (value + 31) / 32 * 32; }

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};
Box ink_box(const MonoImage& image) {
  Box box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.at(x, y)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST_F(RenderedTextTest, HelloInFourOrientations) {
  const Cell cell = measure("Hello");
  ASSERT_GT(cell.cx, 0);
  ASSERT_GT(cell.cy, 0);
  const int W = round_up_32(cell.cx);
  const int H = round_up_32(cell.cy);
  MonoImage images[5];
  for (int orientation = 1; orientation <= 4; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    images[orientation] = draw(orientation);
    const MonoImage& image = images[orientation];
    const bool turned = orientation == 2 || orientation == 4;
    ASSERT_EQ(image.width, turned ? H : W);
    ASSERT_EQ(image.height, turned ? W : H);
    ASSERT_GT(image.ink_count(), 0);
    // The ink lies inside the turned text cell, which lies inside the bitmap.
    Box cell_box;
    switch (orientation) {
      case 1:
        cell_box = {0, 0, cell.cx - 1, cell.cy - 1};
        break;
      case 2:
        cell_box = {0, W - cell.cx, cell.cy - 1, W - 1};
        break;
      case 3:
        cell_box = {W - cell.cx, H - cell.cy, W - 1, H - 1};
        break;
      case 4:
        cell_box = {H - cell.cy, 0, H - 1, cell.cx - 1};
        break;
    }
    const Box ink = ink_box(image);
    EXPECT_GE(ink.left, cell_box.left);
    EXPECT_GE(ink.top, cell_box.top);
    EXPECT_LE(ink.right, cell_box.right);
    EXPECT_LE(ink.bottom, cell_box.bottom);
  }
  // "Hello" has no descender: its lowest ink sits on the baseline.
  EXPECT_EQ(ink_box(images[1]).bottom, cell.ascent - 1);
  EXPECT_TRUE(images[3] == images[1].turned_180()) << images[3].picture();
  EXPECT_TRUE(images[4] == images[2].turned_180()) << images[4].picture();
  EXPECT_TRUE(images[2] == images[1].turned_90_counter_clockwise()) << images[2].picture();
}

TEST_F(RenderedTextTest, BoldAndItalicChangeTheInk) {
  const Cell cell = measure("Hello");
  const MonoImage regular = draw(1);
  const MonoImage bold = draw(1, Style{700, 0, 0, 0});
  const MonoImage italic = draw(1, Style{400, 1, 0, 0});
  EXPECT_GT(bold.ink_count(), regular.ink_count() * 11 / 10);
  EXPECT_FALSE(italic == regular);
  // Italic leans right: the ink of the upper half moves right against the lower half's.
  auto lean = [&](const MonoImage& image) {
    double upper = 0, lower = 0;
    long upper_count = 0, lower_count = 0;
    for (int y = 0; y < cell.ascent; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (!image.at(x, y)) continue;
        (y < cell.ascent / 2 ? upper : lower) += x;
        ++(y < cell.ascent / 2 ? upper_count : lower_count);
      }
    }
    return upper / upper_count - lower / lower_count;
  };
  EXPECT_GT(lean(italic), lean(regular) + 2.0);
}

TEST_F(RenderedTextTest, UnderlineAndStrikeoutAddAHorizontalRun) {
  const Cell cell = measure("Hello");
  const MonoImage plain = draw(1);
  const struct {
    const char* name;
    Style style;
    bool below_baseline;
  } cases[] = {{"underline", Style{400, 0, 1, 0}, true}, {"strikeout", Style{400, 0, 0, 1}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MonoImage lined = draw(1, c.style);
    int longest = 0;
    for (int y = 0; y < lined.height; ++y) {
      int run = 0;
      bool added = false;
      for (int x = 0; x < lined.width; ++x) {
        ASSERT_TRUE(lined.at(x, y) || !plain.at(x, y)) << "a line removes no ink";
        const bool extra = lined.at(x, y) && !plain.at(x, y);
        if (extra) {
          EXPECT_EQ(y >= cell.ascent, c.below_baseline) << "row " << y;
        }
        added |= extra;
        run = lined.at(x, y) ? run + 1 : 0;
        if (added) longest = std::max(longest, run);
      }
    }
    EXPECT_EQ(longest, cell.cx) << lined.picture();
  }
}

// Golden images, compared pixel for pixel on the fonts they were made with.
// Fonts are kept across calls, a few at a time: a font drawn again after others have pushed it
// out, or while it is still kept, draws exactly as it did the first time.
TEST_F(RenderedTextTest, KeptFontsDrawAsFreshOnes) {
  const MonoImage first = draw(1);
  ASSERT_GT(first.width, 0);
  const MonoImage kept = draw(1);
  EXPECT_TRUE(kept == first) << kept.picture();
  for (int weight = 100; weight <= 900; weight += 100) draw(1, Style{weight, 1, 0, 0});
  const MonoImage made_again = draw(1);
  EXPECT_TRUE(made_again == first) << made_again.picture();
}

TEST_F(RenderedTextTest, GoldenImages) {
  if (measure("Hello").file.find(kRegularFile) == std::string::npos) {
    GTEST_SKIP() << "DejaVu Sans is not the font installed under its name here";
  }
  const char* data = std::getenv("VELNOR_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const bool update = std::getenv("VELNOR_UPDATE_GOLDEN") != nullptr;
  const struct {
    const char* file;
    int orientation;
    Style style;
    const char* text;
  } cases[] = {
      {"hello_1.pbm", 1, {}, "Hello"},
      {"hello_2.pbm", 2, {}, "Hello"},
      {"hello_bold.pbm", 1, {700, 0, 0, 0}, "Hello"},
      {"hello_lines.pbm", 1, {400, 0, 1, 1}, "Hello"},
      {"latin1_utf8.pbm",
       1,
       {},
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE9t\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const MonoImage image = draw(c.orientation, c.style, c.text);
    const std::string path = std::string(data) + "/truetype/" + c.file;
    if (update) {
      write_file(path, to_pbm(image));
      continue;
    }
    MonoImage golden;
    ASSERT_TRUE(from_pbm(read_file(path), &golden)) << "missing or unreadable " << path;
    EXPECT_TRUE(image == golden) << "now:\n" << image.picture() << "golden:\n" << golden.picture();
  }
}

}  // namespace
}  // namespace velnor::testing
