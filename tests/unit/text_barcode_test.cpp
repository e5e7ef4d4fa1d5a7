// Text, barcode and PDF417 lines: exact bytes, codes and the last-error cell.
#include <string>

#include "command_rows.h"

namespace velnor::testing {
namespace {

// Adds nothing to CommandTest; TEST_F takes the suite's name from this class.
class TextBarcodeTest : public CommandTest {};

// Fixes the position at 50,100, so the lines expected from it begin with T50,100. The font comes
// first here but after the rotation in VLN_DrawText and in the line. Fonts 1 to 5 are passed as
// the numeric value, not as the digit character: 3 is accepted and written as "3", whereas '3' is
// refused.
int text(char font, int rotation, int horizontal, int vertical, char reverse, const char* s) {
  return VLN_DrawText(50, 100, rotation, font, horizontal, vertical, reverse, s);
}

// The rows set out the accepted ranges: rotation 0 to 3, both multipliers 1 to 24, reverse N or R,
// and as font 1 to 5, A to Z or a lone lower-case a. 'b' and '[' sit just outside the letter
// ranges. The byte 0xC1 is -63 or 193 depending on whether char is signed, and has to be refused
// either way. Coordinates have no range check, down to the lowest int.
TEST_F(TextBarcodeTest, DrawText) {
  // The longest text accepted; t96 is one character over. The quotes round the text in the line do
  // not count towards the limit.
  const std::string t95(95, 't');
  const std::string t96(96, 't');
  // clang-format off
  expect_rows({
      accepted("numeric font 3", [] { return text(3, 0, 1, 1, 'N', "ABC"); },
               "T50,100,0,3,1,1,N,\"ABC\"\r\n"),
      accepted("numeric fonts 1 and 5 are digits",
               [] { return text(1, 1, 2, 3, 'R', "a") + text(5, 2, 1, 1, 'N', "b"); },
               "T50,100,1,1,2,3,R,\"a\"\r\nT50,100,2,5,1,1,N,\"b\"\r\n"),
      accepted("letter font A", [] { return text('A', 0, 1, 1, 'N', "ABC"); },
               "T50,100,0,A,1,1,N,\"ABC\"\r\n"),
      accepted("letter fonts Z and a",
               [] { return text('Z', 3, 24, 24, 'R', "z") + text('a', 0, 1, 1, 'N', "a"); },
               "T50,100,3,Z,24,24,R,\"z\"\r\nT50,100,0,a,1,1,N,\"a\"\r\n"),
      accepted("empty text", [] { return text('A', 0, 1, 1, 'N', ""); },
               "T50,100,0,A,1,1,N,\"\"\r\n"),
      accepted("quote, comma and backslash unescaped",
               [] { return text('A', 0, 1, 1, 'N', "A\"B,\\\""); },
               "T50,100,0,A,1,1,N,\"A\"B,\\\"\"\r\n"),
      accepted("negative coordinates",
               [] { return VLN_DrawText(-5, -2147483647 - 1, 0, 'B', 1, 1, 'N', "n"); },
               "T-5,-2147483648,0,B,1,1,N,\"n\"\r\n"),
      accepted("95 characters", [&] { return text('A', 0, 1, 1, 'N', t95.c_str()); },
               "T50,100,0,A,1,1,N,\"" + t95 + "\"\r\n"),
      refused("96 characters", [&] { return text('A', 0, 1, 1, 'N', t96.c_str()); }, VLN_E_TEXT_REFUSED),
      refused("null text", [] { return text('A', 0, 1, 1, 'N', nullptr); }, VLN_E_TEXT_REFUSED),
      refused("rotation 4", [] { return text('A', 4, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("rotation -1", [] { return text('A', -1, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font 0", [] { return text(0, 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font 6", [] { return text(6, 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font digit 3", [] { return text('3', 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font b", [] { return text('b', 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font [", [] { return text('[', 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("font byte 0xC1", [] { return text('\xC1', 0, 1, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("horizontal 0", [] { return text('A', 0, 0, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("horizontal 25", [] { return text('A', 0, 25, 1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("vertical -1", [] { return text('A', 0, 1, -1, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("vertical 25", [] { return text('A', 0, 1, 25, 'N', "x"); }, VLN_E_TEXT_REFUSED),
      refused("reverse n", [] { return text('A', 0, 1, 1, 'n', "x"); }, VLN_E_TEXT_REFUSED),
      refused("reverse 0", [] { return text('A', 0, 1, 1, '\0', "x"); }, VLN_E_TEXT_REFUSED),
  });
  // clang-format on
}

// Fixes all but the type, the readable flag and the data. Rows that vary the rotation or the other
// numbers call VLN_DrawBarcode themselves.
int barcode(const char* type, char readable, const char* data) {
  return VLN_DrawBarcode(10, 20, 0, type, 2, 4, 50, readable, data);
}

// Only the rotation, the readable flag (B or N), the data length and the pointers lead to a
// refusal here; a negative or zero number among the others is written as passed. The type goes
// into the line unquoted, so a type with a comma, such as "E30, x", adds a field to it, and an
// empty type leaves two commas side by side.
TEST_F(TextBarcodeTest, DrawBarcode) {
  const std::string d95(95, '9');
  const std::string d96(96, '9');
  // The line is 20 bytes plus the type for empty data: 10219 bytes of type fill the buffer.
  const std::string fits(10219, 'T');
  // With the 20 fixed bytes this makes a line of 10240 bytes, which is refused, while the 10239
  // bytes that the shorter type gives are the longest line accepted.
  const std::string too_long(10220, 'T');
  // clang-format off
  expect_rows({
      accepted("type 1, readable B", [] { return barcode("1", 'B', "12345"); },
               "B10,20,0,1,2,4,50,B,\"12345\"\r\n"),
      accepted("readable N, rotation 3, negatives",
               [] { return VLN_DrawBarcode(-1, -2, 3, "3", -4, 0, 7, 'N', "A"); },
               "B-1,-2,3,3,-4,0,7,N,\"A\"\r\n"),
      accepted("type with commas and spaces written as passed",
               [] { return barcode("E30, x", 'N', "1"); }, "B10,20,0,E30, x,2,4,50,N,\"1\"\r\n"),
      accepted("empty type and data", [] { return barcode("", 'N', ""); },
               "B10,20,0,,2,4,50,N,\"\"\r\n"),
      accepted("95 characters of data", [&] { return barcode("1", 'N', d95.c_str()); },
               "B10,20,0,1,2,4,50,N,\"" + d95 + "\"\r\n"),
      accepted("longest type that fits the work buffer",
               [&] { return VLN_DrawBarcode(0, 0, 0, fits.c_str(), 0, 0, 0, 'N', ""); },
               "B0,0,0," + fits + ",0,0,0,N,\"\"\r\n"),
      refused("one byte of type more",
              [&] { return VLN_DrawBarcode(0, 0, 0, too_long.c_str(), 0, 0, 0, 'N', ""); },
              VLN_E_BARCODE_REFUSED),
      refused("96 characters of data", [&] { return barcode("1", 'N', d96.c_str()); }, VLN_E_BARCODE_REFUSED),
      refused("null data", [] { return barcode("1", 'N', nullptr); }, VLN_E_BARCODE_REFUSED),
      refused("null type", [] { return barcode(nullptr, 'N', "1"); }, VLN_E_BARCODE_REFUSED),
      refused("readable b", [] { return barcode("1", 'b', "1"); }, VLN_E_BARCODE_REFUSED),
      refused("readable 0", [] { return barcode("1", '\0', "1"); }, VLN_E_BARCODE_REFUSED),
      refused("rotation 4",
              [] { return VLN_DrawBarcode(10, 20, 4, "1", 2, 4, 50, 'N', "1"); }, VLN_E_BARCODE_REFUSED),
      refused("rotation -1",
              [] { return VLN_DrawBarcode(10, 20, -1, "1", 2, 4, 50, 'N', "1"); }, VLN_E_BARCODE_REFUSED),
  });
  // clang-format on
}

// One symbol with valid defaults, so that a row need name only what it changes. The defaults have
// to agree with head in DrawBar2DPdf417, which spells out the same values as s5,c0,x2,y6,t0,o0.
struct Pdf417 {
  int level = 5, compression = 0, module_width = 2, module_height = 6, truncation = 0,
      orientation = 0;
  // Borrowed, not copied: the string has to live until draw() has run.
  const char* data = "DATA";
  int draw() const {
    // Position, size and the two zeros, written as r0 and l0, are fixed here. A row that needs
    // other values for them has to call VLN_DrawBar2D_Pdf417 directly.
    return VLN_DrawBar2D_Pdf417(10, 20, 400, 300, level, compression, module_width, module_height,
                                0, 0, truncation, orientation, data);
  }
};

// Turns a change to the defaults into a call for the row table. The change is applied to a new
// symbol on each call, so no row affects another. It is captured by value, but whatever it holds
// by reference, such as d2710, must still exist when the row runs.
template <typename Change>
std::function<int()> pdf417(Change change) {
  return [change] {
    Pdf417 symbol;
    change(symbol);
    return symbol.draw();
  };
}

// The rows set out the accepted ranges: level 0 to 8, compression and truncation 0 or 1, module
// width 0 to 8, module height 4 to 99, orientation 0 to 3 and at most 2710 bytes of data. Negative
// positions and sizes are accepted.
TEST_F(TextBarcodeTest, DrawBar2DPdf417) {
  const std::string head = "b10,20,P,400,300,s5,c0,x2,y6,r0,l0,t0,o0,\"";
  // Guards the fixed part of the line: with 42 bytes here and the closing quote and line end, the
  // longest accepted symbol makes a line of 42 + 2710 + 3 = 2755 bytes.
  ASSERT_EQ(head.size(), 42u);
  const std::string d2710(2710, 'p');
  const std::string d2711(2711, 'p');
  // clang-format off
  expect_rows({
      accepted("the sample symbol", pdf417([](Pdf417&) {}), head + "DATA\"\r\n"),
      accepted("every parameter at its upper bound", [] {
        return VLN_DrawBar2D_Pdf417(-1, -2, -3, -4, 8, 1, 8, 99, 30, 90, 1, 3, "x");
      }, "b-1,-2,P,-3,-4,s8,c1,x8,y99,r30,l90,t1,o3,\"x\"\r\n"),
      accepted("lower bounds", pdf417([](Pdf417& p) {
                 // Only these three need lowering; compression, truncation and orientation are 0
                 // by default.
                 p.level = 0;
                 p.module_width = 0;
                 p.module_height = 4;
               }),
               "b10,20,P,400,300,s0,c0,x0,y4,r0,l0,t0,o0,\"DATA\"\r\n"),
      accepted("empty data", pdf417([](Pdf417& p) { p.data = ""; }), head + "\"\r\n"),
      accepted("quote and backslash unchanged", pdf417([](Pdf417& p) { p.data = "a\"b\\c"; }),
               head + "a\"b\\c\"\r\n"),
      accepted("2710 bytes", pdf417([&](Pdf417& p) { p.data = d2710.c_str(); }),
               head + d2710 + "\"\r\n"),
      refused("2711 bytes", pdf417([&](Pdf417& p) { p.data = d2711.c_str(); }), VLN_E_PDF417_REFUSED),
      refused("null data", pdf417([](Pdf417& p) { p.data = nullptr; }), VLN_E_PDF417_REFUSED),
      refused("compression 2", pdf417([](Pdf417& p) { p.compression = 2; }), VLN_E_PDF417_REFUSED),
      refused("compression -1", pdf417([](Pdf417& p) { p.compression = -1; }), VLN_E_PDF417_REFUSED),
      refused("orientation 4", pdf417([](Pdf417& p) { p.orientation = 4; }), VLN_E_PDF417_REFUSED),
      refused("module width 9", pdf417([](Pdf417& p) { p.module_width = 9; }), VLN_E_PDF417_REFUSED),
      refused("module width -1", pdf417([](Pdf417& p) { p.module_width = -1; }), VLN_E_PDF417_REFUSED),
      refused("module height 3", pdf417([](Pdf417& p) { p.module_height = 3; }), VLN_E_PDF417_REFUSED),
      refused("module height 100", pdf417([](Pdf417& p) { p.module_height = 100; }), VLN_E_PDF417_REFUSED),
      refused("level 9", pdf417([](Pdf417& p) { p.level = 9; }), VLN_E_PDF417_REFUSED),
      refused("level -1", pdf417([](Pdf417& p) { p.level = -1; }), VLN_E_PDF417_REFUSED),
      refused("truncation 2", pdf417([](Pdf417& p) { p.truncation = 2; }), VLN_E_PDF417_REFUSED),
  });
  // clang-format on
}

// Takes the port through four states in turn: never opened, opening failed, closed, and printer
// handle only. The order matters, because each step starts from the buffers and the error cell
// that the one before left behind.
TEST_F(TextBarcodeTest, Pdf417RunsWithoutNotOpenTestButNeedsTheWorkBuffer) {
  const auto draw = [] { return Pdf417{}.draw(); };
  // No work buffer: nothing formatted or appended, VLN_E_PDF417_REFUSED returned and not stored.
  store_sentinel();
  EXPECT_EQ(draw(), VLN_E_PDF417_REFUSED);
  EXPECT_EQ(GetErrState(), kSentinel);

  // Buffers left by an opening that failed: the port is not open, the symbol is formatted, and
  // its append fails for want of a spool file.
  EXPECT_EQ(OpenPort("no such printer"), VLN_E_PRINTER_OPEN_FAILED);
  // The contrast with the next line: in the same state the text command stops at its not-open
  // check, while the symbol gets as far as the append. The code it then returns and stores is the
  // barcode's append code, not one of its own.
  EXPECT_EQ(VLN_DrawText(0, 0, 0, 'A', 1, 1, 'N', "x"), VLN_E_TEXT_NOT_OPEN);
  EXPECT_EQ(draw(), VLN_E_BARCODE_APPEND_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_BARCODE_APPEND_FAILED);

  // Releases the buffers, so the symbol is refused once more. The VLN_E_PORT_CLOSED found in the
  // cell comes from this call, as the refusal itself stores nothing.
  ClosePort();
  EXPECT_EQ(draw(), VLN_E_PDF417_REFUSED);
  EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);

  // A printer handle without buffers is no work buffer either.
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  // The work buffer decides, not the handle: the printer is open, yet the draw is refused and the
  // cell still holds the code from ClosePort.
  EXPECT_EQ(draw(), VLN_E_PDF417_REFUSED);
  EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);
  // None of the four states may create a spool file, not even the one in which the symbol was
  // formatted.
  EXPECT_FALSE(file_exists(spool_path()));
}

}  // namespace
}  // namespace velnor::testing
