// Printer control, queries, soft fonts and the banner.
#include "command_rows.h"

namespace velnor::testing {
namespace {

// Checks the exact bytes of commands that take no argument or a single font letter, and then the
// information banner. Most cases are rows for expect_rows(), which opens the label once and resets
// the cell before each row. The banner has its own test because it also counts file writes, which
// a row cannot express.
class ControlFontsTest : public CommandTest {};

// The refused letters sit at the edges of the accepted range: in ASCII, '@' comes just before 'A'
// and '[' just after 'Z'. The asterisk is accepted as well.
TEST_F(ControlFontsTest, Lines) {
  // clang-format off
  expect_rows({
      accepted("configuration", [] { return VLN_PrintConfigunation(); }, "U\r\n"),
      accepted("download", [] { return VLN_Download(); }, "?\r\n"),
      accepted("reset", [] { return VLN_Reset(); }, "^@\r\n"),
      accepted("feedback", [] { return VLN_FeedBack(); }, "^ee\r\n"),
      accepted("soft font list", [] { return VLN_SoftFontList(); }, "EI\r\n"),
      accepted("delete font B", [] { return VLN_SoftFontDel('B'); }, "EK\"B\"\r\n"),
      accepted("delete font A", [] { return VLN_SoftFontDel('A'); }, "EK\"A\"\r\n"),
      accepted("delete font Z", [] { return VLN_SoftFontDel('Z'); }, "EK\"Z\"\r\n"),
      accepted("delete all fonts", [] { return VLN_SoftFontDel('*'); }, "EK\"*\"\r\n"),
      refused("delete font a", [] { return VLN_SoftFontDel('a'); }, VLN_E_SOFT_FONT_REFUSED),
      refused("delete font #", [] { return VLN_SoftFontDel('#'); }, VLN_E_SOFT_FONT_REFUSED),
      refused("delete font [", [] { return VLN_SoftFontDel('['); }, VLN_E_SOFT_FONT_REFUSED),
      refused("delete font @", [] { return VLN_SoftFontDel('@'); }, VLN_E_SOFT_FONT_REFUSED),
      refused("delete font 1", [] { return VLN_SoftFontDel('1'); }, VLN_E_SOFT_FONT_REFUSED),
      refused("delete font 0", [] { return VLN_SoftFontDel('\0'); }, VLN_E_SOFT_FONT_REFUSED),
  });
  // clang-format on
}

TEST_F(ControlFontsTest, GetInfoAppendsTheBannerInOneWrite) {
  open_label();
  store_sentinel();
  fake_.faults().clear_log();
  EXPECT_EQ(VLN_GetInfo(), 0);
  EXPECT_EQ(escaped(appended()),
            escaped("Velnor\r\n2026 Version " VELNOR_VERSION_STRING
                    "\r\nvelnor,\r\nAll rights reserved.\r\n"));
  EXPECT_EQ(writes_logged(), 1);
  EXPECT_EQ(GetErrState(), kSentinel);
}

}  // namespace
}  // namespace velnor::testing
