// Opening and closing the printer, the not-open test, the last-error cell and the boxes.
#include <gmock/gmock.h>

#include <cstring>

#include "port/command_frame.h"
#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the port through opening, closing and failed openings, and compares four facts about its
// state after each: port open, printer open, both buffers present, last error. The facts are
// separate because the port can hold them in mixed combinations, for example buffers without a
// printer after a refused opening. Many tests put a marker value in the last-error cell first,
// which tells a call that leaves the cell alone from one that stores a code. Boxes, live memory
// blocks and open printers are read from the fake platform.
constexpr int kNotOpen = -3299;
constexpr int kAppendFailed = -3098;

// A command of the frame's shape with codes of its own, so that the port can be tested before
// any real command exists.
int sample_command(const char* text) {
  // The text goes through "%s", so a percent sign in it is not taken as a format.
  return port::run_command(kNotOpen, kAppendFailed,
                           [&](port::CommandText& command) { return command.format("%s", text); });
}

// The order of the members matters: expect_state() is called with bare braces, as in {true, false,
// true, -9}.
struct PortSnapshot {
  bool port_open;
  bool printer_open;
  // True when both buffers exist; a single one counts as none.
  bool buffers;
  int last_error;
};

PortSnapshot snapshot() {
  const port::PortState& port = port::state();
  return {!port::not_open(), port.printer_handle != 0,
          port.work != nullptr && port.second != nullptr, port.last_error};
}

// Compares member by member, so a failure names the fact that differs.
void expect_state(const PortSnapshot& expected) {
  const PortSnapshot actual = snapshot();
  EXPECT_EQ(actual.port_open, expected.port_open);
  EXPECT_EQ(actual.printer_open, expected.printer_open);
  EXPECT_EQ(actual.buffers, expected.buffers);
  EXPECT_EQ(actual.last_error, expected.last_error);
}

class LifecycleTest : public PortTest {};

TEST_F(LifecycleTest, FreshProcessIsClosedAndClean) {
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
  // Calls refused because the port is not open return their code but do not store it, hence the 0
  // read afterwards.
  EXPECT_EQ(sample_command("A\r\n"), kNotOpen);
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_FALSE(file_exists(spool_path()));
  expect_state({false, false, false, 0});
}

TEST_F(LifecycleTest, OpenPortOpensPrinterAndZeroFilledBuffers) {
  // The marker shows that a successful opening does not reset the last error.
  port::store(-7);
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  expect_state({true, true, true, -7});
  const port::PortState& port = port::state();
  EXPECT_EQ(port.port_handle, port.printer_handle);
  // ASSERT stops at the first byte that is not zero instead of reporting up to 10240 of them.
  for (std::uint32_t i = 0; i < port::kBufferSize; ++i) ASSERT_EQ(port.work[i], 0) << i;
  EXPECT_THAT(fake_.memory().requests(), ElementsAre(10240u, 10240u));
  EXPECT_THAT(boxes(), IsEmpty());
}

TEST_F(LifecycleTest, SecondOpenPortShowsBoxOneAndKeepsFirstOpening) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  // Has to be a copy: a reference would follow the state and compare it with itself.
  const port::PortState before = port::state();
  EXPECT_EQ(OpenPort(FakeSpooler::kPrinterName), VLN_E_ALREADY_OPEN);
  EXPECT_THAT(boxes(), ElementsAre(1));
  EXPECT_EQ(port::state().printer_handle, before.printer_handle);
  EXPECT_EQ(port::state().work, before.work);
  EXPECT_EQ(fake_.spooler().open_printers(), 1u);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  // Submitting a document proves that the first opening still works after the refused one.
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 1u);
}

TEST_F(LifecycleTest, AllocationFailuresRunClosePort) {
  struct Row {
    long allocation;
    int code;
  };
  // Failing the first allocation leaves nothing to free; failing the second leaves the work
  // buffer, which the close inside OpenPort must release.
  for (const Row& row : {Row{1, VLN_E_NO_WORK_BUFFER}, Row{2, VLN_E_NO_SECOND_BUFFER}}) {
    SCOPED_TRACE(row.code);
    port::store(-5);
    fake_.boxes().clear();
    fake_.faults().only({Call::kAllocate});
    fake_.faults().fail_nth(row.allocation);
    EXPECT_EQ(OpenPort(FakeSpooler::kPrinterName), row.code);
    // The cell ends at -1, not at OpenPort's code and not at the marker -5, because the inner
    // close stores its own value.
    expect_state({false, false, false, -1});
    // No printer was open yet, so the close inside shows box 4.
    EXPECT_THAT(boxes(), ElementsAre(4));
    EXPECT_EQ(fake_.memory().live_blocks(), 0u);
    EXPECT_EQ(fake_.spooler().open_printers(), 0u);
    fake_.faults().clear();
  }
}

// The spool file has to outlive the first session for this. VLN_ClosePrinter leaves it in place,
// while ClosePort would delete it, and it also frees the port for the second OpenPort, which would
// otherwise answer that it is already open.
TEST_F(LifecycleTest, AllocationFailureDeletesAnEarlierSpoolFile) {
  open_label();
  ASSERT_EQ(VLN_WritePrinter(), 0);
  ASSERT_TRUE(file_exists(spool_path()));
  ASSERT_EQ(VLN_ClosePrinter(), 1);
  fake_.faults().only({Call::kAllocate});
  fake_.faults().fail_next();
  EXPECT_EQ(OpenPort(FakeSpooler::kPrinterName), VLN_E_NO_WORK_BUFFER);
  EXPECT_FALSE(file_exists(spool_path()));
}

TEST_F(LifecycleTest, UnknownPrinterShowsBoxesThreeThenTwo) {
  for (const char* name : {"No Such Printer", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    fake_.boxes().clear();
    port::store(-5);
    EXPECT_EQ(OpenPort(name), VLN_E_PRINTER_OPEN_FAILED);
    EXPECT_THAT(boxes(), ElementsAre(3, 2));
    // A refused printer, unlike a failed allocation, does not run the close: the buffers stay and
    // the marker is untouched.
    expect_state({false, false, true, -5});
    EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
    EXPECT_EQ(sample_command("A\r\n"), kNotOpen);
    EXPECT_EQ(GetErrState(), -5);
  }
  // The buffers of the failed openings were replaced, not leaked: only one pair is alive.
  EXPECT_EQ(fake_.memory().live_blocks(), 2u);
  // Leftover buffers do not count as an open port, so this opening is accepted without a ClosePort
  // before it.
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(fake_.memory().live_blocks(), 2u);
}

// Closing a port that was not opened is allowed and can be repeated; each call shows the box
// again.
TEST_F(LifecycleTest, ClosePortStoresMinusOneAndShowsBoxFourWithoutPrinter) {
  ClosePort();
  EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);
  ClosePort();
  EXPECT_THAT(boxes(), ElementsAre(4, 4));
  expect_state({false, false, false, -1});
}

// The second label holds just "N\r\n", so the "A" line of the first session is not carried over.
TEST_F(LifecycleTest, ClosePortClosesEverythingAndOpenPortWorksAgain) {
  open_label();
  ASSERT_EQ(sample_command("A\r\n"), 0);
  ClosePort();
  expect_state({false, false, false, -1});
  EXPECT_THAT(boxes(), IsEmpty());
  EXPECT_FALSE(file_exists(spool_path()));
  expect_nothing_left_open();
  EXPECT_EQ(sample_command("A\r\n"), kNotOpen);
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
  EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);

  open_label();
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 1u);
  EXPECT_EQ(escaped(submitted_documents()[0].bytes), escaped("N\r\n"));
}

// The port handle alone keeps the port open for commands, while submission looks at the printer
// handle. A leftover port handle does not block the next OpenPort either.
TEST_F(LifecycleTest, ClosePrinterAloneKeepsPortHandle) {
  open_label();
  const platform::PrinterHandle port_handle = port::state().port_handle;
  port::store(-9);
  EXPECT_EQ(VLN_ClosePrinter(), 1);
  EXPECT_EQ(port::state().port_handle, port_handle);
  expect_state({true, false, true, -9});
  // Commands still append; the submission finds no printer and stores nothing.
  EXPECT_EQ(sample_command("A\r\n"), 0);
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_NO_PRINTER_OPEN);
  EXPECT_EQ(GetErrState(), -9);
  EXPECT_TRUE(submitted_documents().empty());
  // A new opening is accepted and does not leak the old buffers.
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(fake_.memory().live_blocks(), 2u);
  EXPECT_THAT(boxes(), IsEmpty());
}

TEST_F(LifecycleTest, ClosePrinterRefusedShowsBoxFourAndForgetsHandle) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  // Saved now because VLN_ClosePrinter sets the state's handle to 0 even when the spooler refuses,
  // and the test must still close that printer itself.
  const platform::PrinterHandle handle = port::state().printer_handle;
  fake_.faults().only({Call::kClosePrinter});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_ClosePrinter(), 0);
  EXPECT_THAT(boxes(), ElementsAre(4));
  EXPECT_EQ(port::state().printer_handle, 0u);
  fake_.faults().clear();
  // The refused printer is still open in the spooler; the fixture's check would flag it.
  EXPECT_TRUE(fake_.spooler().close_printer(handle));
}

// VLN_OpenPrinter sets both handles but allocates nothing, so the port counts as open and commands
// are still refused.
TEST_F(LifecycleTest, OpenPrinterAloneSetsHandleButNoBuffers) {
  const int value = VLN_OpenPrinter(FakeSpooler::kPrinterName);
  EXPECT_NE(value, 0);
  EXPECT_NE(value, -1);
  expect_state({true, true, false, 0});
  // Without buffers every command behaves as on a closed port.
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
  EXPECT_EQ(sample_command("A\r\n"), kNotOpen);
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_EQ(VLN_ClosePrinter(), 1);
  EXPECT_EQ(VLN_OpenPrinter("No Such Printer"), 0);
  // Box 3 alone: box 2, seen after a failed OpenPort, is not shown here.
  EXPECT_THAT(boxes(), ElementsAre(3));
}

TEST_F(LifecycleTest, OpenPrinterTwiceReleasesTheFirstPrinter) {
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(fake_.spooler().open_printers(), 1u);
  // The earlier printer is released even though the new name cannot be opened, so a failed call
  // ends with no printer at all.
  EXPECT_EQ(VLN_OpenPrinter("No Such Printer"), 0);
  EXPECT_EQ(fake_.spooler().open_printers(), 0u);
  EXPECT_EQ(port::state().printer_handle, 0u);
}

TEST_F(LifecycleTest, WideHandlesStayOpenThroughTheirThirtyTwoBitValue) {
  // The fake's first handle has its low 32 bits all zero on a 64-bit build.
  const int value = VLN_OpenPrinter(FakeSpooler::kPrinterName);
  // A handle such as 0x100000000 cut down to its low 32 bits would give 0, which is what a failed
  // opening returns.
  EXPECT_NE(value, 0);
  EXPECT_NE(value, -1);
  EXPECT_FALSE(port::not_open());
  ASSERT_EQ(VLN_ClosePrinter(), 1);
  // VLN_ClosePrinter keeps the port handle; ClosePort drops it, so the check after the next
  // opening does not pass on the old one.
  ClosePort();
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_FALSE(port::not_open());
}

TEST_F(LifecycleTest, LastErrorKeepsTheMostRecentFailure) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  // Before any VLN_ClearBuffer no spool file is open: the command fails and stores its code.
  EXPECT_EQ(sample_command("A\r\n"), kAppendFailed);
  EXPECT_EQ(GetErrState(), kAppendFailed);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(sample_command("B\r\n"), 0);
  // The success in between returned 0 without clearing the cell, so a host can read it after a
  // whole series of calls.
  EXPECT_EQ(GetErrState(), kAppendFailed);
}

// The long line comes first, so leftover bytes or a stale length would show up behind the short
// one.
TEST_F(LifecycleTest, EachCommandStartsAtTheFirstByteOfTheWorkBuffer) {
  open_label();
  ASSERT_EQ(sample_command("LONGER LINE\r\n"), 0);
  ASSERT_EQ(sample_command("S\r\n"), 0);
  EXPECT_EQ(escaped(appended()), escaped("LONGER LINE\r\nS\r\n"));
}

// With no spool file open, a command that has bytes to write fails; one with none returns 0 before
// the file matters.
TEST_F(LifecycleTest, EmptyAppendWritesNothingEvenWithoutSpoolFile) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  port::state().pending = 0;
  EXPECT_EQ(port::append(), 0);
  EXPECT_EQ(sample_command(""), 0);
  EXPECT_EQ(GetErrState(), 0);
}

TEST_F(LifecycleTest, TextTooLongForTheWorkBufferIsRefusedUnwritten) {
  open_label();
  // The terminating zero needs a place too: 10239 characters and the zero fill the 10240-byte
  // buffer exactly, and one more does not fit.
  const std::string fits(10239, 'x');
  const std::string too_long(10240, 'x');
  EXPECT_EQ(sample_command(too_long.c_str()), kAppendFailed);
  EXPECT_EQ(escaped(appended()), escaped(""));
  EXPECT_EQ(sample_command(fits.c_str()), 0);
  EXPECT_EQ(appended().size(), 10239u);
}

}  // namespace
}  // namespace velnor::testing
