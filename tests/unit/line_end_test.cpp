// No text a host passes may add a command: every text argument that goes into a command line
// is refused with its function's check code when it holds a CR or LF, and every name also when
// it holds a double quote; the refusal is stored and appends nothing. Quotes and backslashes in
// other text stay as they are.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// Feeds the same set of bad strings through each text argument in a table and expects that
// argument's own refusal code, both returned and stored, with no bytes added to the spool file.
// The table holds the calls as functions of one string, with the other arguments fixed to valid
// values, so a refusal can be traced to the string under test. A last call per argument uses an
// acceptable string and must return 0, which shows that the fixed values are not what was refused.
class LineEndTest : public PortTest {
 protected:
  // One text argument of one function; a function with two such arguments, like VLN_DrawBarcode,
  // has two entries.
  struct Argument {
    const char* what;
    std::function<int(const char*)> call;
    int code;
    // Names must also refuse a double quote; other text may contain it.
    bool is_name;
  };

  std::vector<Argument> arguments() {
    // A local copy, so that the lambda can capture the path by value and does not depend on the
    // fixture object.
    const std::string file = graphic_;
    return {
        {"VLN_DrawText text",
         [](const char* t) { return VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', t); }, VLN_E_TEXT_REFUSED,
         false},
        {"VLN_DrawBarcode type",
         [](const char* t) { return VLN_DrawBarcode(1, 2, 0, t, 2, 4, 50, 'N', "12"); },
         VLN_E_BARCODE_REFUSED, false},
        {"VLN_DrawBarcode data",
         [](const char* t) { return VLN_DrawBarcode(1, 2, 0, "1", 2, 4, 50, 'N', t); },
         VLN_E_BARCODE_REFUSED, false},
        {"VLN_DrawBar2D_Pdf417 data",
         [](const char* t) {
           return VLN_DrawBar2D_Pdf417(1, 2, 400, 300, 5, 0, 2, 6, 0, 0, 0, 0, t);
         },
         VLN_E_PDF417_REFUSED, false},
        {"VLN_DefineCounter step",
         [](const char* t) { return VLN_DefineCounter(2, 5, 'R', t, "Count"); },
         VLN_E_COUNTER_REFUSED, false},
        {"VLN_DefineCounter prompt",
         [](const char* t) { return VLN_DefineCounter(2, 5, 'R', "+1", t); }, VLN_E_COUNTER_REFUSED,
         false},
        {"VLN_DefineVariable prompt",
         [](const char* t) { return VLN_DefineVariable(7, 20, 'L', t); },
         VLN_E_VARIABLE_PROMPT_REFUSED, false},
        {"VLN_FormDownload name", [](const char* t) { return VLN_FormDownload(t); },
         VLN_E_FORM_DOWNLOAD_NAME_REFUSED, true},
        {"VLN_FormDel name", [](const char* t) { return VLN_FormDel(t); },
         VLN_E_FORM_DEL_NAME_REFUSED, true},
        {"VLN_ExecForm name", [](const char* t) { return VLN_ExecForm(t); },
         VLN_E_EXEC_FORM_NAME_REFUSED, true},
        {"VLN_DrawPcxGraphics name", [](const char* t) { return VLN_DrawPcxGraphics(1, 2, t); },
         VLN_E_PCX_DRAW_NAME_REFUSED, true},
        {"VLN_PcxGraphicsDel name", [](const char* t) { return VLN_PcxGraphicsDel(t); },
         VLN_E_PCX_DEL_NAME_REFUSED, true},
        {"VLN_PcxGraphicsDownload name",
         [file](const char* t) { return VLN_PcxGraphicsDownload(t, file.c_str()); },
         VLN_E_PCX_DOWNLOAD_NAME_REFUSED, true},
        {"VLN_DrawTextTrueTypeW graphic name",
         [](const char* t) {
           // Shares its code with VLN_PcxGraphicsDownload, so a new code there has to be changed
           // here as well.
           return VLN_DrawTextTrueTypeW(1, 2, -40, 0, "Arial", 1, 400, 0, 0, 0, t, "Hi");
         },
         VLN_E_PCX_DOWNLOAD_NAME_REFUSED, true},
    };
  }

  void SetUp() override {
    PortTest::SetUp();
    // The accepted download at the end of the test needs a file that exists.
    graphic_ = dir_.file("g.pcx");
    write_file(graphic_, "PCX");
    fake_.text().add_device("VELNOR M-4200");
    open_label();
  }

  std::string graphic_;
};

TEST_F(LineEndTest, LineEndsAndQuotesInNamesAreRefusedAndAppendNothing) {
  std::vector<std::string> line_ends;
  // Three line ends in three positions give nine strings; for "\n" they are "\nAB", "A\nB" and
  // "AB\n". Names get three more with a quote, twelve in all.
  for (const char* end : {"\r", "\n", "\r\n"}) {
    const std::string e = end;
    line_ends.insert(line_ends.end(), {e + "AB", "A" + e + "B", "AB" + e});
  }
  for (const Argument& argument : arguments()) {
    std::vector<std::string> refused = line_ends;
    if (argument.is_name) refused.insert(refused.end(), {"\"AB", "A\"B", "AB\""});
    for (const std::string& value : refused) {
      SCOPED_TRACE(std::string(argument.what) + " " + escaped(value));
      // Without a fresh marker the code stored for the previous string could pass for this one's.
      port::store(-77);
      mark();
      EXPECT_EQ(argument.call(value.c_str()), argument.code);
      EXPECT_EQ(GetErrState(), argument.code);
      EXPECT_EQ(escaped(appended()), escaped(""));
    }
    // The same argument without the line end is taken.
    SCOPED_TRACE(argument.what);
    // A name is tried with a backslash only, since its quote was refused above; other text carries
    // both a quote and a backslash.
    EXPECT_EQ(argument.call(argument.is_name ? "A\\B" : "A\"B\\"), 0);
  }
}

// Here the host passes a path and the graphic's name is taken from it, so the bad character
// arrives indirectly. The call answers with its own failure code, not with the download's name
// code.
TEST_F(LineEndTest, NameFromAPcxPathIsRefusedWithALineEndOrQuote) {
  for (const char* path : {"a\r.pcx", "a\n.pcx", "a\".pcx"}) {
    SCOPED_TRACE(escaped(path));
    mark();
    EXPECT_EQ(VLN_PrintPCX(0, 0, path), VLN_E_PRINT_PCX_FAILED);
    EXPECT_EQ(GetErrState(), VLN_E_PRINT_PCX_FAILED);
    EXPECT_EQ(escaped(appended()), escaped(""));
  }
}

}  // namespace
}  // namespace velnor::testing
