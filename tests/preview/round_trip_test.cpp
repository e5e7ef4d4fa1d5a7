// Round trips through the driver library on the real platform: what the library sends for a
// downloaded bitmap, raw bitmap bytes and TrueType text comes out of the renderer dot for dot
// where it was placed, and nothing else is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/bitmap.h"
#include "preview_support.h"
#include "support/mono_image.h"
#include "support/posix/real_port_fixture.h"
#include "truetype/pcx.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

class PreviewRoundTripTest : public RealPortTest {};

// The dots of a bitmap in the library's layout (1 white, 0 black).
Dots dots_of_bitmap(const std::vector<unsigned char>& rows, int width, int height) {
  Dots image{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height)};
  const int stride = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool white = preview::packed_dot(rows.data() + static_cast<std::size_t>(y) * stride, x);
      image.ink[static_cast<std::size_t>(y) * width + x] = white ? 0 : 1;
    }
  }
  return image;
}

TEST_F(PreviewRoundTripTest, LibraryGraphicsComeOutWhereTheyWerePlaced) {
  const std::string out = dir_.file("printer.prn");
  ASSERT_EQ(OpenPort(("file:" + out).c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_SetLabelWidth(320), 0);
  ASSERT_EQ(VLN_SetLabelHeight(160, 24), 0);

  std::vector<unsigned char> downloaded;
  for (int y = 0; y < 5; ++y) {
    for (int b = 0; b < 4; ++b)
      downloaded.push_back(static_cast<unsigned char>(0x5A ^ (y * 37 + b * 11)));
  }
  ASSERT_EQ(truetype::PcxGraphicsDownloadBitmap({32, 5, 1}, downloaded.data(), "BITS"), 0);
  ASSERT_EQ(VLN_DrawPcxGraphics(30, 20, "BITS"), 0);
  // Raw bitmap bytes, including line-end and digit-free bytes that must not end the data.
  const std::vector<unsigned char> raw = {0x0D, 0x0A, 0x00, 0xFF, 0x81, 0x7E};
  ASSERT_EQ(VLN_DrawBinGraphics(100, 50, 2, 3, raw.data()), 0);
  ASSERT_EQ(VLN_DrawTextTrueTypeW(150, 90, -32, 0, "DejaVu Sans", 0, 700, 0, 0, 0, "TT", "Ab"), 0);
  ASSERT_EQ(VLN_PrintLabel(1, 1), 0);
  ClosePort();

  const std::string job = read_file(out);
  const Rendered rendered = render(job);
  ASSERT_EQ(rendered.labels.size(), 1u);
  EXPECT_TRUE(rendered.diagnostics.empty()) << rendered.diagnostics[0];
  const Dots label = dots_of(rendered.labels[0]);

  const Dots downloaded_dots = dots_of_bitmap(downloaded, 32, 5);
  EXPECT_TRUE(crop(label, 30, 20, 32, 5) == downloaded_dots);
  const Dots raw_dots = dots_of_bitmap(raw, 16, 3);
  EXPECT_TRUE(crop(label, 100, 50, 16, 3) == raw_dots);

  // The TrueType text's stored graphic, decoded by an independent decoder, and where the
  // library placed it.
  // "GGx,y,\"TT\"" follows the graphic's data directly.
  const std::size_t name = job.find(",\"TT\"\r\n");
  ASSERT_NE(name, std::string::npos);
  const std::size_t placed = job.rfind("GG", name);
  ASSERT_NE(placed, std::string::npos);
  const std::size_t comma = job.find(',', placed);
  const std::size_t header = job.find("GM\"TT\"");
  ASSERT_NE(header, std::string::npos);
  const std::size_t data = job.find("\r\n", header) + 2;
  const std::size_t length = std::stoul(job.substr(header + 6, data - header - 8));
  MonoImage text;
  std::string error;
  ASSERT_TRUE(decode_pcx(job.substr(data, length), dir_.path(), &text, &error)) << error;
  ASSERT_GT(text.ink_count(), 0);
  Dots text_dots{text.width, text.height, {}};
  for (const char dot : text.ink) text_dots.ink.push_back(dot != 0 ? 1 : 0);
  const int text_x = std::stoi(job.substr(placed + 2));
  const int text_y = std::stoi(job.substr(comma + 1));
  EXPECT_TRUE(crop(label, text_x, text_y, text.width, text.height) == text_dots);

  EXPECT_EQ(ink_count(label),
            ink_count(downloaded_dots) + ink_count(raw_dots) + ink_count(text_dots));
}

}  // namespace
}  // namespace velnor::testing
