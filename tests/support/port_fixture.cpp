/*
 * Wraps each test in the fake platform: the constructor puts the fake in scope, SetUp resets the
 * port state and points the fake at the temporary directory, and TearDown closes the port and then
 * counts what the fake still holds.
 */
#include "support/port_fixture.h"

#include "port/port_state.h"
#include "velnor.h"

namespace velnor::testing {

PortTest::PortTest() : scope_(fake_.platform()) {}

void PortTest::SetUp() {
  reset_port_state();
  fake_.files().set_current_directory(dir_.path());
}

void PortTest::TearDown() {
  // Faults go first: one still armed could hit ClosePort and show up as a leak.
  fake_.faults().clear();
  ClosePort();
  expect_nothing_left_open();
  port::state().last_error = 0;
}

void PortTest::open_label() {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  // Marked after the clear, so that appended() leaves out what the clear itself wrote.
  mark();
}

void PortTest::expect_nothing_left_open() {
  EXPECT_EQ(fake_.files().open_handles(), 0u) << "files left open";
  EXPECT_EQ(fake_.spooler().open_printers(), 0u) << "printers left open";
  EXPECT_EQ(fake_.spooler().documents_in_progress(), 0u) << "documents left started";
  EXPECT_EQ(fake_.memory().live_blocks(), 0u) << "allocations not released";
  EXPECT_EQ(fake_.text().live_objects(), 0u) << "GDI objects not released";
  EXPECT_EQ(fake_.text().violations(), 0) << "objects deleted while selected";
  EXPECT_TRUE(fake_.host().held().empty()) << "spool locks left held";
}

}  // namespace velnor::testing
