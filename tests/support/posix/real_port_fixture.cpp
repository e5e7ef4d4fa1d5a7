/*
 * Runs a test on the default platform with only the message boxes replaced. SetUp moves the
 * process into the temporary directory, and TearDown closes the port and moves back.
 */
#include "support/posix/real_port_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "velnor.h"

namespace velnor::testing {
namespace {

platform::Platform with_recorded_boxes(platform::MessageBoxes& boxes) {
  platform::Platform& real = platform::default_platform();
  return platform::Platform{real.files, real.spooler, real.text, real.serial,
                            boxes,      real.memory,  real.host};
}

}  // namespace

// Relies on the order of the members in the class: boxes_ is built before platform_, and platform_
// before scope_.
RealPortTest::RealPortTest() : platform_(with_recorded_boxes(boxes_)), scope_(platform_) {}

void RealPortTest::SetUp() {
  reset_port_state();
  // Given a null buffer, getcwd allocates one of the needed size, which is freed below.
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  previous_directory_ = previous;
  std::free(previous);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
}

void RealPortTest::TearDown() {
  ClosePort();
  // Left before dir_ is destroyed, so the process does not stay in a removed directory.
  ASSERT_EQ(::chdir(previous_directory_.c_str()), 0);
}

int RealPortTest::print_label(const std::string& body) { return submit_label(spool_path(), body); }

}  // namespace velnor::testing
