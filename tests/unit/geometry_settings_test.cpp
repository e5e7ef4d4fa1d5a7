// Label geometry and printer settings: exact bytes; dropped and replaced values.
#include "command_rows.h"

namespace velnor::testing {
namespace {

// Checks the exact bytes of label geometry and printer setting commands, and what happens to
// values outside their range. No row here expects a refusal: each call returns 0 and leaves the
// sentinel in the cell, even when its value is not used. Only the appended bytes therefore show
// whether a value was sent as given, dropped or replaced, and the three tests are split along
// those lines.
class GeometrySettingsTest : public CommandTest {};

// The direction and state bytes are sent unchecked. A zero byte ends the text early, so
// VLN_SetDirection('\0') appends a lone Z without the line ending, and whatever is appended next
// continues the same line.
TEST_F(GeometrySettingsTest, Lines) {
  // clang-format off
  expect_rows({
      accepted("label height", [] { return VLN_SetLabelHeight(100, 24); }, "Q100,24\r\n"),
      accepted("height 1, gap 16", [] { return VLN_SetLabelHeight(1, 16); }, "Q1,16\r\n"),
      accepted("height 65535, gap 240", [] { return VLN_SetLabelHeight(65535, 240); },
               "Q65535,240\r\n"),
      accepted("label width", [] { return VLN_SetLabelWidth(832); }, "q832\r\n"),
      accepted("origin", [] { return VLN_SetCoordinateOrigin(-10, 20); }, "R-10,20\r\n"),
      accepted("speed keeps its sign", [] { return VLN_SetPrintSpeed(-3); }, "S-3\r\n"),
      accepted("darkness", [] { return VLN_SetDarkness(15); }, "H15\r\n"),
      accepted("direction N is flash on", [] { return VLN_SetDirection('N'); }, "ZN\r\n"),
      accepted("flash on", [] { return VLN_EnableFlASH(); }, "ZN\r\n"),
      accepted("direction S is flash off", [] { return VLN_SetDirection('S'); }, "ZS\r\n"),
      accepted("flash off", [] { return VLN_DisableFLASH(); }, "ZS\r\n"),
      accepted("direction byte unchecked", [] { return VLN_SetDirection('\xFE'); },
               "Z\xFE\r\n"),
      accepted("direction 0 ends the line", [] { return VLN_SetDirection('\0'); }, "Z"),
      accepted("printer state", [] { return VLN_SetPrinterState('D'); }, "OD\r\n"),
      accepted("printer state 0 ends the line", [] { return VLN_SetPrinterState('\0'); }, "O"),
      accepted("back feed on", [] { return VLN_EnableBackFeed(-1); }, "JF-1\r\n"),
      accepted("back feed off", [] { return VLN_DisableBackFeed(); }, "JB\r\n"),
      accepted("error report on", [] { return VLN_EnableErrorReport(); }, "US\r\n"),
      accepted("error report off", [] { return VLN_DisableErrorReport(); }, "UN\r\n"),
  });
  // clang-format on
}

// A bad height or gap appends nothing, yet the call returns 0, so the caller gets no sign of it.
// Heights from 1 to 65535 and gaps from 16 to 240 are sent; the rows test one step outside each
// end. A height of -1 arrives as a huge unsigned value and fails the upper bound.
TEST_F(GeometrySettingsTest, LabelHeightOutOfRangeIsDroppedSilently) {
  // clang-format off
  expect_rows({
      accepted("height 0", [] { return VLN_SetLabelHeight(0, 24); }, ""),
      accepted("height 65536", [] { return VLN_SetLabelHeight(65536, 24); }, ""),
      accepted("height -1", [] { return VLN_SetLabelHeight(static_cast<unsigned>(-1), 24); },
               ""),
      accepted("gap 15", [] { return VLN_SetLabelHeight(100, 15); }, ""),
      accepted("gap 241", [] { return VLN_SetLabelHeight(100, 241); }, ""),
  });
  // clang-format on
}

// A count outside 1 to 999 is replaced by 1, not dropped, so a cut is still sent. VLN_CutPage pads
// the count with spaces to three characters, giving two spaces before 1, one before 12 and none
// before 999, while VLN_CutPageTmp writes it without padding. A count of -5 converts to a large
// unsigned value, 4294967291 with 32 bits, and so becomes 1 as well.
TEST_F(GeometrySettingsTest, CutCount) {
  // clang-format off
  expect_rows({
      accepted("count 1, two spaces", [] { return VLN_CutPage(1); }, "#UM>CP  1\r\n"),
      accepted("count 12, one space", [] { return VLN_CutPage(12); }, "#UM>CP 12\r\n"),
      accepted("count 999", [] { return VLN_CutPage(999); }, "#UM>CP999\r\n"),
      accepted("count 0 is 1", [] { return VLN_CutPage(0); }, "#UM>CP  1\r\n"),
      accepted("count 1000 is 1", [] { return VLN_CutPage(1000); }, "#UM>CP  1\r\n"),
      accepted("count -5 is 1", [] { return VLN_CutPage(static_cast<unsigned>(-5)); },
               "#UM>CP  1\r\n"),
      accepted("tmp count 0 is 1", [] { return VLN_CutPageTmp(0); }, "CT1\r\n"),
      accepted("tmp count 999", [] { return VLN_CutPageTmp(999); }, "CT999\r\n"),
      accepted("tmp count 1000 is 1", [] { return VLN_CutPageTmp(1000); }, "CT1\r\n"),
  });
  // clang-format on
}

}  // namespace
}  // namespace velnor::testing
