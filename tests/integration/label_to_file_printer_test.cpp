// A whole label on the real platform: OpenPort on a file printer, the commands, VLN_PrintLabel,
// and the file then holds exactly the label's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

class LabelToFilePrinterTest : public RealPortTest {};

TEST_F(LabelToFilePrinterTest, WholeLabelReachesThePrinterByteForByte) {
  const std::string printer_file = dir_.file("printer.out");
  const std::string printer = "file:" + printer_file;
  const unsigned char image[4] = {0x00, 0xFF, '\r', '\n'};

  ASSERT_EQ(OpenPort(printer.c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(VLN_SetLabelHeight(400, 24), 0);
  EXPECT_EQ(VLN_SetLabelWidth(800), 0);
  EXPECT_EQ(VLN_SetDarkness(10), 0);
  EXPECT_EQ(VLN_DrawText(50, 40, 0, 3, 1, 1, 'N', "SHIP TO"), 0);
  EXPECT_EQ(VLN_DrawText(50, 80, 0, 'A', 2, 2, 'R', "Velnor"), 0);
  EXPECT_EQ(VLN_DrawBarcode(50, 140, 0, "1", 2, 4, 80, 'B', "0012345678"), 0);
  EXPECT_EQ(VLN_DrawBar2D_Pdf417(450, 140, 300, 200, 2, 0, 2, 6, 0, 0, 0, 0, "PDF\"417"), 0);
  EXPECT_EQ(VLN_DrawRectangle(20, 20, 3, 780, 380), 0);
  EXPECT_EQ(VLN_DrawLineOr(20, 120, 760, 2), 0);
  EXPECT_EQ(VLN_DrawBinGraphics(600, 40, 2, 2, image), 0);
  EXPECT_EQ(VLN_DefineCounter(0, 4, 'R', "+1", "Box"), 0);
  EXPECT_EQ(VLN_PrintLabel(1, 2), 0);
  EXPECT_EQ(GetErrState(), 0);
  ClosePort();

  const std::string expected =
      "N\r\n"
      "Q400,24\r\n"
      "q800\r\n"
      "H10\r\n"
      "T50,40,0,3,1,1,N,\"SHIP TO\"\r\n"
      "T50,80,0,A,2,2,R,\"Velnor\"\r\n"
      "B50,140,0,1,2,4,80,B,\"0012345678\"\r\n"
      "b450,140,P,300,200,s2,c0,x2,y6,r0,l0,t0,o0,\"PDF\"417\"\r\n"
      "X20,20,3,780,380\r\n"
      "LE20,120,760,2\r\n"
      "GW600,40,2,2" +
      std::string("\x00\xFF\r\n", 4) +
      "C0,4,R,+1\r\n,\"Box\"\r\n\r\n"
      "W1,2\r\n";
  EXPECT_EQ(escaped(read_file(printer_file)), escaped(expected));
  EXPECT_FALSE(file_exists(dir_.file("velnortemp.prn")));
}

// Between two labels the spool file is deleted, replaced, emptied or given a second name from
// outside: the library sees what is at the path, as if it had opened it afresh, and another name
// of the old file keeps what it held.
TEST_F(LabelToFilePrinterTest, SpoolFileChangedFromOutsideBetweenLabels) {
  const std::string printer_file = dir_.file("printer.out");
  const std::string spool = spool_path();
  const std::string other = dir_.file("other.prn");
  struct Row {
    const char* name;
    std::function<void()> change;
    int repeat;               // VLN_WritePrinter again after the change
    std::string other_holds;  // what other.prn holds after the next label, if it exists
  };
  const Row rows[] = {
      {"deleted", [&] { ::unlink(spool.c_str()); }, VLN_E_SPOOL_UNREADABLE, ""},
      {"replaced",
       [&] {
         write_file(other, "N\r\nX\r\n");
         ::rename(other.c_str(), spool.c_str());
       },
       VLN_E_SPOOL_UNREADABLE, ""},
      {"emptied in place", [&] { ::truncate(spool.c_str(), 0); }, VLN_E_SPOOL_UNREADABLE, ""},
      {"hard-linked", [&] { ::link(spool.c_str(), other.c_str()); }, 0, "N\r\nA1\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::unlink(other.c_str());
    ::unlink(printer_file.c_str());
    ASSERT_EQ(OpenPort(("file:" + printer_file).c_str()), 0);
    ASSERT_EQ(print_label("A1\r\n"), 0);
    row.change();
    EXPECT_EQ(VLN_WritePrinter(), row.repeat);
    ASSERT_EQ(print_label("B22\r\n"), 0);
    EXPECT_EQ(escaped(read_file(spool)), escaped("N\r\nB22\r\n"));
    const std::string first = "N\r\nA1\r\n";
    const std::string repeated = row.repeat == 0 ? first : "";
    EXPECT_EQ(escaped(read_file(printer_file)), escaped(first + repeated + "N\r\nB22\r\n"));
    if (!row.other_holds.empty()) {
      EXPECT_EQ(escaped(read_file(other)), escaped(row.other_holds));
    }
    ClosePort();
    EXPECT_FALSE(file_exists(spool));
  }
}

}  // namespace
}  // namespace velnor::testing
