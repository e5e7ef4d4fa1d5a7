// Every command function against a closed port and against a spool file that takes nothing:
// the not-open code is returned and never stored, the append-failure code is stored.
#include <functional>
#include <string>
#include <vector>

#include "command_rows.h"

namespace velnor::testing {
namespace {

struct Entry {
  const char* name;
  std::function<int()> call;  // valid arguments: the call appends a line
  int not_open;
  int append_failure;
};

const std::vector<Entry>& catalogue() {
  static const std::vector<Entry> entries = {
      {"DrawText", [] { return VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "x"); }, -3215, -3002},
      {"DrawBarcode", [] { return VLN_DrawBarcode(1, 2, 0, "1", 2, 4, 50, 'N', "1"); }, -3208,
       -3008},
      {"DrawLineXor", [] { return VLN_DrawLineXor(1, 2, 3, 4); }, -3212, -3043},
      {"DrawLineOr", [] { return VLN_DrawLineOr(1, 2, 3, 4); }, -3211, -3044},
      {"DrawDiagonal", [] { return VLN_DrawDiagonal(1, 2, 3, 4, 5); }, -3210, -3045},
      {"DrawWhiteLine", [] { return VLN_DrawWhiteLine(1, 2, 3, 4); }, -3217, -3046},
      {"DrawRectangle", [] { return VLN_DrawRectangle(1, 2, 3, 4, 5); }, -3214, -3065},
      // No image bytes: the header is the one append that can fail.
      {"DrawBinGraphics", [] { return VLN_DrawBinGraphics(0, 0, 0, 0, nullptr); }, -3209, -3038},
      {"SetLabelHeight", [] { return VLN_SetLabelHeight(100, 24); }, -3241, -3054},
      {"SetLabelWidth", [] { return VLN_SetLabelWidth(400); }, -3242, -3055},
      {"SetCoordinateOrigin", [] { return VLN_SetCoordinateOrigin(1, 2); }, -3238, -3056},
      {"SetPrintSpeed", [] { return VLN_SetPrintSpeed(3); }, -3244, -3057},
      {"SetDarkness", [] { return VLN_SetDarkness(8); }, -3239, -3012},
      {"SetDirection", [] { return VLN_SetDirection('T'); }, -3240, -3068},
      {"SetPrinterState", [] { return VLN_SetPrinterState('D'); }, -3243, -3048},
      {"EnableFlASH", [] { return VLN_EnableFlASH(); }, -3221, -3070},
      {"DisableFLASH", [] { return VLN_DisableFLASH(); }, -3206, -3071},
      {"EnableBackFeed", [] { return VLN_EnableBackFeed(5); }, -3219, -3042},
      {"DisableBackFeed", [] { return VLN_DisableBackFeed(); }, -3204, -3041},
      {"EnableErrorReport", [] { return VLN_EnableErrorReport(); }, -3220, -3061},
      {"DisableErrorReport", [] { return VLN_DisableErrorReport(); }, -3205, -3060},
      {"CutPage", [] { return VLN_CutPage(1); }, -3250, -3101},
      {"CutPageTmp", [] { return VLN_CutPageTmp(1); }, -3250, -3101},
      {"PrintConfigunation", [] { return VLN_PrintConfigunation(); }, -3231, -3059},
      {"Download", [] { return VLN_Download(); }, -3207, -3072},
      {"Reset", [] { return VLN_Reset(); }, -3237, -3073},
      {"FeedBack", [] { return VLN_FeedBack(); }, -3200, -3074},
      {"SoftFontList", [] { return VLN_SoftFontList(); }, -3246, -3014},
      {"SoftFontDel", [] { return VLN_SoftFontDel('B'); }, -3245, -3016},
      {"GetInfo", [] { return VLN_GetInfo(); }, -3227, -3001},
      {"PrintLabelAuto", [] { return VLN_PrintLabelAuto(1, 1); }, -3235, -3052},
      {"FormDownload", [] { return VLN_FormDownload("F"); }, -3224, -3027},
      {"FormEnd", [] { return VLN_FormEnd(); }, -3225, -3017},
      {"FormList", [] { return VLN_FormList(); }, -3226, -3018},
      {"FormDel", [] { return VLN_FormDel("F"); }, -3223, -3021},
      {"ExecForm", [] { return VLN_ExecForm("F"); }, -3222, -3024},
      {"DefineCounter", [] { return VLN_DefineCounter(1, 4, 'L', "+1", "N"); }, -3202, -3010},
      {"DefineVariable", [] { return VLN_DefineVariable(1, 4, 'L', "N"); }, -3203, -3062},
  };
  return entries;
}

class CommandCatalogueTest : public CommandTest {
 protected:
  // Every entry returns its not-open code, appends nothing and leaves the cell at cell.
  void expect_not_open(int cell) {
    const std::string before = spool_bytes();
    for (const Entry& entry : catalogue()) {
      SCOPED_TRACE(entry.name);
      EXPECT_EQ(entry.call(), entry.not_open);
      EXPECT_EQ(GetErrState(), cell);
    }
    EXPECT_EQ(escaped(spool_bytes()), escaped(before));
  }
};

TEST_F(CommandCatalogueTest, ClosedPortReturnsNotOpenCodeUnstored) {
  // A fresh process, then a port that was open and closed again.
  EXPECT_EQ(GetErrState(), 0);
  expect_not_open(0);
  open_label();
  ClosePort();
  expect_not_open(-1);
}

TEST_F(CommandCatalogueTest, PrinterHandleWithoutWorkBufferCountsAsNotOpen) {
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  store_sentinel();
  expect_not_open(kSentinel);
  EXPECT_EQ(VLN_PrintLabel(1, 1), -3234);
  EXPECT_TRUE(submitted_documents().empty());
}

TEST_F(CommandCatalogueTest, FailedAppendStoresAppendFailureCode) {
  open_label();
  for (const Entry& entry : catalogue()) {
    SCOPED_TRACE(entry.name);
    store_sentinel();
    fake_.faults().only({Call::kWrite});
    fake_.faults().fail_next();
    EXPECT_EQ(entry.call(), entry.append_failure);
    EXPECT_EQ(GetErrState(), entry.append_failure);
    EXPECT_TRUE(fake_.faults().injected());
  }
}

TEST_F(CommandCatalogueTest, NoSpoolFileBeforeClearBufferIsAnAppendFailure) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  for (const Entry& entry : catalogue()) {
    SCOPED_TRACE(entry.name);
    store_sentinel();
    EXPECT_EQ(entry.call(), entry.append_failure);
    EXPECT_EQ(GetErrState(), entry.append_failure);
  }
}

TEST_F(CommandCatalogueTest, RefusalLeavesLastErrorUntilTheNextFailure) {
  open_label();
  EXPECT_EQ(VLN_DrawText(0, 0, 4, 'A', 1, 1, 'N', "x"), -3003);
  EXPECT_EQ(VLN_SetDarkness(8), 0);
  EXPECT_EQ(GetErrState(), -3003);
  // The second command's text starts afresh: nothing of the first is carried over.
  mark();
  EXPECT_EQ(VLN_DrawText(10, 20, 0, 'A', 1, 1, 'N', "long text here"), 0);
  EXPECT_EQ(VLN_SetDarkness(8), 0);
  EXPECT_EQ(escaped(appended()), escaped("T10,20,0,A,1,1,N,\"long text here\"\r\nH8\r\n"));
}

}  // namespace
}  // namespace velnor::testing
