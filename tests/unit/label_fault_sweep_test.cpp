// A whole label with one write, allocation or file creation failing at a time, each in turn
// until a run goes through untouched: every call returns 0 or one of its own codes, and nothing
// is left open or allocated.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "command_rows.h"

namespace velnor::testing {
namespace {

// Plays the same ten-step label again and again, moving a single injected failure one call further
// along each time. The steps carry on after a failure, so later ones meet whatever state it left,
// such as a port that did not open. The sweep ends with the first run that finishes before its
// failure comes due, and that run's document is then checked at both ends.
class LabelFaultSweepTest : public CommandTest {};

TEST_F(LabelFaultSweepTest, EveryFailureIsReportedAndReleased) {
  const std::string image(3 * 10240 + 5, '\x55');
  struct Step {
    const char* name;
    std::function<int()> call;
    std::set<int> allowed;  // besides 0
  };
  const std::vector<Step> steps = {
      {"OpenPort",
       [] { return OpenPort(FakeSpooler::kPrinterName); },
       {VLN_E_NO_WORK_BUFFER, VLN_E_NO_SECOND_BUFFER}},
      {"ClearBuffer",
       [] { return VLN_ClearBuffer(); },
       {VLN_E_CLEAR_BUFFER_NOT_OPEN, VLN_E_SPOOL_NOT_CREATED, VLN_E_FIRST_COMMAND_FAILED}},
      {"DrawText",
       [] { return VLN_DrawText(1, 2, 0, 3, 1, 1, 'N', "t"); },
       {VLN_E_TEXT_NOT_OPEN, VLN_E_TEXT_APPEND_FAILED}},
      {"FormDownload",
       [] { return VLN_FormDownload("F1"); },
       {VLN_E_FORM_DOWNLOAD_NOT_OPEN, VLN_E_FORM_DOWNLOAD_NO_MEMORY,
        VLN_E_FORM_DOWNLOAD_APPEND_FAILED}},
      {"DrawBinGraphics",
       [&] { return VLN_DrawBinGraphics(0, 0, static_cast<int>(image.size()), 1, image.data()); },
       {VLN_E_BIN_GRAPHICS_NOT_OPEN, VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED,
        VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED}},
      {"FormEnd",
       [] { return VLN_FormEnd(); },
       {VLN_E_FORM_END_NOT_OPEN, VLN_E_FORM_END_APPEND_FAILED}},
      {"DefineCounter",
       [] { return VLN_DefineCounter(1, 3, 'L', "+1", "P"); },
       {VLN_E_COUNTER_NOT_OPEN, VLN_E_COUNTER_APPEND_FAILED}},
      {"ExecForm",
       [] { return VLN_ExecForm("F1"); },
       {VLN_E_EXEC_FORM_NOT_OPEN, VLN_E_EXEC_FORM_NO_MEMORY, VLN_E_EXEC_FORM_APPEND_FAILED}},
      {"FormDel",
       [] { return VLN_FormDel("F1"); },
       {VLN_E_FORM_DEL_NOT_OPEN, VLN_E_FORM_DEL_NO_MEMORY, VLN_E_FORM_DEL_APPEND_FAILED}},
      {"PrintLabel",
       [] { return VLN_PrintLabel(1, 1); },
       {VLN_E_PRINT_LABEL_NOT_OPEN, VLN_E_NO_JOB_MEMORY, VLN_E_SPOOL_UNREADABLE}},
  };
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE("failing call " + std::to_string(sweep.n()));
    fake_.faults().only({Call::kWrite, Call::kAllocate, Call::kCreate});
    sweep.arm();
    for (const Step& step : steps) {
      const int result = step.call();
      EXPECT_TRUE(result == 0 || step.allowed.count(result) == 1)
          << step.name << " returned " << result;
    }
    sweep.disarm();
    ClosePort();
    expect_nothing_left_open();
  }
  // The last run had nothing injected: the whole label was submitted.
  ASSERT_FALSE(submitted_documents().empty());
  const std::string& last = submitted_documents().back().bytes;
  EXPECT_EQ(escaped(last.substr(0, 20)), escaped("N\r\nT1,2,0,3,1,1,N,\"t"));
  EXPECT_EQ(escaped(last.substr(last.size() - 6)), escaped("W1,1\r\n"));
}

}  // namespace
}  // namespace velnor::testing
