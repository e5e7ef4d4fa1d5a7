#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

class LifecycleTest : public PortTest {};

TEST_F(LifecycleTest, FreshProcess) {
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_EQ(VLN_ClearBuffer(), -3201);
}

}  // namespace
}  // namespace velnor::testing
