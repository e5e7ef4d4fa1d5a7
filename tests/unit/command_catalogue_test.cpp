// Every command function against a closed port and against a spool file that takes nothing:
// the not-open code is returned and never stored, the append-failure code is stored.
#include "support/command_catalogue.h"

#include <functional>
#include <string>
#include <vector>

#include "command_rows.h"

namespace velnor::testing {
namespace {

class CommandCatalogueTest : public CommandTest {
 protected:
  // Every entry returns its not-open code, appends nothing and leaves the cell at cell.
  void expect_not_open(int cell) {
    const std::string before = spool_bytes();
    for (const CatalogueEntry& entry : command_catalogue()) {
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
  // With no port opened yet, the cell must still read 0 after the whole table has run.
  expect_not_open(0);
  open_label();
  ClosePort();
  // Opening the label and closing the port leave the cell at -1, not 0, so the second pass needs a
  // different expected value. The calls must keep that -1 just as they kept the 0.
  expect_not_open(-1);
}

TEST_F(CommandCatalogueTest, PrinterHandleWithoutWorkBufferCountsAsNotOpen) {
  // Success is a nonzero result here, the reverse of OpenPort, which returns 0. The assertion ends
  // the test on failure, since without the handle the rest would only repeat the closed-port case.
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  // Stored after the open, so the result does not depend on what the open left in the cell.
  store_sentinel();
  expect_not_open(kSentinel);
  // VLN_PrintLabel has no row in the catalogue, so its not-open code is checked separately. The
  // next check confirms that the attempt submitted no document.
  EXPECT_EQ(VLN_PrintLabel(1, 1), VLN_E_PRINT_LABEL_NOT_OPEN);
  EXPECT_TRUE(submitted_documents().empty());
}

TEST_F(CommandCatalogueTest, FailedAppendStoresAppendFailureCode) {
  open_label();
  for (const CatalogueEntry& entry : command_catalogue()) {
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
  for (const CatalogueEntry& entry : command_catalogue()) {
    SCOPED_TRACE(entry.name);
    store_sentinel();
    EXPECT_EQ(entry.call(), entry.append_failure);
    EXPECT_EQ(GetErrState(), entry.append_failure);
  }
}

TEST_F(CommandCatalogueTest, RefusalLeavesLastErrorUntilTheNextFailure) {
  open_label();
  // The third argument is 4 where the accepted calls pass 0, and that is enough for a refusal.
  EXPECT_EQ(VLN_DrawText(0, 0, 4, 'A', 1, 1, 'N', "x"), VLN_E_TEXT_REFUSED);
  EXPECT_EQ(VLN_SetDarkness(8), 0);
  // The successful VLN_SetDarkness call in between returned 0 but did not reset the cell, so a
  // caller who reads it after a success may see an older failure.
  EXPECT_EQ(GetErrState(), VLN_E_TEXT_REFUSED);
  // The second command's text starts afresh: nothing of the first is carried over.
  mark();
  // The long command comes first on purpose: if its text were still in place, the remainder would
  // show up after the short H8 line.
  EXPECT_EQ(VLN_DrawText(10, 20, 0, 'A', 1, 1, 'N', "long text here"), 0);
  EXPECT_EQ(VLN_SetDarkness(8), 0);
  EXPECT_EQ(escaped(appended()), escaped("T10,20,0,A,1,1,N,\"long text here\"\r\nH8\r\n"));
}

}  // namespace
}  // namespace velnor::testing
