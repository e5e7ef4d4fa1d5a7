// A test on the build's own platform in a fresh temporary current directory, with the message
// boxes recorded instead of shown; the port is closed after each test.
#ifndef VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_
#define VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/port_fixture.h"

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

// VLN_ClearBuffer, then body appended to the spool file at spool_path after "N\r\n", then
// (when submit) VLN_WritePrinter; the result of the first call that fails (1 for the append),
// else of the last call.
int submit_label(const std::string& spool_path, const std::string& body, bool submit = true);

// Sets (or, for a null value, unsets) an environment variable of this process for the life of
// the scope, then restores what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  bool was_set_;
  std::string previous_;
};

// The count of open descriptors of this process.
std::size_t open_descriptor_count();
// Bytes of heap in use by this process (0 where the allocator does not tell).
std::size_t heap_in_use();

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_REAL_PORT_FIXTURE_H_
