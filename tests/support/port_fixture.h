// A test on the fake platform in a fresh temporary directory, with the port state reset
// before and closed after, and a check that nothing is left open or allocated.
#ifndef VELNOR_TESTS_SUPPORT_PORT_FIXTURE_H_
#define VELNOR_TESTS_SUPPORT_PORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/files.h"

namespace velnor::testing {

class PortTest : public ::testing::Test {
 protected:
  PortTest();
  void SetUp() override;
  void TearDown() override;

  // OpenPort on the fake printer and VLN_ClearBuffer, both expected to return 0.
  void open_label();
  std::string spool_path() const { return dir_.file("velnortemp.prn"); }
  std::string spool_bytes() const { return read_file(spool_path()); }
  // The bytes a command appended: the spool file's growth since mark().
  void mark() { mark_ = spool_bytes().size(); }
  std::string appended() const { return spool_bytes().substr(mark_); }
  const std::vector<Document>& submitted_documents() { return fake_.spooler().documents(); }
  const std::vector<int>& boxes() { return fake_.boxes().shown(); }

  // Checks that no file, printer, document, allocation or GDI object is left open.
  void expect_nothing_left_open();

  TempDir dir_;
  FakePlatform fake_;
  platform::ScopedPlatform scope_;
  std::size_t mark_ = 0;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_PORT_FIXTURE_H_
