// Lines, boxes and raw bitmaps: exact bytes, the chunking of image data and its codes.
#include <string>

#include "command_rows.h"

namespace velnor::testing {
namespace {

class LinesBitmapsTest : public CommandTest {
 protected:
  // An image of count bytes that holds zero bytes, CR and LF among the others.
  static std::string image(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
  }
};

TEST_F(LinesBitmapsTest, LinesAndBoxes) {
  // clang-format off
  expect_rows({
      accepted("xor line", [] { return VLN_DrawLineXor(10, 20, 300, 4); }, "LE10,20,300,4\r\n"),
      accepted("or line is the same line", [] { return VLN_DrawLineOr(10, 20, 300, 4); },
               "LE10,20,300,4\r\n"),
      accepted("diagonal", [] { return VLN_DrawDiagonal(1, 2, 3, 400, 500); },
               "LS1,2,3,400,500\r\n"),
      accepted("white line", [] { return VLN_DrawWhiteLine(0, 0, 0, 0); }, "LW0,0,0,0\r\n"),
      accepted("rectangle", [] { return VLN_DrawRectangle(10, 10, 2, 200, 100); },
               "X10,10,2,200,100\r\n"),
      accepted("negative numbers keep their sign",
               [] { return VLN_DrawRectangle(-1, -20, -3, 2147483647, -2147483647 - 1); },
               "X-1,-20,-3,2147483647,-2147483648\r\n"),
  });
  // clang-format on
}

TEST_F(LinesBitmapsTest, BinGraphicsBytesAndAppends) {
  struct Case {
    const char* name;
    int width, height;
    std::size_t bytes;  // of image data appended
    long appends;       // header included
  };
  const Case cases[] = {
      {"2 x 3", 2, 3, 6, 2},
      {"exactly one chunk", 10240, 1, 10240, 2},
      {"one byte more", 10241, 1, 10241, 3},
      {"several chunks and a rest", 1024, 31, 31744, 5},
      {"width 0", 0, 5, 0, 2},
      {"height 0", 5, 0, 0, 2},
      {"negative count", -4, 3, 0, 2},
  };
  open_label();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = image(c.bytes);
    store_sentinel();
    mark();
    fake_.faults().clear_log();
    EXPECT_EQ(VLN_DrawBinGraphics(3, 4, c.width, c.height, data.data()), 0);
    const std::string header = "GW3,4," + std::to_string(c.width) + "," + std::to_string(c.height);
    EXPECT_EQ(escaped(appended()), escaped(header + data));
    // An empty chunk writes nothing, so the file sees one write fewer than there are appends.
    EXPECT_EQ(writes_logged(), c.bytes == 0 ? 1 : c.appends);
    EXPECT_EQ(GetErrState(), kSentinel);
  }
}

TEST_F(LinesBitmapsTest, BinGraphicsFailures) {
  const std::string data = image(3 * 10240);
  open_label();

  // The header fails, the image still follows, and the header's code is the result.
  store_sentinel();
  mark();
  fake_.faults().only({Call::kWrite});
  fake_.faults().fail_nth(1);
  EXPECT_EQ(VLN_DrawBinGraphics(0, 0, 2, 3, data.data()), VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED);
  EXPECT_EQ(escaped(appended()), escaped(data.substr(0, 6)));

  // A chunk fails: VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED at once; the header and the chunk before
  // it stay.
  store_sentinel();
  mark();
  fake_.faults().only({Call::kWrite});
  fake_.faults().fail_nth(3);
  fake_.faults().clear_log();
  EXPECT_EQ(VLN_DrawBinGraphics(0, 0, 10240, 3, data.data()),
            VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
  EXPECT_EQ(escaped(appended()), escaped("GW0,0,10240,3" + data.substr(0, 10240)));
  EXPECT_EQ(writes_logged(), 3);
  fake_.faults().clear();

  // No data for a positive count: the header alone, VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED stored. A
  // product beyond 32 bits is such a count, not a wrapped one.
  for (const auto& [width, height] : {std::pair{2, 3}, std::pair{65536, 65536}}) {
    SCOPED_TRACE(width);
    store_sentinel();
    mark();
    EXPECT_EQ(VLN_DrawBinGraphics(1, 2, width, height, nullptr),
              VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
    EXPECT_EQ(GetErrState(), VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED);
    EXPECT_EQ(escaped(appended()),
              escaped("GW1,2," + std::to_string(width) + "," + std::to_string(height)));
  }
  // No data and no bytes asked for is no failure.
  store_sentinel();
  mark();
  EXPECT_EQ(VLN_DrawBinGraphics(1, 2, 0, 3, nullptr), 0);
  EXPECT_EQ(escaped(appended()), escaped("GW1,2,0,3"));
  EXPECT_EQ(GetErrState(), kSentinel);
}

}  // namespace
}  // namespace velnor::testing
