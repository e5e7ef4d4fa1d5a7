// What the host's environment changes on the fake platform: failure lines (VELNOR_LOG) and
// message boxes (VELNOR_MESSAGE_BOXES, a window station no user sees). Neither changes a result.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs one fixed series of printer calls twice, without and then with a log setting, and compares
// the results and the captured lines. The series depends on its order: it draws before the port is
// open, lets single spool calls fail through the fault injector and closes the printer twice. A
// second test drives a refused opening followed by a close under several box settings.
class HostSettingsTest : public PortTest {
 protected:
  // A scenario of successes and failures; returns every result in order.
  std::vector<int> scenario() {
    std::vector<int> results;
    results.push_back(VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "x"));
    results.push_back(OpenPort(FakeSpooler::kPrinterName));
    results.push_back(VLN_ClearBuffer());
    results.push_back(VLN_DrawText(1, 2, 7, 'A', 1, 1, 'N', "x"));
    results.push_back(VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "ok"));
    results.push_back(ChangeCopies("no such print file", 2));
    // Limits the fault to writes, so that fail_next() hits the barcode's append and not some other
    // kind of call.
    fake_.faults().only({Call::kWrite});
    fake_.faults().fail_next();
    results.push_back(VLN_DrawBarcode(1, 2, 0, "1", 2, 4, 50, 'N', "12"));
    fake_.faults().only({Call::kStartDoc});
    fake_.faults().fail_next();
    results.push_back(VLN_PrintLabel(1, 1));
    fake_.faults().clear();
    results.push_back(VLN_ClosePrinter());
    results.push_back(VLN_ClosePrinter());
    // The effect of ClosePort() enters the results through the error cell read next, which then
    // holds -1.
    ClosePort();
    results.push_back(GetErrState());
    return results;
  }
};

TEST_F(HostSettingsTest, EachFailingCallWritesOneLineAndNothingElseChanges) {
  const std::vector<int> quiet = scenario();
  EXPECT_THAT(fake_.host().lines(), IsEmpty());
  // Puts the port back so that the second run begins like the first, with a VLN_DrawText on a port
  // that is not open.
  reset_port_state();
  fake_.boxes().clear();
  fake_.host().set_environment("VELNOR_LOG", "host.log");
  EXPECT_EQ(scenario(), quiet);
  // The failed VLN_PrintLabel shows up under VLN_WritePrinter, and the second VLN_ClosePrinter
  // logs 0 because no printer is left to close.
  EXPECT_THAT(
      fake_.host().lines(),
      ElementsAre("host.log|velnor: VLN_DrawText: -3215: the port is not open",
                  "host.log|velnor: VLN_DrawText: -3003", "host.log|velnor: ChangeCopies: -2222",
                  "host.log|velnor: VLN_DrawBarcode: -3008: spool file took 0 of 24 bytes",
                  "host.log|velnor: VLN_WritePrinter: -2896",
                  "host.log|velnor: VLN_ClosePrinter: 0"));
}

TEST_F(HostSettingsTest, BoxesOnlyWhereAUserCanAnswerThem) {
  const struct {
    const char* setting;
    bool reach_a_user;
    // Expected box numbers in order: 3 and 2 come from the refused opening, 4 from closing without
    // a printer.
    std::vector<int> boxes;
  } cases[] = {
      {nullptr, true, {3, 2, 4}}, {"on", true, {3, 2, 4}}, {"", true, {3, 2, 4}},
      {"off", true, {}},          {"OFF", true, {}},       {nullptr, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "unset") +
                 (c.reach_a_user ? "" : ", no user"));
    fake_.boxes().clear();
    fake_.host().set_environment("VELNOR_MESSAGE_BOXES", c.setting);
    fake_.host().set_boxes_reach_a_user(c.reach_a_user);
    EXPECT_EQ(OpenPort("no such printer"), VLN_E_PRINTER_OPEN_FAILED);
    ClosePort();
    EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);
    EXPECT_EQ(boxes(), c.boxes);
  }
}

}  // namespace
}  // namespace velnor::testing
