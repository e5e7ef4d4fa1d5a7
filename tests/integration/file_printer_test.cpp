// The real Linux platform: POSIX files in the current directory and the file printer.
#include <gtest/gtest.h>

#include <string>

#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

class FilePrinterTest : public RealPortTest {
 protected:
  std::string printer_name() const { return "file:" + printer_file(); }
  std::string printer_file() const { return dir_.file("printer.out"); }
};

TEST_F(FilePrinterTest, EachSubmissionIsAppendedToThePrinterFile) {
  ASSERT_EQ(OpenPort(printer_name().c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  // Clearing the buffer starts the label: N\r\n is in the spool file at once, before anything is
  // submitted.
  EXPECT_EQ(escaped(read_file(dir_.file("velnortemp.prn"))), escaped("N\r\n"));
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_EQ(escaped(read_file(printer_file())), escaped("N\r\n"));
  // Submitting does not empty the spool, so a second call without a new VLN_ClearBuffer sends the
  // same label again: 3 bytes become 6.
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_EQ(escaped(read_file(printer_file())), escaped("N\r\nN\r\n"));
  ClosePort();
  EXPECT_FALSE(file_exists(dir_.file("velnortemp.prn")));
  EXPECT_EQ(escaped(read_file(printer_file())), escaped("N\r\nN\r\n"));
}

TEST_F(FilePrinterTest, ExistingPrinterFileKeepsItsContent) {
  // The old bytes must come first in the result: opening may not truncate the file, and the label
  // goes after them.
  write_file(printer_file(), "before\n");
  ASSERT_EQ(OpenPort(printer_name().c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_EQ(escaped(read_file(printer_file())), escaped("before\nN\r\n"));
}

TEST_F(FilePrinterTest, UnopenablePrinterShowsBoxesOnStderr) {
  // The real message boxes: one line each on stderr, the text and its English rendering; with
  // the boxes off nothing at all (and, VELNOR_LOG being unset, no failure line either).
  const std::string boxes =
      "velnor: \xE6\x89\x93\xE5\xBC\x80\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA\xE5\x87\xBA\xE9\x94"
      "\x99\xEF\xBC\x81 (the printer could not be opened)\n"
      "velnor: \xE8\xAF\xB7\xE6\xA3\x80\xE6\x9F\xA5\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA\xE6\x98"
      "\xAF\xE5\x90\xA6\xE5\xAE\x89\xE8\xA3\x85\xE6\xAD\xA3\xE5\xB8\xB8\xEF\xBC\x81 (please check "
      "that "
      "the printer is installed correctly)\n";
  // A failure line would land in the same captured stderr and spoil the exact comparison below.
  ASSERT_EQ(::getenv("VELNOR_LOG"), nullptr);
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // deduce. Null stands for the variable unset, which shows the boxes; off works in lower and
  // upper case.
  for (const char* setting : {static_cast<const char*>(nullptr), "off", "OFF"}) {
    // Three ways to fail: a directory that does not exist, an empty path after file:, and a name
    // of no known form.
    for (const std::string& name : {std::string("file:") + dir_.file("missing/dir/out.prn"),
                                    std::string("file:"), std::string("not a printer name")}) {
      SCOPED_TRACE(name + (setting != nullptr ? std::string(" boxes ") + setting : ""));
      ScopedEnvironment boxes_setting("VELNOR_MESSAGE_BOXES", setting);
      platform::ScopedPlatform real(platform::default_platform());
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(OpenPort(name.c_str()), VLN_E_PRINTER_OPEN_FAILED);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), setting == nullptr ? boxes : "");
      // A failed OpenPort leaves no port open, so the next call is refused with its own not-open
      // code.
      EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
    }
  }
}

TEST_F(FilePrinterTest, ClosePortDeletesAnUnsubmittedSpoolFile) {
  ASSERT_EQ(OpenPort(printer_name().c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ClosePort();
  EXPECT_FALSE(file_exists(dir_.file("velnortemp.prn")));
  // The printer file may be absent or empty, but it may hold no bytes, since the label was never
  // submitted.
  EXPECT_FALSE(file_exists(printer_file()) && !read_file(printer_file()).empty());
}

}  // namespace
}  // namespace velnor::testing
