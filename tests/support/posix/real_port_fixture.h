// A test on the build's own platform in a fresh temporary current directory, with the message
// boxes recorded instead of shown; the port is closed after each test.
#ifndef VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_
#define VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/port_fixture.h"
#include "support/posix/host_process.h"

namespace velnor::testing {

class RealPortTest : public ::testing::Test {
 protected:
  RealPortTest();
  void SetUp() override;
  void TearDown() override;

  // VLN_ClearBuffer, then body appended to the spool file after "N\r\n", then VLN_WritePrinter;
  // the result of the first call that fails, or of VLN_WritePrinter.
  int print_label(const std::string& body);
  std::string spool_path() const { return dir_.file("velnortemp.prn"); }

  TempDir dir_;
  FakeMessageBoxes boxes_;
  platform::Platform platform_;
  platform::ScopedPlatform scope_;
  std::string previous_directory_;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_
