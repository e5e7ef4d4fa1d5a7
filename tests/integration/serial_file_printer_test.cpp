#include <gtest/gtest.h>

#include <string>

#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// On the real platform a file printer is no serial line: it refuses the settings.
TEST(SerialOnFilePrinterTest, SettingsAreRefused) {
  reset_port_state();
  TempDir dir;
  const std::string name = "file:" + dir.file("printer.out");
  ASSERT_EQ(OpenPort(name.c_str()), 0);
  EXPECT_EQ(SetPCComPort(9600, 0), VLN_E_SERIAL_REFUSED);
  EXPECT_EQ(SetPCComPort(115200, 1), VLN_E_SERIAL_REFUSED);
  EXPECT_EQ(GetErrState(), 0);
  ClosePort();
}

}  // namespace
}  // namespace velnor::testing
