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

class LabelFaultSweepTest : public CommandTest {};

TEST_F(LabelFaultSweepTest, EveryFailureIsReportedAndReleased) {
  const std::string image(3 * 10240 + 5, '\x55');
  struct Step {
    const char* name;
    std::function<int()> call;
    std::set<int> allowed;  // besides 0
  };
  const std::vector<Step> steps = {
      {"OpenPort", [] { return OpenPort(FakeSpooler::kPrinterName); }, {-1019, -1021}},
      {"ClearBuffer", [] { return VLN_ClearBuffer(); }, {-3201, -2899, -3047}},
      {"DrawText", [] { return VLN_DrawText(1, 2, 0, 3, 1, 1, 'N', "t"); }, {-3215, -3002}},
      {"FormDownload", [] { return VLN_FormDownload("F1"); }, {-3224, -3025, -3027}},
      {"DrawBinGraphics",
       [&] { return VLN_DrawBinGraphics(0, 0, static_cast<int>(image.size()), 1, image.data()); },
       {-3209, -3038, -3039}},
      {"FormEnd", [] { return VLN_FormEnd(); }, {-3225, -3017}},
      {"DefineCounter", [] { return VLN_DefineCounter(1, 3, 'L', "+1", "P"); }, {-3202, -3010}},
      {"ExecForm", [] { return VLN_ExecForm("F1"); }, {-3222, -3022, -3024}},
      {"FormDel", [] { return VLN_FormDel("F1"); }, {-3223, -3019, -3021}},
      {"PrintLabel", [] { return VLN_PrintLabel(1, 1); }, {-3234, -2891, -2897}},
  };
  bool injected = true;
  for (long n = 1; injected; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    fake_.faults().only({Call::kWrite, Call::kAllocate, Call::kCreate});
    fake_.faults().fail_nth(n);
    for (const Step& step : steps) {
      const int result = step.call();
      EXPECT_TRUE(result == 0 || step.allowed.count(result) == 1)
          << step.name << " returned " << result;
    }
    injected = fake_.faults().injected();
    fake_.faults().clear();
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
